import { OutboxJob } from '../../offline/store/job-row';
import { timeOf, workedHours, shopMoment } from './attendance-rules';
import { statusLabel } from './attendance-status';

type Row = Record<string, unknown>;

export const CHECK_IN_JOB = 'attendance_check_in';
export const CHECK_OUT_JOB = 'attendance_check_out';
const UNKNOWN_EMPLOYEE = 'موظف';

export interface BoardRow {
  employee_id: unknown;
  employee_name: string;
  employee_code?: unknown;
  job_title?: unknown;
  department?: unknown;
  user?: unknown;
  date: string;
  attendance_id: unknown;
  check_in: string | null;
  check_out: string | null;
  worked_hours: number;
  status: string;
  status_display: string;
  is_pending_sync: boolean;
}

/** A flag as mirror rows and servers write it: true for true, 1, "1" and "true". */
export function flagTrue(value: unknown, fallback: boolean): boolean {
  if (value === null || value === undefined || value === '') return fallback;
  return value === true || value === 1 || value === '1' || value === 'true';
}

const isDeleted = (r: Row) => flagTrue(r['is_deleted'], false);

/**
 * Where and when a queued check-in or check-out happened on the shop's clock:
 * the payload's date, else the day of `recorded_at` in the shop's zone (never
 * its UTC date), else the job's creation day; the time likewise.
 */
export function jobMoment(job: OutboxJob, zone: string): { date: string; time: string } {
  const p = job.payload ?? {};
  const recorded = Date.parse(String(p['recorded_at'] ?? ''));
  const at = shopMoment(Number.isFinite(recorded) ? recorded : job.created_at, zone);
  const given = String(p['date'] ?? '');
  const field = job.type === CHECK_IN_JOB ? 'check_in' : 'check_out';
  const time = p[field] ? timeOf(p[field]) : at.time.slice(0, 5);
  return { date: /^\d{4}-\d{2}-\d{2}$/.test(given) ? given : at.date, time };
}

/** The queued attendance jobs that still count, oldest first. */
export function attendanceJobs(jobs: readonly OutboxJob[]): OutboxJob[] {
  return jobs
    .filter((j) => (j.type === CHECK_IN_JOB || j.type === CHECK_OUT_JOB) && j.status !== 'failed')
    .sort((a, b) => a.created_at - b.created_at || (a.id ?? 0) - (b.id ?? 0));
}

function hoursOf(row: Row): number {
  const given = Number(row['worked_hours']);
  if (row['worked_hours'] !== null && row['worked_hours'] !== undefined && row['worked_hours'] !== '' && Number.isFinite(given)) return given;
  return workedHours(row['check_in'], row['check_out']);
}

/** Applies one queued job to a row of its employee and day. */
function applyJob(row: BoardRow, job: OutboxJob, time: string): void {
  if (job.type === CHECK_IN_JOB) row.check_in = time;
  else row.check_out = time;
  if (row.check_in && row.check_out) row.worked_hours = workedHours(row.check_in, row.check_out);
  if (row.status === 'not_recorded') {
    row.status = 'present';
    row.status_display = statusLabel('present');
  }
  row.is_pending_sync = true;
  if (row.attendance_id === null || row.attendance_id === undefined || row.attendance_id === '') row.attendance_id = `offline-${job.id}`;
}

function rowFromRecord(r: Row, employee: Row | undefined): BoardRow {
  const status = String(r['status'] || 'present');
  return {
    employee_id: r['employee'],
    employee_name: String(employee?.['name'] ?? r['employee_name'] ?? UNKNOWN_EMPLOYEE) || UNKNOWN_EMPLOYEE,
    employee_code: employee?.['employee_code'],
    job_title: employee?.['job_title'],
    department: employee?.['department'],
    user: employee?.['user'],
    date: String(r['date']),
    attendance_id: r['id'],
    check_in: r['check_in'] ? timeOf(r['check_in']) : null,
    check_out: r['check_out'] ? timeOf(r['check_out']) : null,
    worked_hours: hoursOf(r),
    status,
    status_display: statusLabel(status),
    is_pending_sync: flagTrue(r['local_pending'], false) || flagTrue(r['is_pending_sync'], false),
  };
}

const key = (employee: unknown, date: string) => `${String(employee)}\n${date}`;

export interface DeviceAttendanceSources {
  /** Employees (mirror rows, else the last board's rows mapped to employees). */
  employees: readonly Row[];
  /** Attendance rows (mirror `hr_attendance`). */
  attendance: readonly Row[];
  jobs: readonly OutboxJob[];
  zone: string;
}

/** The day's board built on the device: every active employee, their record of the day, then the queued jobs. */
export function buildDeviceBoard(src: DeviceAttendanceSources, date: string): { date: string; total_employees: number; board: BoardRow[] } {
  const employees = src.employees.filter((e) => !isDeleted(e));
  const byId = new Map(employees.map((e) => [String(e['id']), e]));
  const rows = new Map<string, BoardRow>();
  for (const e of employees) {
    if (!flagTrue(e['is_active'], true)) continue;
    rows.set(key(e['id'], date), {
      employee_id: e['id'], employee_name: String(e['name'] ?? UNKNOWN_EMPLOYEE), employee_code: e['employee_code'], job_title: e['job_title'],
      department: e['department'], user: e['user'], date, attendance_id: null, check_in: null, check_out: null, worked_hours: 0,
      status: 'not_recorded', status_display: statusLabel('not_recorded'), is_pending_sync: false,
    });
  }
  for (const r of src.attendance) {
    if (isDeleted(r) || String(r['date']) !== date) continue;
    rows.set(key(r['employee'], date), rowFromRecord(r, byId.get(String(r['employee']))));
  }
  for (const job of attendanceJobs(src.jobs)) {
    const at = jobMoment(job, src.zone);
    if (at.date !== date) continue;
    const employeeId = job.payload['employee_id'];
    const k = key(employeeId, date);
    const row = rows.get(k) ?? rowFromRecord({ employee: employeeId, date, status: 'not_recorded' }, byId.get(String(employeeId)));
    applyJob(row, job, at.time);
    rows.set(k, row);
  }
  const board = [...rows.values()];
  return { date, total_employees: board.length, board };
}

export interface RecordFilters {
  employee?: string;
  date?: string;
  from?: string;
  to?: string;
}

export const DEVICE_PAGE_SIZE = 50;

/** Attendance records built on the device: the mirror's by employee and day with the queued jobs applied; one page of 50. */
export function buildDeviceRecords(src: DeviceAttendanceSources, filters: RecordFilters, page: number): { count: number; results: Row[] } {
  const byId = new Map(src.employees.map((e) => [String(e['id']), e]));
  const keep = (employee: unknown, date: string) =>
    (!filters.employee || String(employee) === filters.employee) && (!filters.date || date === filters.date) &&
    (!filters.from || date >= filters.from) && (!filters.to || date <= filters.to);
  const rows = new Map<string, BoardRow>();
  for (const r of src.attendance) {
    const date = String(r['date']);
    if (isDeleted(r) || !keep(r['employee'], date)) continue;
    rows.set(key(r['employee'], date), rowFromRecord(r, byId.get(String(r['employee']))));
  }
  for (const job of attendanceJobs(src.jobs)) {
    const at = jobMoment(job, src.zone);
    const employeeId = job.payload['employee_id'];
    if (!keep(employeeId, at.date)) continue;
    const k = key(employeeId, at.date);
    const row = rows.get(k) ?? rowFromRecord({ employee: employeeId, date: at.date, status: 'present' }, byId.get(String(employeeId)));
    applyJob(row, job, at.time);
    rows.set(k, row);
  }
  const collator = new Intl.Collator('ar');
  const wanted = [...rows.values()];
  wanted.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : collator.compare(a.employee_name, b.employee_name)));
  const start = (Math.max(1, page) - 1) * DEVICE_PAGE_SIZE;
  const results = wanted.slice(start, start + DEVICE_PAGE_SIZE).map((r) => ({
    id: r.attendance_id, employee: r.employee_id, employee_name: r.employee_name, date: r.date, check_in: r.check_in, check_out: r.check_out,
    worked_hours: r.worked_hours, status: r.status, status_display: r.status_display, is_pending_sync: r.is_pending_sync, is_offline: r.is_pending_sync,
  }));
  return { count: wanted.length, results };
}

/** Employees read offline: active filter, department, a search on name or code, sorted by name in Arabic collation. */
export function deviceEmployees(rows: readonly Row[], f: { search?: string; is_active?: boolean; department?: string }): Row[] {
  const search = (f.search ?? '').trim().toLocaleLowerCase();
  const collator = new Intl.Collator('ar');
  return rows
    .filter((r) => !isDeleted(r))
    .map((r) => ({
      id: r['id'], name: String(r['name'] ?? ''), employee_code: r['employee_code'] ?? '', phone: r['phone'] ?? '', job_title: r['job_title'] ?? '',
      department: r['department'] ?? '', is_active: flagTrue(r['is_active'], true), client: r['client'] ?? null, user: r['user'] ?? null,
    }))
    .filter((r) => (f.is_active === undefined || r.is_active === f.is_active) && (!f.department || r.department === f.department) &&
      (!search || r.name.toLocaleLowerCase().includes(search) || String(r.employee_code).toLocaleLowerCase().includes(search)))
    .sort((a, b) => collator.compare(a.name, b.name));
}
