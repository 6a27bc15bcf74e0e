import { HttpClient, HttpHeaders, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom, timeout } from 'rxjs';
import { todayIn } from '../../core/regional/date-format';
import { readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { isAdministrator } from '../../core/session/permissions';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { correctedNow } from '../../domain/sales/sale.service';
import { FallbackRead, isNetworkFailure, readSnapshot, readWithFallback, snapshotScope, writeSnapshot } from '../../shared';
import { attendanceDateError, shopMoment } from './attendance-rules';
import { BoardRow, CHECK_IN_JOB, CHECK_OUT_JOB, RecordFilters, buildDeviceBoard, buildDeviceRecords, deviceEmployees } from './device-attendance';

type Row = Record<string, unknown>;
export type Board = { date: string; total_employees: number; board: BoardRow[] };
export type Query = Record<string, string | number | boolean | null | undefined>;

/** A refusal of the page before anything is sent, shaped as the server's. */
export class HrRefusal extends Error {
  constructor(readonly status: number, readonly detail: string) {
    super(detail);
    this.name = 'HrRefusal';
  }
  get error() {
    return { detail: this.detail };
  }
}

export const SELF_ATTENDANCE = 'لا يمكنك تسجيل حضورك أو انصرافك بنفسك';

/**
 * Whether the employee is the signed-in user (who is then refused recording
 * their own attendance): by the mirror's employee, else by the board row's
 * user, so that an employee missing from the mirror is still checked.
 */
export function ownAttendance(user: { id?: unknown; access_role_system_kind?: string; is_company_owner?: boolean } | null, employee: Row | null, boardUser?: unknown): boolean {
  if (!user || isAdministrator(user) || user.is_company_owner) return false;
  const linked = employee ? employee['user'] : boardUser;
  return linked !== null && linked !== undefined && linked !== '' && String(linked) === String(user.id);
}

/** Query values without the empty ones. */
export function cleanQuery(q: Query): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(q)) if (v !== undefined && v !== null && String(v) !== '') out[k] = String(v);
  return out;
}

/** Staff, attendance, advances and payroll: the server's "hr" calls, with the device's answers where a screen works offline. */
@Injectable({ providedIn: 'root' })
export class HrService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly writes = inject(OfflineWriteService);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly store = inject(LOCAL_STORE);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `hr/${path}`);
  }

  get<T>(path: string, q: Query = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: cleanQuery(q) }), context: silent() }));
  }

  all<T = Row>(path: string, q: Query = {}): Promise<T[]> {
    return readAllPages<T>(this.http, this.url(path), cleanQuery(q));
  }

  post<T = Row>(path: string, body: unknown = {}): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body, { context: silent() }));
  }

  patch<T = Row>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.patch<T>(this.url(path), body, { context: silent() }));
  }

  delete(path: string, q: Query = {}): Promise<unknown> {
    return firstValueFrom(this.http.delete(this.url(path), { params: new HttpParams({ fromObject: cleanQuery(q) }), context: silent() }));
  }

  zone(): string {
    return this.settings.regionalSettings().timezone || 'UTC';
  }

  decimals(): number {
    return this.settings.shopDecimals();
  }

  /** Now on the server-corrected clock. */
  now(): number {
    return correctedNow(this.reach.clockOffsetMs());
  }

  /** The shop's today in its zone. */
  today(): string {
    return todayIn(this.zone(), this.now());
  }

  online(): boolean {
    return this.reach.isOnline();
  }

  private key(name: string): string {
    return `kesto_hr_${name}::${snapshotScope(this.store)}`;
  }

  // ---- employees ----

  private async mirror(table: 'hr_employees' | 'hr_attendance'): Promise<Row[]> {
    return this.db.mirrorRows(`SELECT * FROM "${table}" WHERE "is_deleted" IS NULL OR "is_deleted" = 0`).catch(() => []);
  }

  /** Every employee (all pages); offline or on a network failure the mirror's, else the last list read. */
  employees(f: { search?: string; is_active?: boolean; department?: string } = {}): Promise<FallbackRead<Row[]>> {
    return readWithFallback<Row[]>({
      online: this.online(),
      server: async () => {
        const rows = await this.all('employees/', { search: f.search, is_active: f.is_active, department: f.department });
        // The device keeps every employee it has seen, so that a filtered read offline still finds them.
        const known = new Map((readSnapshot<Row[]>(this.store, this.key('employees'))?.data ?? []).map((r) => [String(r['id']), r]));
        for (const r of rows) known.set(String(r['id']), r);
        writeSnapshot(this.store, this.key('employees'), [...known.values()]);
        return rows;
      },
      store: this.store,
      device: async () => {
        const mirror = await this.mirror('hr_employees');
        const saved = readSnapshot<Row[]>(this.store, this.key('employees'));
        const rows = mirror.length ? mirror : saved?.data ?? null;
        return rows ? { data: deviceEmployees(rows, f), savedAt: mirror.length ? null : saved?.savedAt ?? null } : null;
      },
    });
  }

  /** The employee from the mirror, else from the last employees list read. */
  async localEmployee(id: unknown): Promise<Row | null> {
    const mirror = await this.mirror('hr_employees');
    const rows = mirror.length ? mirror : readSnapshot<Row[]>(this.store, this.key('employees'))?.data ?? [];
    return rows.find((r) => String(r['id']) === String(id)) ?? null;
  }

  // ---- attendance ----

  private async attendanceJobs(): Promise<OutboxJob[]> {
    return (await this.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[];
  }

  /**
   * The day's board: the server's with the check-ins still queued on top; offline
   * or on a network failure built on the device from the mirror (or the last board
   * read) and the queued jobs.
   */
  async board(date: string): Promise<FallbackRead<Board>> {
    const zone = this.zone();
    const read = await readWithFallback<Board>({
      online: this.online(),
      server: async () => {
        const b = await this.get<Board>('attendance/daily_board/', { date });
        writeSnapshot(this.store, this.key('board'), b);
        return b;
      },
      store: this.store,
      device: async () => {
        const [employees, attendance] = await Promise.all([this.mirror('hr_employees'), this.mirror('hr_attendance')]);
        if (employees.length) return { data: buildDeviceBoard({ employees, attendance, jobs: await this.attendanceJobs(), zone }, date), savedAt: null };
        const saved = readSnapshot<Board>(this.store, this.key('board'));
        if (!saved) return null;
        return { data: this.overlay(saved.data, date, await this.attendanceJobs()), savedAt: saved.savedAt };
      },
    });
    if (!read.fromCache) read.data = this.overlay(read.data, date, await this.attendanceJobs());
    return read;
  }

  /** A board with the queued jobs of its day applied (a board of another day lends only its employees). */
  private overlay(board: Board, date: string, jobs: OutboxJob[]): Board {
    const rows = Array.isArray(board?.board) ? board.board : [];
    const employees = rows.map((r) => ({ id: r.employee_id, name: r.employee_name, employee_code: r.employee_code, job_title: r.job_title,
      department: r.department, user: r.user, is_active: true }));
    const attendance = board.date === date ? rows.filter((r) => r.attendance_id !== null && r.attendance_id !== undefined).map((r) => ({
      id: r.attendance_id, employee: r.employee_id, date, check_in: r.check_in, check_out: r.check_out, worked_hours: r.worked_hours, status: r.status,
      is_pending_sync: r.is_pending_sync })) : [];
    return buildDeviceBoard({ employees, attendance, jobs, zone: this.zone() }, date);
  }

  /** Attendance records; offline or on a network failure built on the device. */
  async records(f: RecordFilters, page: number): Promise<FallbackRead<{ count: number; results: Row[] }>> {
    const zone = this.zone();
    return readWithFallback({
      online: this.online(),
      server: () => this.get<{ count: number; results: Row[] }>('attendance/', { employee: f.employee, date: f.date, from: f.from, to: f.to, page: Math.max(1, page) }),
      store: this.store,
      device: async () => {
        const [employees, attendance] = await Promise.all([this.mirror('hr_employees'), this.mirror('hr_attendance')]);
        if (!employees.length && !attendance.length) return null;
        return { data: buildDeviceRecords({ employees, attendance, jobs: await this.attendanceJobs(), zone }, f, page), savedAt: null };
      },
    });
  }

  /** Whether the signed-in user is this employee and may not record their own attendance. */
  async isSelf(employeeId: unknown, boardUser?: unknown): Promise<boolean> {
    const user = this.auth.currentUser();
    if (!user || isAdministrator(user) || user.is_company_owner) return false;
    return ownAttendance(user, await this.localEmployee(employeeId), boardUser);
  }

  /** Check in or out: refused for a future day, a day over 30 days ago and one's own row; sent through the outbox's write path. */
  async attendanceAction(kind: 'check_in' | 'check_out', employeeId: unknown, opts: { date?: string; boardUser?: unknown } = {}): Promise<Row> {
    const now = this.now();
    const moment = shopMoment(now, this.zone());
    const date = opts.date || moment.date;
    const refused = attendanceDateError(date, moment.date);
    if (refused) throw new HrRefusal(400, refused);
    if (await this.isSelf(employeeId, opts.boardUser)) throw new HrRefusal(403, SELF_ATTENDANCE);
    const request = { employee_id: employeeId, ...(opts.date ? { date: opts.date } : {}) };
    return firstValueFrom(this.writes.executeCreate({
      url: this.url(`attendance/${kind}/`), jobType: kind === 'check_in' ? CHECK_IN_JOB : CHECK_OUT_JOB, actionKey: 'attendance', silent: true,
      payload: request, omitClientUuidInBody: true,
      queuePayload: { employee_id: employeeId, date, [kind]: moment.time, recorded_at: new Date(now).toISOString(), recorded_on_device: true },
    }));
  }

  blockedByPolicy(): boolean {
    return this.writes.isBlockedOfflineByPolicy('attendance');
  }

  // ---- payroll answers that must not be sent twice ----

  /**
   * Sends a payment once, under its own mutation id (a repeat the network makes
   * is answered, not run again). When its answer is lost (no status, a
   * time-out) it is not sent again: the caller reads the run or preview again.
   */
  async sendOnce<T>(path: string, body: unknown, ms = 30_000): Promise<{ answer: T } | { lost: true }> {
    const headers = new HttpHeaders({ 'X-Offline-Mutation-Id': uuidV4() });
    try {
      return { answer: await firstValueFrom(this.http.post<T>(this.url(path), body, { headers, context: silent() }).pipe(timeout(ms))) };
    } catch (e) {
      if (isNetworkFailure(e)) return { lost: true };
      throw e;
    }
  }
}
