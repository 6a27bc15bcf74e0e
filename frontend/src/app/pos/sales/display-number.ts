const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const PREFIXED_UUID = /^[a-z]+[-_][0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const SHORT_ID = /^[a-z]+-[0-9a-f]{8}$/i;

const isIdLike = (s: string) => UUID.test(s) || PREFIXED_UUID.test(s) || SHORT_ID.test(s);

/** The number a sale is shown and printed with. */
export function saleDisplayNumber(sale: Record<string, unknown>, saved = true): string {
  for (const field of ['serial', 'invoice_number', 'local_receipt_number', 'offline_invoice_number']) {
    const v = sale[field];
    if ((typeof v === 'string' || typeof v === 'number') && String(v).trim() !== '' && !isIdLike(String(v).trim())) return String(v).trim();
  }
  const n = Number(sale['sale_number']);
  const date = typeof sale['sale_date'] === 'string' ? sale['sale_date'] : '';
  if (Number.isInteger(n) && n > 0 && /^\d{4}/.test(date)) return `INV-${date.slice(0, 4)}-${String(n).padStart(4, '0')}`;
  return saved ? 'بانتظار الترقيم' : 'جديدة';
}
