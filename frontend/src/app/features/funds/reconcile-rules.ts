import { ZERO, add, decimal, sign, sub, toText } from '../../core/money';
import { readTypedNumber } from './transfer-rules';

type Row = Record<string, unknown>;

/** An actual balance as typed: Arabic-Indic digits, "٫" and thousands separators accepted, a minus allowed; anything else is no value. */
export function readActualBalance(text: string): string | null {
  const t = String(text ?? '').trim().replace(/[٬،\s]/g, '').replace(/,(?=\d{3}(\D|$))/g, '');
  const negative = /^[-−]/.test(t);
  const n = readTypedNumber(negative ? t.slice(1) : t);
  return n === null ? null : (negative ? '-' : '') + n;
}

export interface ReconSummary {
  difference: string;
  matchedSum: string;
  expected: string;
  explained: boolean;
  needsNote: boolean;
}

/** The summary under the preview: difference = actual − system; by lines, the ticked sum over the opening explains it when equal. */
export function reconSummary(preview: Row, actual: string | null, method: 'total' | 'lines', ticked: ReadonlySet<string>): ReconSummary | null {
  if (actual === null) return null;
  const system = decimal(String(preview['system_balance'] ?? '0'));
  const lines = (preview['lines'] as Row[] | undefined) ?? [];
  const matched = method === 'total' ? lines : lines.filter((l) => ticked.has(String(l['id'])));
  const matchedSum = matched.reduce((s, l) => add(s, decimal(String(l['signed_amount'] ?? '0'))), ZERO);
  const expected = add(decimal(String(preview['opening_balance'] ?? '0')), matchedSum);
  const difference = sub(decimal(actual), system);
  const explained = method === 'lines' ? sign(sub(decimal(actual), expected)) === 0 : sign(difference) === 0;
  return { difference: toText(difference, 2), matchedSum: toText(matchedSum, 2), expected: toText(expected, 2), explained, needsNote: method === 'total' && sign(difference) !== 0 };
}

/** The ticks that still name a line of a fresh preview. */
export function keptTicks(ticked: ReadonlySet<string>, preview: Row): Set<string> {
  const ids = new Set(((preview['lines'] as Row[] | undefined) ?? []).map((l) => String(l['id'])));
  return new Set([...ticked].filter((id) => ids.has(id)));
}
