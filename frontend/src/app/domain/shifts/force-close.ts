import { parseCountedCash, parseCountsByCurrency } from './shift-inputs';
import { ShiftError } from './shift-types';

export const FORCE_REASON_REQUIRED = 'كتابة سبب الإغلاق القسري إلزامية عند اعتماد الرقم المتوقع';
export const FORCE_NOTHING_GIVEN = 'أدخل المبلغ المعدود، أو فعّل الإغلاق على الرقم المتوقع مع كتابة السبب';

export interface ForceCloseBody {
  counted_cash?: unknown;
  assume_expected?: boolean;
  close_note?: string;
  counted_by_currency?: Record<string, unknown> | null;
}

const blank = (v: unknown) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');

/** The body of a force close, checked: a count (single or per currency), or the expected figure with a reason. */
export function validateForceClose(body: ForceCloseBody, decimals: number, decimalsOf: (code: string) => number): Record<string, unknown> {
  const note = (body.close_note ?? '').trim();
  if (body.assume_expected) {
    if (!note) throw new ShiftError(FORCE_REASON_REQUIRED, 'REASON_REQUIRED');
    return { assume_expected: true, close_note: note };
  }
  const counts = body.counted_by_currency && Object.keys(body.counted_by_currency).length ? body.counted_by_currency : null;
  if (blank(body.counted_cash) && !counts) throw new ShiftError(FORCE_NOTHING_GIVEN, 'NOTHING_GIVEN');
  const out: Record<string, unknown> = { assume_expected: false, close_note: note };
  if (counts) {
    const parsed = parseCountsByCurrency(counts, decimalsOf);
    out['counted_by_currency'] = Object.fromEntries(Object.entries(parsed).map(([k, v]) => [k, v.text]));
  }
  if (!blank(body.counted_cash)) out['counted_cash'] = parseCountedCash(body.counted_cash, decimals).text;
  return out;
}
