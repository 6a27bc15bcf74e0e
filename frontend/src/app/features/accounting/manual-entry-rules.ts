import { MoneyDecimals, Thousandths, addMoney, moneyToText, quantize, subtractMoney } from '../../core/money';
import { noonInZone } from '../../core/regional/date-format';
import { readMoneyEntry } from '../../shared/input/decimal-entry';
import { ManualEntryBody } from '../../domain/accounting/accounting-types';

/** One line of the form as typed. */
export interface DraftLine {
  account_id: string;
  debit: string;
  credit: string;
  description: string;
  warehouse_id: string;
}

export interface DraftEntry {
  entry_date: string;
  reference_number: string;
  description: string;
  status: 'draft' | 'posted';
  lines: DraftLine[];
}

export const emptyLine = (): DraftLine => ({ account_id: '', debit: '', credit: '', description: '', warehouse_id: '' });

/**
 * A typed amount at the shop's decimals, in thousandths: up to three fraction
 * digits are read and the amount is rounded to the shop's places (what is
 * summed is what is sent); empty is 0; null when it cannot be read.
 */
export function lineAmount(text: string, decimals: MoneyDecimals): Thousandths | null {
  const r = readMoneyEntry(text, 3, { allowNegative: true });
  if (r === null) return 0;
  return r.ok ? quantize(Math.max(r.value, 0), decimals) : null;
}

/** A side typed: a negative amount becomes 0, and a positive one clears the other side. */
export function typeSide(line: DraftLine, side: 'debit' | 'credit', text: string): DraftLine {
  const r = readMoneyEntry(text, 3, { allowNegative: true });
  const value = r?.ok && r.value < 0 ? '0' : text;
  const other = side === 'debit' ? 'credit' : 'debit';
  const positive = r?.ok === true && r.value > 0;
  return { ...line, [side]: value, ...(positive ? { [other]: '' } : {}) };
}

export interface EntryTotals {
  debit: Thousandths;
  credit: Thousandths;
  difference: Thousandths;
  balanced: boolean;
}

/** Exact sums of the lines at the shop's decimals; balanced only when equal with debit above 0. */
export function entryTotals(lines: readonly DraftLine[], decimals: MoneyDecimals): EntryTotals {
  const debit = addMoney(...lines.map((l) => lineAmount(l.debit, decimals) ?? 0));
  const credit = addMoney(...lines.map((l) => lineAmount(l.credit, decimals) ?? 0));
  const difference = Math.abs(subtractMoney(debit, credit));
  return { debit, credit, difference, balanced: debit > 0 && difference === 0 };
}

/** Why the entry cannot be saved yet, or null. */
export function entryProblem(entry: DraftEntry, decimals: MoneyDecimals): string | null {
  if (!entry.description.trim()) return 'اكتب بيان القيد.';
  if (entry.lines.length < 2) return 'القيد يحتاج سطرين على الأقل.';
  for (const [i, l] of entry.lines.entries()) {
    const [d, c] = [lineAmount(l.debit, decimals), lineAmount(l.credit, decimals)];
    if (!l.account_id) return `السطر ${i + 1}: اختر الحساب.`;
    if (d === null || c === null) return `السطر ${i + 1}: مبلغ غير صالح.`;
    if ((d > 0) === (c > 0)) return `السطر ${i + 1}: أدخل المبلغ في المدين أو الدائن فقط.`;
  }
  return entryTotals(entry.lines, decimals).balanced ? null : 'القيد غير متوازن';
}

/** What the server is sent: amounts at the shop's decimals, the date as 12:00 of its day in the shop's zone. */
export function entryBody(entry: DraftEntry, decimals: MoneyDecimals, zone: string, clientUuid: string): ManualEntryBody {
  const money = (t: string) => moneyToText(lineAmount(t, decimals) ?? 0, decimals);
  const idOrNull = (v: string) => (v === '' ? null : v);
  return {
    entry_date: noonInZone(entry.entry_date, zone) ?? '',
    description: entry.description.trim(),
    reference_number: entry.reference_number.trim(),
    status: entry.status,
    client_uuid: clientUuid,
    lines: entry.lines.map((l) => ({
      account_id: l.account_id, debit: money(l.debit), credit: money(l.credit), description: l.description.trim() || entry.description.trim(),
      warehouse_id: idOrNull(l.warehouse_id), warehouse: idOrNull(l.warehouse_id), cost_center_id: null,
    })),
  };
}
