import { readDateInput } from '../../core/regional/date-format';
import { OfflineWriteError, PERIOD_CLOSED_TEXT, PERIOD_LOCKED_TEXT } from './write-errors';

export interface AccountingPeriod {
  start_date?: string | null;
  end_date?: string | null;
  state?: string | null;
  is_deleted?: unknown;
}

const DATE_FIELDS = ['sale_date', 'purchase_date', 'return_date', 'payment_date', 'expense_date', 'date', 'created_at'];

/** The document's calendar date in the shop's zone ("YYYY-MM-DD"): 00:30 local belongs to that local day. */
export function documentCalendarDate(payload: Record<string, unknown>, documentDate: unknown, zone: string, now: number): string {
  const raw = documentDate ?? DATE_FIELDS.map((f) => payload[f]).find((v) => v !== undefined && v !== null && v !== '') ?? now;
  const c = readDateInput(raw, zone) ?? readDateInput(now, zone)!;
  return `${String(c.year).padStart(4, '0')}-${String(c.month).padStart(2, '0')}-${String(c.day).padStart(2, '0')}`;
}

/** The refusal of a date inside a closed or locked period, or null; a locked period wins. */
export function periodRefusal(periods: readonly AccountingPeriod[], date: string): OfflineWriteError | null {
  let closed: AccountingPeriod | null = null;
  for (const p of periods) {
    const state = String(p.state ?? '');
    if (!state || state === 'open' || !p.start_date || !p.end_date) continue;
    const start = String(p.start_date).slice(0, 10);
    const end = String(p.end_date).slice(0, 10);
    if (date < start || date > end) continue;
    if (state === 'locked') return new OfflineWriteError(409, 'PERIOD_LOCKED', PERIOD_LOCKED_TEXT);
    closed ??= p;
  }
  return closed ? new OfflineWriteError(409, 'PERIOD_CLOSED', PERIOD_CLOSED_TEXT) : null;
}
