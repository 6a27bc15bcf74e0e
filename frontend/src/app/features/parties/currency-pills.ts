/** One currency's part of a balance. */
export interface CurrencyPill {
  code: string;
  amount: string;
}

/**
 * The balance by currency as pills: entries that are not zero, shown only
 * when there are two or more or the one is not the base currency; the base
 * currency first, then by code.
 */
export function currencyPills(byCurrency: unknown, baseCode: string): CurrencyPill[] {
  if (!byCurrency || typeof byCurrency !== 'object' || Array.isArray(byCurrency)) return [];
  const base = baseCode.toUpperCase();
  const pills = Object.entries(byCurrency as Record<string, unknown>)
    .map(([code, amount]) => ({ code: code.toUpperCase(), amount: String(amount ?? '0') }))
    .filter((p) => Number.isFinite(Number(p.amount)) && Math.abs(Number(p.amount)) > 1e-9)
    .sort((a, b) => (a.code === base ? -1 : b.code === base ? 1 : a.code.localeCompare(b.code)));
  if (pills.length === 1 && pills[0].code === base) return [];
  return pills;
}
