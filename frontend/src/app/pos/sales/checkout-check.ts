import { Thousandths, addMoney, fromText } from '../../core/money';
import { PaymentLine } from '../../domain/payment/payment-line';

export interface CheckIssue {
  code: string;
  message: string;
}

export interface CheckFund {
  id: string | number;
  fund_type?: string;
  is_active?: boolean;
}

export interface CheckClient {
  id?: string | number | null;
  name?: string;
  balance?: number | string;
  debt_limit?: number | string;
}

export interface CheckoutInput {
  lines: readonly { quantity: number }[];
  subtotal: Thousandths;
  discount: Thousandths;
  grandTotal: Thousandths;
  miscellaneousAmount: Thousandths;
  paymentType: string;
  payments: readonly PaymentLine[];
  client: CheckClient | null;
  funds: readonly CheckFund[];
  enabledMethods: readonly string[];
  /** The pending change of the client's balance from queued jobs, in thousandths. */
  pendingBalance?: Thousandths;
  debtLimitPolicy?: 'block' | 'warn';
  /** Text of an amount for messages. */
  formatAmount: (t: Thousandths) => string;
}

export type DebtStatus = 'none' | 'safe' | 'warning' | 'exceeded';

export interface CheckoutResult {
  ok: boolean;
  errors: CheckIssue[];
  warnings: CheckIssue[];
  creditAmount: Thousandths;
  pureClearing: boolean;
  debt: { status: DebtStatus; projected: Thousandths; limit: Thousandths; excess: Thousandths } | null;
}

export const CHECKOUT_TEXTS = {
  empty_cart: 'أضف صنفاً واحداً على الأقل لإتمام البيع',
  discount_exceeds_subtotal: 'الخصم لا يمكن أن يتجاوز مجموع الأصناف',
  non_positive_total: 'لا يمكن إتمام بيع بقيمة صفر — راجع الخصم أو أسعار الأصناف',
  payment_method_disabled: 'طريقة الدفع هذه غير مفعّلة في إعدادات المحل',
  credit_client_required: 'اختر زبوناً أولاً للبيع بالذمم',
  missing_cash_fund: 'لا يوجد صندوق نقدي مفعّل',
  missing_bank_fund: 'لا يوجد حساب بنكي / شبكة بطاقة مفعّل',
  invalid_cash_fund: 'الصندوق النقدي المختار غير موجود أو غير مفعّل',
  invalid_bank_fund: 'الحساب البنكي المختار غير موجود أو غير مفعّل',
  cash_fund_is_bank: 'الحساب المختار بنكيّ ولا يصلح للقبض النقدي في الدرج',
  bank_fund_is_cash: 'الحساب المختار نقديّ ولا يصلح لعمليات البطاقة أو التحويل البنكي',
  clearing_supplier_required: 'اختر مورّداً للمقاصة',
} as const;

const amountOf = (l: PaymentLine) => {
  try {
    return fromText(l.amount);
  } catch {
    return 0;
  }
};
const BANK_METHODS = new Set(['card', 'bank', 'bank_transfer']);

function methodEnabled(type: string, enabled: readonly string[]): boolean {
  if (enabled.length === 0) return true;
  const has = (m: string) => enabled.includes(m);
  if (type === 'bank_transfer') return has('bank_transfer') || has('bank');
  if (type === 'cash_bank_return') return has('cash') && (has('bank_transfer') || has('bank'));
  if (type === 'mixed') return true;
  return has(type);
}

const num = (v: unknown): Thousandths => {
  try {
    return typeof v === 'number' ? Math.round(v * 1000) : fromText(String(v ?? ''));
  } catch {
    return 0;
  }
};

/** Checks a prospective sale; every code is reported once. */
export function checkCheckout(input: CheckoutInput): CheckoutResult {
  const errors: CheckIssue[] = [];
  const warnings: CheckIssue[] = [];
  const add = (list: CheckIssue[], code: keyof typeof CHECKOUT_TEXTS | string, message: string) => {
    if (!list.some((i) => i.code === code)) list.push({ code, message });
  };
  if (!input.lines.some((l) => l.quantity > 0) && input.miscellaneousAmount <= 0) add(errors, 'empty_cart', CHECKOUT_TEXTS.empty_cart);
  if (input.discount > 0 && input.discount > input.subtotal) add(errors, 'discount_exceeds_subtotal', CHECKOUT_TEXTS.discount_exceeds_subtotal);
  if (input.grandTotal <= 0) add(errors, 'non_positive_total', CHECKOUT_TEXTS.non_positive_total);
  if (!methodEnabled(input.paymentType, input.enabledMethods)) add(errors, 'payment_method_disabled', CHECKOUT_TEXTS.payment_method_disabled);

  const positive = input.payments.filter((l) => amountOf(l) > 0);
  const pureClearing = input.payments.length
    ? positive.some((l) => l.method === 'clearing') && positive.every((l) => l.method === 'clearing')
    : input.paymentType === 'clearing';
  const creditAmount = input.payments.length
    ? addMoney(...input.payments.filter((l) => l.method === 'credit').map(amountOf))
    : input.paymentType === 'credit' ? input.grandTotal : 0;
  if (creditAmount > 0 && !input.client?.id) add(errors, 'credit_client_required', CHECKOUT_TEXTS.credit_client_required);

  for (const l of positive) {
    if (l.method === 'clearing') {
      if (l.clearing_supplier === undefined || l.clearing_supplier === null || l.clearing_supplier === '') add(errors, 'clearing_supplier_required', CHECKOUT_TEXTS.clearing_supplier_required);
      continue;
    }
    if (l.method === 'credit') continue;
    const bank = BANK_METHODS.has(l.method);
    if (l.fund === null || l.fund === undefined || l.fund === '') {
      if (bank) add(errors, 'missing_bank_fund', CHECKOUT_TEXTS.missing_bank_fund);
      continue;
    }
    const fund = input.funds.find((f) => String(f.id) === String(l.fund));
    if (!fund || fund.is_active === false) {
      add(errors, 'invalid_fund', bank ? CHECKOUT_TEXTS.invalid_bank_fund : CHECKOUT_TEXTS.invalid_cash_fund);
    } else if (fund.fund_type && (fund.fund_type === 'bank') !== bank) {
      add(errors, 'invalid_fund_type', bank ? CHECKOUT_TEXTS.bank_fund_is_cash : CHECKOUT_TEXTS.cash_fund_is_bank);
    }
  }

  let debt: CheckoutResult['debt'] = null;
  if (input.client?.id && creditAmount > 0) {
    const limit = num(input.client.debt_limit);
    const projected = addMoney(num(input.client.balance), input.pendingBalance ?? 0, creditAmount);
    const status: DebtStatus = limit <= 0 ? 'none' : projected > limit ? 'exceeded' : projected * 100 >= limit * 75 ? 'warning' : 'safe';
    debt = { status, projected, limit, excess: status === 'exceeded' ? projected - limit : 0 };
    if (status === 'exceeded') {
      const message = `رصيد «${input.client.name || 'الزبون'}» سيصبح ${input.formatAmount(projected)} (الحدّ ${input.formatAmount(limit)})`;
      add(input.debtLimitPolicy === 'block' ? errors : warnings, 'debt_limit_exceeded', message);
    }
  }
  return { ok: errors.length === 0, errors, warnings, creditAmount, pureClearing, debt };
}
