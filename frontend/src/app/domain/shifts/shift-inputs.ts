import { Thousandths, moneyToNumber, moneyToText, quantize, toThousandths } from '../../core/money';
import { ShiftError } from './shift-types';

export const FLOAT_REFUSED = 'الرصيد الافتتاحي لا يمكن أن يكون سالباً';
export const COUNT_REFUSED = 'يرجى إدخال المبلغ المعدود في الدرج بدقة';
export const AMOUNT_REFUSED = 'المبلغ يجب أن يكون أكبر من صفر';

/** An amount read from what the user typed, kept at the given decimals. */
export interface TypedAmount {
  thousandths: Thousandths;
  /** The amount as a script number, for job payloads that carry numbers. */
  number: number;
  text: string;
}

/** Reads a typed amount (Arabic-Indic digits and "٫" too); null when it is not a number. */
export function readTypedAmount(value: unknown, decimals: number): TypedAmount | null {
  if (typeof value !== 'string' && typeof value !== 'number') return value === null || value === undefined ? readTypedAmount('', decimals) : null;
  if (typeof value === 'number' && !Number.isFinite(value)) return null;
  let t: Thousandths;
  try {
    t = quantize(toThousandths(value), decimals);
  } catch {
    return null;
  }
  return { thousandths: t, number: moneyToNumber(t), text: moneyToText(t, decimals) };
}

/** The opening float: empty is 0; negative or not a number is refused (never sent as 0). */
export function parseOpeningFloat(value: unknown, decimals: number): TypedAmount {
  const a = readTypedAmount(value, decimals);
  if (!a || a.thousandths < 0) throw new ShiftError(FLOAT_REFUSED, 'INVALID_FLOAT');
  return a;
}

/** A counted amount of the drawer: required, a number, not negative. */
export function parseCountedCash(value: unknown, decimals: number): TypedAmount {
  const blank = value === null || value === undefined || (typeof value === 'string' && value.trim() === '');
  const a = blank ? null : readTypedAmount(value, decimals);
  if (!a || a.thousandths < 0) throw new ShiftError(COUNT_REFUSED, 'INVALID_COUNT');
  return a;
}

/** A cash movement's amount: above zero. */
export function parseMovementAmount(value: unknown, decimals: number): TypedAmount {
  const blank = value === null || value === undefined || (typeof value === 'string' && value.trim() === '');
  const a = blank ? null : readTypedAmount(value, decimals);
  if (!a || a.thousandths <= 0) throw new ShiftError(AMOUNT_REFUSED, 'INVALID_AMOUNT');
  return a;
}

/** Counts per currency: every one must read, or nothing is sent. Each is kept at its currency's decimals. */
export function parseCountsByCurrency(counts: Record<string, unknown>, decimalsOf: (code: string) => number): Record<string, TypedAmount> {
  const out: Record<string, TypedAmount> = {};
  for (const [code, value] of Object.entries(counts)) out[code] = parseCountedCash(value, decimalsOf(code));
  return out;
}
