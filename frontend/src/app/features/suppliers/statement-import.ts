import { Decimal, MoneyDecimals, ZERO, add, mul, toText, tryDecimal } from '../../core/money';

type Row = Record<string, unknown>;

export const IMPORT_EMPTY = 'يرجى لصق بيانات الكشف أولاً';
export const IMPORT_NOT_ARRAY = 'يجب أن تكون البيانات بتنسيق مصفوفة JSON تحتوي على الحركات';
export const IMPORT_BAD_JSON = 'فشل قراءة تنسيق JSON، تأكد من صحة الصياغة';

export interface StagedMovement {
  date: string;
  type: 'purchase' | 'payment';
  reference_number: string;
  notes: string;
  credit: string;
  debit: string;
  items: Row[];
}

const dec = (v: unknown): Decimal => tryDecimal(v ?? 0) ?? ZERO;

/**
 * Pasted movements staged for posting: a purchase with items is credited
 * the sum of quantity × price (missing numbers count 0), exact at the
 * shop's decimals. Answers the staged rows with their totals, or the error text.
 */
export function stageMovements(text: string, today: string, decimals: MoneyDecimals):
  { ok: true; rows: StagedMovement[]; credit: string; debit: string } | { ok: false; error: string } {
  if (!text.trim()) return { ok: false, error: IMPORT_EMPTY };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: IMPORT_BAD_JSON };
  }
  if (!Array.isArray(parsed)) return { ok: false, error: IMPORT_NOT_ARRAY };
  let credit = ZERO;
  let debit = ZERO;
  const rows = parsed.filter((m): m is Row => !!m && typeof m === 'object' && !Array.isArray(m)).map((m) => {
    const type = m['type'] === 'payment' ? 'payment' : 'purchase';
    const items = Array.isArray(m['items']) ? (m['items'] as Row[]) : [];
    const fromItems = items.reduce((s, i) => add(s, mul(dec(i['quantity']), dec(i['price']))), ZERO);
    const c = type === 'purchase' && items.length ? fromItems : dec(m['credit']);
    const d = dec(m['debit']);
    credit = add(credit, c);
    debit = add(debit, d);
    return {
      date: typeof m['date'] === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(m['date']) ? m['date'] : today, type,
      reference_number: String(m['reference_number'] ?? ''), notes: String(m['notes'] ?? ''),
      credit: toText(c, decimals), debit: toText(d, decimals), items,
    } as StagedMovement;
  });
  return { ok: true, rows, credit: toText(credit, decimals), debit: toText(debit, decimals) };
}

/** The sample the "مثال" button fills in: a purchase of two items and a payment of 500. */
export const IMPORT_SAMPLE = JSON.stringify([
  { date: '2026-03-01', type: 'purchase', reference_number: 'INV-2201', notes: 'فاتورة توريد', items: [
    { product_name: 'طحين زيرو ٢٥ كغ', barcode: '', quantity: 24, price: 32, unit_name: 'كيس' },
    { product_name: 'سكر أبيض ٥٠ كغ', barcode: '', quantity: 10, price: 45, unit_name: 'كيس' },
  ] },
  { date: '2026-03-05', type: 'payment', reference_number: 'PAY-88', notes: 'دفعة نقدية', debit: 500 },
], null, 2);
