import { toThousandthsOr } from '../../core/money';
import { ReceiptRecord } from './receipt-record';

const RECEIPT_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقداً',
  card: 'بطاقة',
  bank: 'حساب بنكي',
  bank_transfer: 'تحويل / محفظة',
  transfer: 'تحويل داخلي',
  credit: 'آجل (على الحساب)',
  mixed: 'دفع متعدّد',
  clearing: 'مقاصة',
  check: 'شيك',
};

const DOCUMENT_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقدي',
  card: 'بطاقة',
  bank: 'بنكي',
  bank_transfer: 'حوالة / محفظة',
  transfer: 'تحويل داخلي',
  credit: 'آجل / ذمم',
  mixed: 'دفع متعدد',
  clearing: 'مقاصة',
};

/** The raster's own short labels. */
const RASTER_LABELS: Readonly<Record<string, string>> = {
  cash: 'نقدي',
  card: 'بطاقة',
  bank_transfer: 'تحويل / محفظة',
};

/** On receipts a missing code counts as cash, an empty one prints "-", an unknown one itself. */
export function receiptPaymentLabel(code: string | null | undefined): string {
  if (code === null || code === undefined) return RECEIPT_LABELS['cash'];
  if (code === '') return '-';
  return RECEIPT_LABELS[code] ?? code;
}

/** On A4 documents a missing or empty code prints "-". */
export function documentPaymentLabel(code: string | null | undefined): string {
  if (!code) return '-';
  return DOCUMENT_LABELS[code] ?? code;
}

export function rasterPaymentLabel(code: string): string {
  return RASTER_LABELS[code] ?? code;
}

/** A label with its fund or clearing detail, unless the method is cash, credit or mixed or the detail repeats the label. */
export function labelWithDetail(code: string | null | undefined, label: string, detail: string | null | undefined): string {
  const d = detail?.trim();
  if (!d || d === label || code === 'cash' || code === 'credit' || code === 'mixed') return label;
  return label + ' — ' + d;
}

/** The drawer opens for cash, for a missing type, and for a mixed payment with a cash part above zero. */
export function opensDrawer(receipt: Pick<ReceiptRecord, 'paymentType' | 'paymentsBreakdown'>): boolean {
  const type = receipt.paymentType;
  if (type === null || type === undefined || type === '' || type === 'cash') return true;
  if (type !== 'mixed') return false;
  return (receipt.paymentsBreakdown ?? []).some((p) => p.method === 'cash' && toThousandthsOr(p.amount) > 0);
}
