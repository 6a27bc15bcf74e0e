/** A value of an indexed document column: text, or null. */
export function indexedValue(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'boolean') return value ? '1' : '0';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value === 'string') return value;
  return JSON.stringify(value);
}

/** A flag read from a stored row. */
export function asBool(value: unknown, fallback: boolean): boolean {
  if (value === null || value === undefined) return fallback;
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0;
  if (typeof value === 'string') return value === '1' || value === 'true';
  return fallback;
}

/** A finite number from a stored value, else undefined (empty text included). */
export function finiteNumber(value: unknown): number | undefined {
  if (value === null || value === undefined || value === '') return undefined;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : undefined;
}

export function parseJsonOr<T>(text: unknown, fallback: T): T {
  if (typeof text !== 'string') return (text ?? fallback) as T;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** Strict equality, the comparison of in-memory filters. */
export function sameKey(a: unknown, b: unknown, numeric: boolean): boolean {
  return numeric ? Number(a) === Number(b) : String(a) === String(b);
}
