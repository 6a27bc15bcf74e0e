import { TillPaymentType } from '../till/till-payment-types';

/** What a payment button of the supermarket till does: a one-key checkout, a payment dialog, or the hold. */
export type PayButtonRun =
  | { kind: 'single'; method: 'cash' | 'card' | 'credit'; print: boolean }
  | { kind: 'dialog'; type: Exclude<TillPaymentType, 'insurance'> }
  | { kind: 'hold' };

export interface PayButton {
  id: string;
  label: string;
  /** The shortcut whose key the button shows and runs. */
  action: string;
  run: PayButtonRun;
  primary?: boolean;
}

export const PAY_BUTTONS: readonly PayButton[] = [
  { id: 'cash', label: 'نقداً فوري', action: 'pay.cash', run: { kind: 'single', method: 'cash', print: false }, primary: true },
  { id: 'cash_print', label: 'نقد + طباعة', action: 'pay.cash_print', run: { kind: 'single', method: 'cash', print: true } },
  { id: 'card', label: 'بطاقة / مدى', action: 'pay.card', run: { kind: 'single', method: 'card', print: false } },
  { id: 'credit', label: 'ذمم (آجل)', action: 'pay.credit', run: { kind: 'single', method: 'credit', print: false } },
  { id: 'hold', label: 'تعليق فوري', action: 'invoice.hold', run: { kind: 'hold' } },
  { id: 'mixed', label: 'دفع مختلط', action: 'pay.mixed', run: { kind: 'dialog', type: 'mixed' } },
  { id: 'bank_transfer', label: 'تحويل بنكي', action: 'pay.bank_transfer', run: { kind: 'dialog', type: 'bank_transfer' } },
  { id: 'clearing', label: 'مقاصة مع مورد', action: 'pay.clearing', run: { kind: 'dialog', type: 'clearing' } },
  { id: 'cash_bank_return', label: 'كاش + إرجاع بنكي', action: 'pay.cash_bank_return', run: { kind: 'dialog', type: 'cash_bank_return' } },
];

/** The buttons this device hides (local storage); anything unreadable hides none. */
export const HIDDEN_PAY_BUTTONS_KEY = 'pos_supermarket_hidden_pay_buttons';

export function readHiddenButtons(raw: string | null): ReadonlySet<string> {
  try {
    const list: unknown = JSON.parse(raw ?? '[]');
    const known = new Set(PAY_BUTTONS.map((b) => b.id));
    return new Set(Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string' && known.has(id)) : []);
  } catch {
    return new Set();
  }
}

export function writeHiddenButtons(hidden: ReadonlySet<string>): string {
  return JSON.stringify(PAY_BUTTONS.map((b) => b.id).filter((id) => hidden.has(id)));
}

/** A dialog payment refused before its dialog opens: with an empty cart, each method says what it needs. */
export const EMPTY_CART_TEXT: Record<Exclude<TillPaymentType, 'insurance' | 'cash' | 'card' | 'credit'>, string> = {
  mixed: 'أضف صنفاً واحداً على الأقل للدفع المختلط',
  bank_transfer: 'أضف صنفاً واحداً على الأقل للتحويل البنكي',
  clearing: 'أضف صنفاً واحداً على الأقل للمقاصة مع مورد',
  cash_bank_return: 'أضف صنفاً واحداً على الأقل للدفع النقدي مع الإرجاع البنكي',
};
