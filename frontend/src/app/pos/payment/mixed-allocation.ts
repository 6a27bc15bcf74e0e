import { MoneyDecimals, Thousandths, addMoney, fromText, moneyToText, multiplyByQuantity, quantize, subtractMoney } from '../../core/money';
import { ClearingValue, clearingFieldsError, clearingLine } from '../../domain/payment/clearing-fields';
import { PaymentLine, TOLERANCE } from '../../domain/payment/payment-line';

/** A tender in another currency: its amount in that currency and the rate to the invoice currency. */
export interface ForeignTender {
  currency: string;
  foreignAmount: Thousandths;
  /** Invoice-currency units per one unit of the tender, as text ("3.65"). */
  rate: string;
  method: 'cash' | 'bank_transfer';
  fund: string | number | null;
  reference?: string;
}

/** A part the client paid straight to one of the shop's suppliers. */
export interface ClearingPart {
  amount: Thousandths;
  value: ClearingValue;
}

export interface MixedParts {
  cash: Thousandths;
  card: Thousandths;
  transfer: Thousandths;
  credit: Thousandths;
  foreign: readonly ForeignTender[];
  clearing: readonly ClearingPart[];
}

export interface MixedAllocation {
  allocated: Thousandths;
  remaining: Thousandths;
  surplus: Thousandths;
  /** What goes on the client's account: the credit typed plus a remainder above five cents. */
  creditDue: Thousandths;
  /** Each foreign tender in the invoice currency, rounded once. */
  foreignInInvoice: Thousandths[];
}

/** A foreign amount in the invoice currency, rounded once at the invoice decimals; null for a rate that is not positive. */
export function foreignInInvoiceCurrency(t: ForeignTender, decimals: MoneyDecimals): Thousandths | null {
  let rate: Thousandths;
  try {
    rate = fromText(t.rate);
  } catch {
    return null;
  }
  if (!(rate > 0)) return null;
  return quantize(multiplyByQuantity(t.foreignAmount, t.rate), decimals);
}

/** How the mixed parts cover the total, at the invoice decimals. */
export function allocateMixed(parts: MixedParts, total: Thousandths, decimals: MoneyDecimals): MixedAllocation {
  const q = (t: Thousandths) => quantize(t, decimals);
  const foreignInInvoice = parts.foreign.map((f) => foreignInInvoiceCurrency(f, decimals) ?? 0);
  const allocated = q(addMoney(parts.cash, parts.card, parts.transfer, parts.credit, ...parts.clearing.map((c) => c.amount), ...foreignInInvoice));
  const remaining = q(Math.max(0, subtractMoney(total, allocated)));
  const surplus = q(Math.max(0, subtractMoney(allocated, total)));
  const creditDue = remaining > TOLERANCE ? addMoney(parts.credit, remaining) : parts.credit;
  return { allocated, remaining, surplus, creditDue, foreignInInvoice };
}

export interface MixedFunds {
  cash: string | number | null;
  card: string | number | null;
  transfer: string | number | null;
  /** Where a surplus is paid back by bank. */
  returnFund: string | number | null;
  returnReference?: string;
}

/** Why the mixed dialog cannot confirm, or null when it can; a clearing part with an amount needs its supplier (and its account where the shop requires one). */
export function mixedBlocker(parts: MixedParts, a: MixedAllocation, hasClient: boolean, decimals: MoneyDecimals, requireAccount = false): string | null {
  if (a.creditDue > 0 && !hasClient) return 'اختر زبوناً أولاً للبيع بالذمم';
  if (a.surplus > 0 && parts.credit > 0) return 'لا يجتمع فائض مع مبلغ على الحساب';
  for (const c of parts.clearing) {
    const problem = c.amount > 0 ? clearingFieldsError({ ...c.value, requireAccount }) : null;
    if (problem) return problem;
  }
  if (parts.foreign.some((f) => f.foreignAmount > 0 && foreignInInvoiceCurrency(f, decimals) === null)) return 'أدخل سعر صرف صحيحاً للعملة الأجنبية';
  const nonCredit = subtractMoney(a.allocated, parts.credit);
  if (nonCredit <= 0) return 'وزّع المبلغ على طرق الدفع';
  return null;
}

/** A client receipt made of a mixed payment's surplus, posted after the sale. */
export interface SurplusVoucher {
  transaction_type: 'receipt';
  payment_method: string;
  amount: string;
  fund: string | number | null;
  reference_number?: string;
  notes: string;
}

export const SURPLUS_VOUCHER_NOTE = 'فائض دفع مختلط أُضيف لحساب الزبون';

/**
 * The payment lines of a mixed payment, in the order the server expects:
 * cash, foreign tenders, card, transfer, the clearing parts, then the account. A surplus is
 * given back by bank transfer from the first cash line large enough, else
 * the first other line large enough, else spread over the lines paid; or,
 * when it goes to the client's account, taken off the lines and kept as
 * receipt vouchers.
 */
export function mixedLines(parts: MixedParts, a: MixedAllocation, funds: MixedFunds, decimals: MoneyDecimals): PaymentLine[] {
  return mixedPayment(parts, a, funds, decimals, false).lines;
}

export function mixedPayment(
  parts: MixedParts, a: MixedAllocation, funds: MixedFunds, decimals: MoneyDecimals, surplusToAccount: boolean,
): { lines: PaymentLine[]; vouchers: SurplusVoucher[] } {
  const text = (t: Thousandths) => moneyToText(quantize(t, decimals), decimals);
  const lines: PaymentLine[] = [];
  if (parts.cash > 0) lines.push({ method: 'cash', amount: text(parts.cash), fund: funds.cash });
  parts.foreign.forEach((f, i) => {
    const base = a.foreignInInvoice[i];
    if (f.foreignAmount <= 0 || base <= 0) return;
    lines.push({
      method: f.method, amount: text(base), fund: f.fund, payment_currency: f.currency, foreign_amount: moneyToText(f.foreignAmount, 3).replace(/\.?0+$/, ''),
      exchange_rate: f.rate, base_amount: text(base), ...(f.reference ? { reference_number: f.reference } : {}),
    });
  });
  if (parts.card > 0) lines.push({ method: 'card', amount: text(parts.card), fund: funds.card });
  if (parts.transfer > 0) lines.push({ method: 'bank_transfer', amount: text(parts.transfer), fund: funds.transfer });
  for (const c of parts.clearing) if (c.amount > 0 && c.value.supplier) lines.push({ ...clearingLine(c.value), amount: text(c.amount) });
  if (a.creditDue > 0) lines.push({ method: 'credit', amount: text(a.creditDue), fund: null });
  if (a.surplus > 0 && surplusToAccount) return toAccount(lines, a.surplus, text);
  if (a.surplus > 0) giveBack(lines, a.surplus, funds, text);
  return { lines, vouchers: [] };
}

function giveBack(lines: PaymentLine[], surplus: Thousandths, funds: MixedFunds, text: (t: Thousandths) => string): void {
  const big = (l: PaymentLine) => fromText(l.amount) >= surplus;
  const mark = (line: PaymentLine, amount: Thousandths) => {
    line.return_amount = text(amount);
    line.return_method = 'bank_transfer';
    line.return_fund = funds.returnFund ?? line.fund;
    if (funds.returnReference && !line.reference_number) line.reference_number = funds.returnReference;
  };
  const line = lines.find((l) => l.method === 'cash' && big(l)) ?? lines.find((l) => l.method !== 'clearing' && l.method !== 'credit' && big(l));
  if (line) return mark(line, surplus);
  // No one line holds it: each paid line gives back what it can, in order.
  let left = surplus;
  for (const l of lines) {
    if (left <= 0 || l.method === 'clearing' || l.method === 'credit') continue;
    const part = Math.min(left, fromText(l.amount));
    if (part > 0) mark(l, part);
    left -= part;
  }
}

const SURPLUS_SOURCES = new Set(['cash', 'card', 'bank_transfer']);

/** The surplus taken off the cash, card and transfer lines, last first, as receipt vouchers; emptied lines are dropped. */
function toAccount(lines: PaymentLine[], surplus: Thousandths, text: (t: Thousandths) => string): { lines: PaymentLine[]; vouchers: SurplusVoucher[] } {
  const vouchers: SurplusVoucher[] = [];
  let left = surplus;
  for (let i = lines.length - 1; i >= 0 && left > 0; i--) {
    const l = lines[i];
    if (!SURPLUS_SOURCES.has(l.method)) continue;
    const take = Math.min(left, fromText(l.amount));
    if (take <= 0) continue;
    l.amount = text(subtractMoney(fromText(l.amount), take));
    left -= take;
    vouchers.unshift({
      transaction_type: 'receipt', payment_method: l.method, amount: text(take), fund: l.fund,
      ...(l.reference_number ? { reference_number: l.reference_number } : {}), notes: SURPLUS_VOUCHER_NOTE,
    });
  }
  return { lines: lines.filter((l) => Math.abs(fromText(l.amount)) > 4), vouchers };
}
