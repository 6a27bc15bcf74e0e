type Row = Record<string, unknown>;

export interface Fund {
  id: string;
  name: string;
  kind: 'cash' | 'bank';
  isDefault: boolean;
  sortOrder: number;
  /** The currency the fund holds; the shop's own when not said. */
  currency?: string;
}

/** The active funds as the payment dialogs list them, in their order. */
export function fundsOf(rows: readonly Row[]): Fund[] {
  return rows
    .filter((f) => f['is_active'] !== false && f['is_deleted'] !== true)
    .map((f) => ({
      id: String(f['id']), name: String(f['fund_name'] ?? f['name'] ?? ''), kind: (f['fund_type'] === 'bank' ? 'bank' : 'cash') as Fund['kind'],
      isDefault: f['is_default'] === true, sortOrder: Number(f['sort_order'] ?? 0) || 0,
      ...(typeof f['currency_code'] === 'string' && f['currency_code'] ? { currency: String(f['currency_code']).toUpperCase() } : {}),
    }))
    .sort((a, b) => a.sortOrder - b.sortOrder);
}

const BANK_METHODS = new Set(['bank', 'bank_transfer', 'check', 'card']);

/** The funds of a currency first (a voucher paid in it), the others after, each group in its order. */
export function currencyFirst(funds: readonly Fund[], code: string | null): Fund[] {
  if (!code) return [...funds];
  return [...funds.filter((f) => f.currency === code), ...funds.filter((f) => f.currency !== code)];
}

/** The funds that fit a method (bank funds for bank-like methods, else cash), falling back to all; the default first. */
export function fundsForMethod(funds: readonly Fund[], method: string): { list: Fund[]; preferred: Fund | null } {
  const kind = BANK_METHODS.has(method) ? 'bank' : 'cash';
  const fitting = funds.filter((f) => f.kind === kind);
  const list = fitting.length ? fitting : [...funds];
  return { list, preferred: list.find((f) => f.isDefault) ?? list[0] ?? null };
}

export const METHOD_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقدي', card: 'بطاقة', bank: 'بنكي', bank_transfer: 'تحويل بنكي', check: 'شيك', cheque: 'شيك', clearing: 'مقاصة', offset: 'مقاصة', mixed: 'متعدد', credit: 'آجل',
};
