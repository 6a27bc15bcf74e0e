import { OperationRow } from '../../domain/reports/operations-list';

export const OPERATION_TYPES = [
  { id: 'sale', label: 'مبيعات' }, { id: 'payment', label: 'سندات قبض' }, { id: 'sale_return', label: 'مرتجعات البيع' }, { id: 'purchase', label: 'مشتريات' },
  { id: 'purchase_return', label: 'مرتجعات الشراء' }, { id: 'supplier_payment', label: 'سندات صرف' }, { id: 'expense', label: 'مصاريف' }, { id: 'transfer', label: 'تحويلات' },
] as const;

export const METHOD_CHOICES = [
  { id: 'all', label: 'كل طرق الدفع' }, { id: 'cash', label: 'نقدي' }, { id: 'bank', label: 'بنكي' }, { id: 'card', label: 'بطاقة' },
  { id: 'bank_transfer', label: 'حوالة / محفظة' }, { id: 'clearing', label: 'مقاصة لمورد' }, { id: 'credit', label: 'على الحساب' }, { id: 'mixed', label: 'مختلط' },
] as const;

export const STATUS_CHOICES = [{ id: 'all', label: 'كل الحالات' }, { id: 'active', label: 'القائمة فقط' }, { id: 'cancelled', label: 'الملغاة فقط' }] as const;

export const PERIOD_CHOICES = [
  { id: 'today', label: 'اليوم' }, { id: 'week', label: 'آخر ٧ أيام' }, { id: 'month', label: 'آخر ٣٠ يوماً' }, { id: 'all', label: 'الكل' }, { id: 'custom', label: 'فترة محددة' },
] as const;

const ROW_LABELS: Record<string, string> = {
  sale: 'فاتورة بيع', sale_return: 'مرتجع بيع', payment: 'سند قبض', purchase: 'فاتورة شراء', purchase_return: 'مرتجع شراء',
  supplier_payment: 'سند صرف مورد', expense: 'مصروف', transfer: 'تحويل بين صندوقين',
};

export function rowTypeLabel(type: string): string {
  return ROW_LABELS[type] ?? 'عملية';
}

/** The custom period's label: both dates, one, or the word. */
export function customPeriodLabel(from: string, to: string): string {
  if (from && to) return from === to ? from : `${from} ← ${to}`;
  if (from) return `من ${from}`;
  if (to) return `حتى ${to}`;
  return 'فترة محددة';
}

/** How a row is drawn and what its tone says. */
export function rowTone(r: OperationRow): string {
  if (r.reversedOperationId) return 'reversal';
  if (r.is_cancelled) return 'cancelled';
  return r.direction;
}

export const TONE_TEXTS: Record<string, string> = {
  cancelled: 'ملغاة — لا تُحتسب', reversal: 'قيد عكسي لإلغاء عملية', in: 'مالٌ دخل المحل', out: 'مالٌ خرج من المحل',
  internal: 'انتقالٌ بين صندوقين — لا يغيّر مجموع النقد',
};
