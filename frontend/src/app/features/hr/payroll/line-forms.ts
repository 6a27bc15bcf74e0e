import { ZERO, sign, toText } from '../../../core/money';
import { amountText, dec, readAmount } from '../hr-amounts';
import { AdvanceRow } from './advance-distribution';

type Row = Record<string, unknown>;

export interface PaymentForm {
  method: 'cash' | 'bank';
  cash: string;
  bank: string;
  fundId: string;
  reference: string;
  notes: string;
}

/** The payment form of a line: cash, the whole remaining amount, from the first fund, with the usual note. */
export function paymentFormFor(line: Row, periodCode: string, remaining: string, firstFundId: string): PaymentForm {
  return { method: 'cash', cash: remaining, bank: '', fundId: firstFundId, reference: '', notes: `صرف راتب ${String(line['employee_name'] ?? '')} للفترة ${periodCode}` };
}

/**
 * The body a payment sends, or why it cannot go: the amount of the chosen
 * method, and when that field is empty the amount typed in the other one (so
 * an amount typed under the wrong method is not lost), at the shop's decimals.
 */
export function paymentBody(f: PaymentForm, run: Row, line: Row, decimals: number): { body: Row } | { error: string } {
  const [own, other] = f.method === 'cash' ? [f.cash, f.bank] : [f.bank, f.cash];
  const typed = own.trim() === '' ? other : own;
  const amount = readAmount(typed);
  if (!amount || sign(amount) <= 0) return { error: 'اكتب المبلغ رقماً أكبر من صفر' };
  if (!f.fundId) return { error: 'اختر الصندوق' };
  const text = amountText(amount, decimals);
  const none = amountText(ZERO, decimals);
  return {
    body: {
      run: run['id'], line: line['id'], employee: line['employee'], method: f.method, fund_id: f.fundId,
      cash_amount: f.method === 'cash' ? text : none, bank_amount: f.method === 'bank' ? text : none,
      ...(f.method === 'bank' && f.reference.trim() ? { reference_number: f.reference.trim() } : {}), notes: f.notes.trim(),
    },
  };
}

/** A bonus or penalty as sent, or the reason it is refused before sending (the texts differ between the runs tab and the calculator). */
export function lineItemBody(kind: 'bonus' | 'penalty', amount: string, label: string, decimals: number, reasonText: string): { body: Row } | { error: string } {
  const value = readAmount(amount);
  if (!value || sign(value) <= 0) return { error: 'اكتب المبلغ رقماً أكبر من صفر' };
  if (!label.trim()) return { error: reasonText };
  return { body: { kind, amount: amountText(value, decimals), label: label.trim() } };
}

/** An amount as sent where zero is allowed (a manual net, a credit-purchase deduction); null when below zero or not a number. */
export function amountNotBelowZero(amount: string, decimals: number): string | null {
  const value = readAmount(amount);
  return value && sign(value) >= 0 ? amountText(value, decimals) : null;
}

/** An employee's name in a file name: spaces as "_", "موظف" without a name. */
export const fileNamePart = (name: unknown): string => (String(name ?? '').trim() || 'موظف').replace(/\s+/g, '_');

export const docExtension = (fmt: 'pdf' | 'excel'): string => (fmt === 'pdf' ? '.pdf' : '.xlsx');

/** The salary items a user added (bonuses and penalties), which may be removed. */
export const manualItems = (line: Row | null): Row[] => ((line?.['components'] as Row[] | undefined) ?? []).filter((c) => c['is_manual'] === true);

/** The rows of a line's advances as the server answers them, each saved deduction shown as typed. */
export function advanceRowsFrom(answer: Row | null, decimals: number): AdvanceRow[] {
  return ((answer?.['advances'] as Row[] | undefined) ?? []).map((a) => ({
    advance_id: a['advance_id'], available: String(a['available'] ?? '0'), remaining: String(a['remaining'] ?? a['remaining_before'] ?? '0'),
    input: sign(dec(a['deducting'])) > 0 ? toText(dec(a['deducting']), decimals) : '', locked: false, stamped: a['stamped'] === true,
    remaining_after: String(a['remaining_after'] ?? '0'),
  }));
}
