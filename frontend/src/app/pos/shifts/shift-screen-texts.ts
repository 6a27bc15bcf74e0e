import { Thousandths, moneyToText, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { OpenShiftSummary, Shift, ShiftTotals } from '../../domain/shifts/shift-types';

/** One line of the expected-cash breakdown: its label, value and sign. */
export interface BreakdownLine {
  key: string;
  label: string;
  value: string;
  sign: '' | '+' | '-' | '=';
}

const present = (t: ShiftTotals, key: string) => t[key] !== undefined && t[key] !== null && t[key] !== '';

/**
 * The Z report's breakdown of the expected cash, in its fixed order: the
 * float, what came in, what went out, and the expected cash; the optional
 * lines only when the totals carry them.
 */
export function expectedBreakdown(t: ShiftTotals): BreakdownLine[] {
  const out: BreakdownLine[] = [];
  const line = (key: string, label: string, sign: BreakdownLine['sign'], always = true) => {
    if (always || present(t, key)) out.push({ key, label, value: String(t[key] ?? '0'), sign });
  };
  line('opening_float', 'الرصيد الافتتاحي', '');
  line('total_cash_sales', 'مبيعات نقدية', '+');
  line('total_client_receipts', 'مقبوضات الزبائن', '+');
  const auto = toThousandthsOr(t.total_drawer_auto_add, 0);
  out.push({ key: 'total_drawer_add', label: auto > 0 ? `نقد مُضاف للدرج (منه ${t.total_drawer_auto_add} تغطية تلقائية من الخزنة)` : 'نقد مُضاف للدرج', value: String(t.total_drawer_add ?? '0'), sign: '+' });
  line('total_fund_deposits', 'إيداعات في الصندوق', '+', false);
  line('total_transfers_in', 'تحويلات واردة', '+', false);
  line('total_partner_in', 'رأس مال مُضاف', '+', false);
  line('total_advance_repayments', 'سداد سلف الموظفين', '+', false);
  line('total_client_disbursements', 'مدفوعات للزبائن', '-');
  line('total_supplier_payments', 'دفعات الموردين', '-');
  line('total_expenses', 'المصروفات', '-');
  line('total_cash_purchases', 'مشتريات نقدية', '-');
  line('total_sale_refunds', 'مرتجعات نقدية', '-', false);
  line('total_drawer_drop', 'نقد مُسلَّم للخزنة', '-');
  line('total_transfers_out', 'تحويلات صادرة', '-', false);
  line('total_partner_out', 'مسحوبات الشركاء', '-', false);
  line('total_salary_payments', 'رواتب نقدية', '-', false);
  line('total_employee_advances', 'سلف نقدية للموظفين', '-', false);
  line('expected_cash', 'النقد المتوقع في الدرج', '=');
  return out;
}

/** The colour of a variance: danger for a deficit, gold for a surplus, brand when it matches. */
export function varianceTone(variance: unknown): 'danger' | 'gold' | 'brand' {
  const v = toThousandthsOr(variance, 0);
  return v < 0 ? 'danger' : v > 0 ? 'gold' : 'brand';
}

/** counted - expected at the decimals, as text; null while either is missing. */
export function liveVariance(counted: Thousandths | null, expected: unknown, decimals: number): string | null {
  if (counted === null || expected === undefined || expected === null || expected === '') return null;
  return moneyToText(subtractMoney(quantize(counted, decimals), quantize(toThousandthsOr(expected, 0), decimals)), decimals);
}

export interface HeldDocument {
  kind?: string;
  number?: string | number;
  client_name?: string;
}

/** The question of a close refused for held invoices. */
export function heldQuestion(held: readonly HeldDocument[]): string {
  const items = held.map((h) => `${h.kind === 'held' ? 'المعلّقة' : 'المؤقتة'} ${h.number ?? ''}${h.client_name ? ' — ' + h.client_name : ''}`);
  return items.join('، ') + '. سلّمها لزميلٍ أو احذفها من لوحة المعلّقة، أو أبقِها مفتوحة.';
}

/** What a successful self close says, and the reminder of held invoices left open. */
export function closeSuccess(shiftNumber: unknown, reply: { variance?: unknown; variance_label?: unknown; held_reminder?: { count?: number } | null },
  formatVariance: (v: unknown) => string): { text: string; reminder: string | null } {
  let text = 'تم إغلاق الوردية رقم ' + String(shiftNumber ?? '') + ' بنجاح';
  if (reply.variance !== undefined && reply.variance !== null && reply.variance_label) text += `: ${reply.variance_label} (${formatVariance(reply.variance)})`;
  const count = reply.held_reminder?.count;
  return { text, reminder: count ? 'تذكير: في يدك ' + count + ' فاتورة معلّقة أو مؤقتة مفتوحة' : null };
}

/** The step of an amount input at a currency's decimals. */
export const inputStep = (decimals: number) => (decimals === 0 ? '1' : decimals === 3 ? '0.001' : '0.01');

/** The rows of a multi-currency count: the base currency first, then the configured order, then by code. */
export function countOrder(codes: readonly string[], base: string, configured: readonly { currency_code: string; sort_order?: number }[]): string[] {
  const order = new Map(configured.map((c, i) => [c.currency_code, c.sort_order ?? i]));
  return [...new Set(codes)].sort((a, b) => {
    if (a === base) return -1;
    if (b === base) return 1;
    const oa = order.get(a) ?? Infinity;
    const ob = order.get(b) ?? Infinity;
    return oa !== ob ? oa - ob : a.localeCompare(b);
  });
}

/** The cards over the list: cash expected in open drawers, forgotten open shifts, listed shifts with a variance. */
export function shiftCards(summary: OpenShiftSummary | null, listed: readonly Shift[], decimals: number) {
  const open = summary?.open_shifts ?? [];
  const expected = open.reduce((sum, s) => sum + toThousandthsOr(s.expected_cash, 0), 0);
  return {
    openExpected: moneyToText(expected, decimals),
    stale: open.filter((s) => s.is_stale).length,
    withVariance: listed.filter((s) => toThousandthsOr(s.variance, 0) !== 0).length,
  };
}

/** The open-shift summary built from a list made on the device. */
export function localSummary(list: readonly Shift[]): OpenShiftSummary {
  const open = list.filter((s) => s.status === 'open');
  return {
    enabled: true, open_count: open.length,
    open_shifts: open.map((s) => ({
      id: s.id, shift_number: s.shift_number, user_name: s.user_name, warehouse_name: s.warehouse_name, opened_at: s.opened_at,
      opening_float: s.opening_float, expected_cash: s.expected_cash ?? s.totals?.expected_cash ?? null, documents_count: s.documents_count,
      duration_hours: s.duration_hours, is_stale: s.is_stale,
    })),
  };
}
