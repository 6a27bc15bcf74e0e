import { OutboxJob } from '../../offline/store/job-row';
import { Shift, ShiftPage } from './shift-types';

export const LOCAL_PAGE_SIZE = 20;
export const OFFLINE_OPEN_LABEL = 'مفتوحة أوفلاين';
export const OFFLINE_CLOSED_LABEL = 'مغلقة أوفلاين';

export interface ShiftFilters {
  status?: 'all' | 'open' | 'closed';
  user?: string | number | 'all' | null;
  start_date?: string | null;
  end_date?: string | null;
  page?: number;
}

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** The shop's calendar date of an instant, in its zone. */
type DateOf = (iso: string | null | undefined) => string;

/**
 * The shifts list built on this device: the mirror's shifts, the queued
 * openings with their queued closes applied, and the current shift over them;
 * open shifts first, then the newest opening first.
 */
export function buildLocalShiftList(mirror: readonly Record<string, unknown>[], jobs: readonly OutboxJob[], current: Shift | null, userName: string): Shift[] {
  const byId = new Map<string, Shift>();
  for (const row of mirror) {
    if (row['is_deleted'] === true || row['is_deleted'] === 1) continue;
    byId.set(str(row['id']), row as unknown as Shift);
  }
  const closes = jobs.filter((j) => j.type === 'shift_close');
  for (const j of jobs) {
    if (j.type !== 'shift_open') continue;
    const p = j.payload;
    const id = str(p['id'] ?? p['client_uuid'] ?? j.client_uuid);
    byId.set(id, {
      ...byId.get(id), id, client_uuid: str(p['client_uuid'] ?? id), shift_number: 0, status: 'open', status_label: OFFLINE_OPEN_LABEL,
      user: j.user_id ?? null, user_name: userName || 'الكاشير', opened_at: str(p['opened_at']) || new Date(j.created_at).toISOString(),
      opening_float: p['opening_float'] as number, open_note: str(p['open_note']), warehouse: (p['warehouse'] as Shift['warehouse']) ?? null, is_offline: true,
    });
  }
  for (const j of closes) {
    const id = str(j.payload['shift_id'] ?? j.payload['shift']);
    const shift = byId.get(id);
    if (!shift) continue;
    byId.set(id, {
      ...shift, status: 'closed', status_label: OFFLINE_CLOSED_LABEL, closed_at: str(j.payload['closed_at']) || null,
      counted_cash: j.payload['counted_cash'] as number, close_note: str(j.payload['close_note']), is_offline: true,
    });
  }
  if (current) byId.set(str(current.id), { ...byId.get(str(current.id)), ...current });
  return [...byId.values()].sort((a, b) => Number(b.status === 'open') - Number(a.status === 'open')
    || (Date.parse(b.opened_at ?? '') || 0) - (Date.parse(a.opened_at ?? '') || 0));
}

/** Filters and pages a list built on the device the way the server does. */
export function pageLocalShifts(list: readonly Shift[], filters: ShiftFilters, dateOf: DateOf): ShiftPage {
  const status = filters.status && filters.status !== 'all' ? filters.status : null;
  const user = filters.user !== undefined && filters.user !== null && filters.user !== 'all' ? str(filters.user) : null;
  const rows = list.filter((s) => {
    if (status && s.status !== status) return false;
    if (user && str(s.user) !== user) return false;
    const day = dateOf(s.opened_at);
    if (filters.start_date && day < filters.start_date) return false;
    if (filters.end_date && day > filters.end_date) return false;
    return true;
  });
  const page = Math.max(1, filters.page ?? 1);
  const start = (page - 1) * LOCAL_PAGE_SIZE;
  return {
    count: rows.length,
    next: start + LOCAL_PAGE_SIZE < rows.length ? String(page + 1) : null,
    previous: page > 1 ? String(page - 1) : null,
    results: rows.slice(start, start + LOCAL_PAGE_SIZE),
  };
}

/** The search box: shift number, user name or warehouse name, case-insensitive. */
export function searchShifts(list: readonly Shift[], query: string): Shift[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((s) => [s.shift_number, s.user_name, s.warehouse_name].some((v) => str(v).toLowerCase().includes(q)));
}
