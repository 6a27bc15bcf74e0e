import { stripLeadingZeros } from '../../offline/search/normalize';

/** A price-embedded or weight-embedded label printed by a shop scale. */
export interface ScaleLabel {
  prefix: string;
  /** The scale's item code, without leading zeros ("0" when all zeros). */
  itemCode: string;
  kind: 'weight' | 'price';
  /** Kilograms for a weight label, money for a price label, as exact text. */
  value: string;
}

const WEIGHT_PREFIXES = new Set(['20', '22', '24', '99']);
const PRICE_PREFIXES = new Set(['21', '23']);

/**
 * Decodes a 13-digit scale label: two prefix digits, a five-digit item code,
 * a five-digit weight (grams) or price, and a check digit that is not examined.
 * `priceDivisor` is the shop's (100, or 1000 for three-decimal money).
 */
export function parseScaleBarcode(input: string, priceDivisor: number = 100): ScaleLabel | null {
  const code = input.trim();
  if (!/^[0-9]{13}$/.test(code)) return null;
  const prefix = code.slice(0, 2);
  const weight = WEIGHT_PREFIXES.has(prefix);
  if (!weight && !PRICE_PREFIXES.has(prefix)) return null;
  const itemCode = stripLeadingZeros(code.slice(2, 7));
  const digits = code.slice(7, 12);
  const decimals = weight || priceDivisor === 1000 ? 3 : 2;
  const whole = digits.slice(0, 5 - decimals).replace(/^0+(?=.)/, '');
  return { prefix, itemCode, kind: weight ? 'weight' : 'price', value: `${whole}.${digits.slice(5 - decimals)}` };
}

/** An item code or barcode as scale lookups compare it: trimmed, without leading zeros. */
export function scaleKey(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value).trim().toLowerCase();
  if (text === '') return '';
  const stripped = text.replace(/^0+/, '');
  return stripped === '' ? '0' : stripped;
}
