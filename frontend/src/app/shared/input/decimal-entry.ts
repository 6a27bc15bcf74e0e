import { MoneyDecimals, MoneyError, Thousandths, fromText, toWesternDigits } from '../../core/money';

/** What a typed amount or quantity reads as: its value in thousandths, or the text that says why not. */
export type DecimalEntry = { ok: true; value: Thousandths } | { ok: false; error: string };

const FRACTION_LIMIT: Record<MoneyDecimals, string> = {
  0: 'المبلغ لا يقبل كسوراً',
  2: 'المبلغ يقبل منزلتين عشريتين على الأكثر',
  3: 'المبلغ يقبل ثلاث منازل عشرية على الأكثر',
};

/**
 * A typed number in the form the money reader expects. People type one
 * comma as the decimal point ("12,5", "1,250" at three decimals), so a
 * single comma with no point becomes the point; anything else ("1,2,3",
 * "1,234.5") is left to the reader, which knows thousands grouping.
 */
function normalised(text: string): string {
  let t = toWesternDigits(text).trim().replace(/٫/g, '.');
  if (/^[+-]?\d*,\d+$/.test(t)) t = t.replace(',', '.');
  // Half-typed forms: "12." and ".5".
  return t.replace(/\.$/, '').replace(/^([+-]?)\./, '$10.');
}

function fractionDigits(text: string): number {
  const point = text.lastIndexOf('.');
  return point < 0 ? 0 : text.length - point - 1;
}

const unreadable = (text: string): { ok: false; error: string } => ({ ok: false, error: 'قيمة مالية غير صالحة: ' + JSON.stringify(text) });

function read(text: string): { ok: true; value: number; fraction: number } | { ok: false; error: string } {
  const t = normalised(text);
  // Only digits, a sign and separators: an exponent form is not something a cashier types.
  if (!/^[+-]?[\d.,٬]+$/.test(t)) return unreadable(text);
  try {
    return { ok: true, value: fromText(t), fraction: fractionDigits(t) };
  } catch (e) {
    if (e instanceof MoneyError && e.message.startsWith('مبلغ خارج المدى الآمن')) return { ok: false, error: e.message };
    return unreadable(text);
  }
}

/**
 * An amount typed into a money field kept at `decimals` (the document's):
 * Arabic-Indic digits, "٫" or "," as the point. More fraction digits than the
 * document keeps, or a negative amount where none is allowed, is refused
 * rather than silently rounded. An empty field reads as no value.
 */
export function readMoneyEntry(text: string, decimals: MoneyDecimals, options: { allowNegative?: boolean } = {}): DecimalEntry | null {
  if (text.trim() === '') return null;
  const r = read(text);
  if (!r.ok) return r;
  if (r.fraction > decimals) return { ok: false, error: FRACTION_LIMIT[decimals] };
  if (r.value < 0 && !options.allowNegative) return { ok: false, error: 'المبلغ لا يكون سالباً' };
  return { ok: true, value: r.value };
}

export const QUANTITY_FRACTION_LIMIT = 'الكمية تقبل ثلاث منازل عشرية على الأكثر';

/** A typed quantity (three decimals at most), above zero. */
export function readQuantityEntry(text: string, options: { allowZero?: boolean } = {}): DecimalEntry | null {
  if (text.trim() === '') return null;
  const r = read(text);
  if (!r.ok) return { ok: false, error: 'الكمية غير صالحة: ' + JSON.stringify(text) };
  if (r.fraction > 3) return { ok: false, error: QUANTITY_FRACTION_LIMIT };
  if (r.value < 0 || (r.value === 0 && !options.allowZero)) return { ok: false, error: 'الكمية يجب أن تكون أكبر من صفر' };
  return { ok: true, value: r.value };
}
