import { MoneyDecimals, Thousandths, moneyToText, quantize } from '../../core/money';

type Row = Record<string, unknown>;

/** One way the client pays in a mixed receipt. */
export interface MixedLine {
  method: string;
  amount: Thousandths | null;
  fund: string;
  reference: string;
}

export const MIXED_NO_LINES = 'أضف وسيلة دفع واحدة على الأقل.';
export const MIXED_BAD_LINE = 'كل سطر يجب أن يحمل مبلغاً أكبر من صفر.';

export const linesTotal = (lines: readonly MixedLine[]): Thousandths => lines.reduce((sum, l) => sum + (l.amount ?? 0), 0);

/** What a new line proposes: what is still owed after the discount and the lines already there, at the document's decimals, never below 0. */
export function proposedAmount(balance: Thousandths, discount: Thousandths, lines: readonly MixedLine[], decimals: MoneyDecimals): Thousandths {
  return Math.max(0, quantize(balance - discount - linesTotal(lines), decimals));
}

/** The first problem of the lines, or null. */
export function mixedProblem(lines: readonly MixedLine[]): string | null {
  if (!lines.length) return MIXED_NO_LINES;
  if (lines.some((l) => !((l.amount ?? 0) > 0))) return MIXED_BAD_LINE;
  return null;
}

/** The mixed receipt as sent: a reference only on lines other than cash, no fund where funds are hidden. */
export function mixedBody(v: { client: unknown; discount: Thousandths; date: string; notes: string; lines: readonly MixedLine[]; showFunds: boolean; decimals: MoneyDecimals }): Row {
  const body: Row = {
    client: v.client, discount: moneyToText(v.discount, v.decimals), payment_date: new Date(`${v.date}T12:00:00`).toISOString(),
    lines: v.lines.map((l) => {
      const line: Row = { payment_method: l.method, amount: moneyToText(l.amount ?? 0, v.decimals), fund: v.showFunds && l.fund ? l.fund : null };
      if (l.method !== 'cash' && l.reference.trim()) line['reference_number'] = l.reference.trim();
      return line;
    }),
  };
  if (v.notes.trim()) body['notes'] = v.notes.trim();
  return body;
}
