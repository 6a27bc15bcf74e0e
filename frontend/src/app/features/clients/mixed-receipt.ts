import { MoneyDecimals, Thousandths, moneyToText, quantize } from '../../core/money';
import { ClearingValue, clearingFieldsError, clearingVoucherFields } from '../../domain/payment/clearing-fields';

type Row = Record<string, unknown>;

/** One way the client pays in a mixed receipt. */
export interface MixedLine {
  method: string;
  amount: Thousandths | null;
  fund: string;
  reference: string;
  /** A clearing line's beneficiary supplier, account and reference. */
  clearing?: ClearingValue;
  /** A clearing line's receipt picture. */
  image?: File | null;
}

export const MIXED_NO_LINES = 'أضف وسيلة دفع واحدة على الأقل.';
export const MIXED_BAD_LINE = 'كل سطر يجب أن يحمل مبلغاً أكبر من صفر.';
export const MIXED_BAD_CLEARING = 'أكمل بيانات المورد وحساب المقاصة.';

export const linesTotal = (lines: readonly MixedLine[]): Thousandths => lines.reduce((sum, l) => sum + (l.amount ?? 0), 0);

/** What a new line proposes: what is still owed after the discount and the lines already there, at the document's decimals, never below 0. */
export function proposedAmount(balance: Thousandths, discount: Thousandths, lines: readonly MixedLine[], decimals: MoneyDecimals): Thousandths {
  return Math.max(0, quantize(balance - discount - linesTotal(lines), decimals));
}

/** The first problem of the lines, or null: a clearing line also needs its supplier (and account where the shop requires one). */
export function mixedProblem(lines: readonly MixedLine[], requireAccount = false): string | null {
  if (!lines.length) return MIXED_NO_LINES;
  if (lines.some((l) => !((l.amount ?? 0) > 0))) return MIXED_BAD_LINE;
  for (const l of lines) {
    if (l.method !== 'clearing') continue;
    const problem = l.clearing ? clearingFieldsError({ ...l.clearing, requireAccount }) : MIXED_BAD_CLEARING;
    if (problem) return problem;
  }
  return null;
}

/** The picture of the first clearing line that has one: the receipt carries one picture. */
export const mixedImage = (lines: readonly MixedLine[]): File | null => lines.find((l) => l.method === 'clearing' && l.image)?.image ?? null;

/** The mixed receipt as sent: a reference only on lines other than cash, no fund where funds are hidden or for a clearing line. */
export function mixedBody(v: { client: unknown; discount: Thousandths; date: string; notes: string; lines: readonly MixedLine[]; showFunds: boolean; decimals: MoneyDecimals }): Row {
  const body: Row = {
    client: v.client, discount: moneyToText(v.discount, v.decimals), payment_date: new Date(`${v.date}T12:00:00`).toISOString(),
    lines: v.lines.map((l) => {
      const amount = moneyToText(l.amount ?? 0, v.decimals);
      if (l.method === 'clearing') return { payment_method: l.method, amount, fund: null, ...(l.clearing ? clearingVoucherFields(l.clearing) : {}) };
      const line: Row = { payment_method: l.method, amount, fund: v.showFunds && l.fund ? l.fund : null };
      if (l.method !== 'cash' && l.reference.trim()) line['reference_number'] = l.reference.trim();
      return line;
    }),
  };
  if (v.notes.trim()) body['notes'] = v.notes.trim();
  return body;
}
