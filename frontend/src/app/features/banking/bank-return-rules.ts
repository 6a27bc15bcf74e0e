export type ReturnPeriod = 'all' | 'today' | 'yesterday' | 'week' | 'month';

const shift = (day: string, days: number, months = 0): string => {
  const [y, m, d] = day.split('-').map(Number);
  const target = new Date(Date.UTC(y, m - 1 + months, 1));
  const last = new Date(Date.UTC(target.getUTCFullYear(), target.getUTCMonth() + 1, 0)).getUTCDate();
  target.setUTCDate(Math.min(d, last) + days);
  return target.toISOString().slice(0, 10);
};

/**
 * A period's first and last day, counted from the shop's today (not the
 * device's UTC date: at 00:30 in Hebron "today" is already the next day).
 */
export function returnPeriodRange(period: ReturnPeriod, today: string): { start_date?: string; end_date?: string } {
  switch (period) {
    case 'today': return { start_date: today, end_date: today };
    case 'yesterday': { const y = shift(today, -1); return { start_date: y, end_date: y }; }
    case 'week': return { start_date: shift(today, -7), end_date: today };
    case 'month': return { start_date: shift(today, 0, -1), end_date: today };
    default: return {};
  }
}

/** A bank return's state as the list writes it. */
export function returnState(r: { is_transferred?: unknown; transfer_reference?: unknown }): string {
  if (!r.is_transferred) return 'بانتظار التحويل';
  const ref = String(r.transfer_reference ?? '').trim();
  return ref ? `تم التحويل — مرجع: ${ref}` : 'تم التحويل';
}

/** What the confirm dialog offers as the bank's reference: the known transfer reference, else the account to send to. */
export const suggestedReference = (r: { transfer_reference?: unknown; reference_number?: unknown }): string =>
  String(r.transfer_reference ?? '').trim() || String(r.reference_number ?? '').trim();

export const serialOf = (r: { sale_serial?: unknown }): string => String(r.sale_serial ?? '').trim() || 'بانتظار الترقيم';
