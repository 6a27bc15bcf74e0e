import { toWesternDigits } from '../../core/money';

/**
 * A recipe quantity as people write it: "2", "0.25", "٠٫٥", "1 1/2",
 * "١ ١/٢", "3/4". Null when it is not a positive-or-zero number.
 */
export function readQuantityText(input: string): number | null {
  const text = toWesternDigits(String(input ?? '')).replace(/[٫،]/g, '.').replace(/\s+/g, ' ').trim();
  if (text === '') return null;
  const fraction = (t: string) => {
    const m = /^([0-9]+)\/([0-9]+)$/.exec(t);
    if (!m || Number(m[2]) === 0) return null;
    return Number(m[1]) / Number(m[2]);
  };
  const mixed = /^([0-9]+) ([0-9]+\/[0-9]+)$/.exec(text);
  if (mixed) {
    const f = fraction(mixed[2]);
    return f === null ? null : Number(mixed[1]) + f;
  }
  if (text.includes('/')) return fraction(text);
  return /^[0-9]+(\.[0-9]+)?$|^\.[0-9]+$/.test(text) ? Number(text) : null;
}
