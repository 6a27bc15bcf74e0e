import { todayIn } from '../../core/regional/date-format';

/** A calendar date ("YYYY-MM-DD") moved by whole days. */
export function addDays(iso: string, days: number): string {
  const [y, m, d] = iso.split('-').map(Number);
  const t = new Date(Date.UTC(y, m - 1, d + days));
  return t.toISOString().slice(0, 10);
}

/** 0 = Sunday .. 6 = Saturday, of a calendar date. */
export function weekdayOf(iso: string): number {
  const [y, m, d] = iso.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d)).getUTCDay();
}

export type ShiftDatePreset = 'today' | 'yesterday' | 'last7' | 'all';
export type AuditDatePreset = 'today' | 'yesterday' | 'week' | 'month';

/** The shifts list's date filter: days in the shop's zone. */
export function shiftPresetRange(preset: ShiftDatePreset, zone: string, now: number): { start_date: string; end_date: string } | null {
  const today = todayIn(zone, now);
  switch (preset) {
    case 'today': return { start_date: today, end_date: today };
    case 'yesterday': return { start_date: addDays(today, -1), end_date: addDays(today, -1) };
    case 'last7': return { start_date: addDays(today, -7), end_date: today };
    default: return null;
  }
}

/** The cash audit's periods: today, yesterday, the week from the last Saturday, the month from the 1st; days in the shop's zone. */
export function auditPresetRange(preset: AuditDatePreset, zone: string, now: number): { from: string; to: string } {
  const today = todayIn(zone, now);
  switch (preset) {
    case 'yesterday': return { from: addDays(today, -1), to: addDays(today, -1) };
    case 'week': return { from: addDays(today, -((weekdayOf(today) + 1) % 7)), to: today };
    case 'month': return { from: today.slice(0, 8) + '01', to: today };
    default: return { from: today, to: today };
  }
}
