import { ChangeDetectionStrategy, Component, DestroyRef, OnInit, computed, inject, signal } from '@angular/core';
import { takeUntilDestroyed } from '@angular/core/rxjs-interop';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { OfflineSyncService } from '../../offline/sync/drain/offline-sync.service';
import { FallbackScreen, KitDateInput, LoadSequence, OfflineGate } from '../../shared';
import { BoardRow, CHECK_IN_JOB, CHECK_OUT_JOB } from './device-attendance';
import { HolidaysPanelComponent } from './holidays-panel';
import { STATUS_LABELS } from './attendance-status';
import { ATTENDANCE_TEXTS, HR_TEXTS, failText, periodLockText } from './hr-messages';
import { Board, HrRefusal, HrService, SELF_ATTENDANCE } from './hr.service';

type Row = Record<string, unknown>;

/** One day of one employee as the edit panel holds it. */
interface DayEdit {
  employee: unknown;
  name: string;
  status: string;
  checkIn: string;
  checkOut: string;
  hours: string;
  notes: string;
}

/** The day's attendance board and the attendance log. */
@Component({
  selector: 'app-attendance-board',
  imports: [KitDateInput, OfflineGate, RouterLink, HolidaysPanelComponent],
  template: `
    <section class="p-screen" data-testid="attendance-board">
      <header class="p-head">
        <div class="p-head__text"><h1>الحضور والانصراف</h1><p>لوحة اليوم وسجل الحضور</p></div>
        <span class="spacer"></span>
        <div class="p-seg">
          <button type="button" data-testid="view-board" [attr.aria-pressed]="view() === 'board'" (click)="view.set('board')">اللوحة</button>
          <button type="button" data-testid="view-log" [attr.aria-pressed]="view() === 'log'" (click)="openLog()">السجل</button>
        </div>
        @if (manualAllowed()) { <a class="btn" routerLink="/hr/attendance/log" data-testid="attendance-manual">تسجيل يدوي</a> }
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else if (view() === 'board') {
        <div class="p-filters">
          <label>التاريخ <kit-date-input testId="board-date" [value]="date()" (valueChange)="setDate($event)" /></label>
          @if (screen.fromCache()) { <span class="p-pending" data-testid="board-device">مبنية على الجهاز</span> }
          <span class="spacer"></span>
          <label class="p-row"><input type="checkbox" data-testid="auto-absence" [checked]="autoAbsence()" [disabled]="!calendar()" (change)="toggleAuto($any($event.target).checked)" /> الغياب الآلي</label>
          <button type="button" class="btn" data-testid="holidays-open" [disabled]="!calendar()" (click)="showHolidays.set(!showHolidays())">العطل</button>
          <button type="button" class="btn" data-testid="mark-rest" [disabled]="busy()" (click)="markRest()">تسجيل الباقين حاضرين</button>
        </div>
        @if (showHolidays() && calendar(); as c) { <app-holidays-panel [calendar]="c['id']" /> }
        @if (day(); as d) {
          <div class="p-card p-row" data-testid="day-panel">
            <strong>{{ d.name }} — {{ date() }}</strong>
            <select class="k-input" data-testid="day-status" (change)="patchDay({ status: $any($event.target).value })">
              @for (s of statuses; track s[0]) { <option [value]="s[0]" [selected]="d.status === s[0]">{{ s[1] }}</option> }
            </select>
            <input class="k-input" type="time" data-testid="day-in" [value]="d.checkIn" (change)="patchDay({ checkIn: $any($event.target).value })" />
            <input class="k-input" type="time" data-testid="day-out" [value]="d.checkOut" (change)="patchDay({ checkOut: $any($event.target).value })" />
            <input class="k-input" inputmode="decimal" data-testid="day-hours" [value]="d.hours" (input)="patchDay({ hours: $any($event.target).value })" />
            <input class="k-input" data-testid="day-notes" placeholder="ملاحظات" [value]="d.notes" (input)="patchDay({ notes: $any($event.target).value })" />
            <button type="button" class="btn btn--small btn--primary" data-testid="day-save" [disabled]="busy()" (click)="saveDay()">حفظ</button>
            <button type="button" class="btn btn--small" (click)="day.set(null)">إغلاق</button>
          </div>
        }
        @if (error()) { <p class="p-error" data-testid="board-error">{{ error() }}</p> }
        <table class="kit-plain-table p-card" data-testid="board-table">
          <thead><tr><th>الموظف</th><th>الوظيفة</th><th>الحالة</th><th class="num">الحضور</th><th class="num">الانصراف</th><th class="num">الساعات</th><th></th></tr></thead>
          <tbody>
            @for (r of rows(); track r.employee_id) {
              <tr [attr.data-testid]="'board-row-' + r.employee_id">
                <td>{{ r.employee_name }} <span class="p-tag">{{ r.employee_code }}</span></td>
                <td>{{ r.job_title }}</td>
                <td data-testid="board-status">{{ r.status_display }} @if (r.is_pending_sync) { <span class="p-pending" data-testid="board-pending">بانتظار المزامنة</span> }</td>
                <td class="num" data-testid="board-in">{{ r.check_in ?? '—' }}</td>
                <td class="num" data-testid="board-out">{{ r.check_out ?? '—' }}</td>
                <td class="num" data-testid="board-hours">{{ r.worked_hours }}</td>
                <td><div class="p-actions">
                  @if (!self().has(idOf(r))) {
                    <button type="button" class="btn btn--small btn--primary" data-testid="check-in" [disabled]="acting().has(idOf(r))" (click)="act(r, 'check_in')">حضور</button>
                    <button type="button" class="btn btn--small" data-testid="check-out" [disabled]="acting().has(idOf(r))" (click)="act(r, 'check_out')">انصراف</button>
                    @if (manualAllowed()) { <button type="button" class="btn btn--small" data-testid="day-edit" (click)="openDay(r)">تعديل</button> }
                  }
                </div></td>
              </tr>
            } @empty { <tr><td colspan="7" class="p-note">لا يوجد موظفون نشطون</td></tr> }
          </tbody>
        </table>
      } @else {
        <div class="p-filters">
          <label>من <kit-date-input testId="log-from" [value]="from()" (valueChange)="from.set($event); loadLog(1)" /></label>
          <label>إلى <kit-date-input testId="log-to" [value]="to()" (valueChange)="to.set($event); loadLog(1)" /></label>
        </div>
        @if (logError()) { <p class="p-error">{{ logError() }}</p> }
        <table class="kit-plain-table p-card" data-testid="log-table">
          <thead><tr><th>التاريخ</th><th>الموظف</th><th>الحالة</th><th class="num">الحضور</th><th class="num">الانصراف</th><th class="num">الساعات</th></tr></thead>
          <tbody>
            @for (r of log(); track $index) {
              <tr data-testid="log-row"><td>{{ r['date'] }}</td><td>{{ r['employee_name'] }}</td><td>{{ r['status_display'] }} @if (r['is_pending_sync']) { <span class="p-pending">بانتظار المزامنة</span> }</td>
                <td class="num">{{ time(r['check_in']) }}</td><td class="num">{{ time(r['check_out']) }}</td><td class="num">{{ r['worked_hours'] }}</td></tr>
            } @empty { <tr><td colspan="6" class="p-note">لا سجلات</td></tr> }
          </tbody>
        </table>
        <div class="p-row">
          <button type="button" class="btn btn--small" [disabled]="logPage() <= 1" (click)="loadLog(logPage() - 1)">السابق</button>
          <span>صفحة {{ logPage() }}</span>
          <button type="button" class="btn btn--small" [disabled]="logPage() * 50 >= logCount()" (click)="loadLog(logPage() + 1)">التالي</button>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AttendanceBoardComponent implements OnInit {
  private readonly hr = inject(HrService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly route = inject(ActivatedRoute);
  private readonly sync = inject(OfflineSyncService);
  private readonly destroyRef = inject(DestroyRef);
  private readonly auth = inject(AuthService);

  protected readonly screen = new FallbackScreen<Board>(() => this.load());
  private readonly loads = new LoadSequence();
  private readonly logLoads = new LoadSequence();
  protected readonly view = signal<'board' | 'log'>('board');
  protected readonly date = signal(this.hr.today());
  protected readonly rows = computed(() => this.screen.data()?.board ?? []);
  protected readonly error = signal('');
  protected readonly acting = signal(new Set<string>());
  protected readonly self = signal(new Set<string>());
  /** Recording a day by hand (the manual entry and the edit of a row) needs its own right. */
  protected readonly manualAllowed = computed(() => { this.auth.currentUser(); return this.auth.can('hr.attendance_manual'); });
  protected readonly busy = signal(false);
  protected readonly calendar = signal<Row | null>(null);
  protected readonly showHolidays = signal(false);
  protected readonly statuses = Object.entries(STATUS_LABELS).filter(([k]) => k !== 'not_recorded');
  protected readonly day = signal<DayEdit | null>(null);
  protected readonly autoAbsence = computed(() => this.calendar()?.['auto_absence'] === true);
  protected readonly from = signal(this.hr.today());
  protected readonly to = signal(this.hr.today());
  protected readonly log = signal<Row[]>([]);
  protected readonly logPage = signal(1);
  protected readonly logCount = signal(0);
  protected readonly logError = signal('');

  ngOnInit(): void {
    const d = this.route.snapshot.queryParamMap.get('date');
    if (d && /^\d{4}-\d{2}-\d{2}$/.test(d)) this.date.set(d);
    this.sync.jobSent$.pipe(takeUntilDestroyed(this.destroyRef)).subscribe(({ job }) => {
      if (job.type === CHECK_IN_JOB || job.type === CHECK_OUT_JOB) void this.load();
    });
    void this.load();
    void this.loadCalendar();
  }

  protected idOf(r: BoardRow): string {
    return String(r.employee_id);
  }

  protected time(v: unknown): string {
    const t = v ? String(v).replace(/^.*T/, '').slice(0, 5) : '';
    return t || '—';
  }

  protected setDate(value: string): void {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(value)) return;
    this.date.set(value);
    void this.load();
  }

  async load(): Promise<void> {
    const ticket = this.loads.begin();
    try {
      const read = await this.hr.board(this.date());
      if (!this.loads.isCurrent(ticket)) return;
      // One's own row is known before the board is drawn, so that it never shows its buttons even for a moment.
      const own = new Set<string>();
      for (const r of read.data.board) if (await this.hr.isSelf(r.employee_id, r.user)) own.add(String(r.employee_id));
      if (!this.loads.isCurrent(ticket)) return;
      this.self.set(own);
      this.screen.show(read);
      this.error.set('');
    } catch (e) {
      if (!this.loads.isCurrent(ticket) || this.screen.failed(e)) return;
      this.error.set(failText(e, ['detail', 'error'], HR_TEXTS.boardFailed));
    }
  }

  private async loadCalendar(): Promise<void> {
    try {
      const list = await this.hr.all('calendars/');
      this.calendar.set(list.find((c) => c['is_default']) ?? list[0] ?? null);
    } catch {
      this.calendar.set(null);
    }
  }

  protected async act(row: BoardRow, kind: 'check_in' | 'check_out'): Promise<void> {
    const id = this.idOf(row);
    if (this.acting().has(id)) return;
    this.acting.update((s) => new Set(s).add(id));
    const texts = ATTENDANCE_TEXTS[kind];
    try {
      if (this.hr.blockedByPolicy()) {
        this.notices.warning(texts.policy);
        return;
      }
      const date = this.date();
      const given = !this.hr.online() || date !== this.hr.today() ? date : undefined;
      const saved = await this.hr.attendanceAction(kind, row.employee_id, { date: given, boardUser: row.user });
      this.notices.success(saved['is_offline'] ? texts.queued : texts.done);
      await this.load();
    } catch (e) {
      this.notices.error(periodLockText(e) ?? failText(e, ['detail', 'error'], texts.failed));
    } finally {
      this.acting.update((s) => {
        const next = new Set(s);
        next.delete(id);
        return next;
      });
    }
  }

  protected openDay(r: BoardRow): void {
    this.day.set({
      employee: r.employee_id, name: r.employee_name, status: r.status === 'not_recorded' ? 'present' : r.status,
      checkIn: r.check_in ?? '08:00', checkOut: r.check_out ?? '16:00', hours: r.attendance_id ? String(r.worked_hours) : '8', notes: '',
    });
  }

  protected patchDay(patch: Partial<DayEdit>): void {
    this.day.update((d) => (d ? { ...d, ...patch } : d));
  }

  /** Records the day by hand; online only, like every change the server locks by period. */
  protected async saveDay(): Promise<void> {
    const d = this.day();
    if (!d || this.busy()) return;
    this.busy.set(true);
    const at = (t: string) => (t ? `${t.slice(0, 5)}:00` : null);
    try {
      if (await this.hr.isSelf(d.employee, this.rows().find((r) => String(r.employee_id) === String(d.employee))?.user)) throw new HrRefusal(403, SELF_ATTENDANCE);
      await this.hr.post('attendance/', { employee: d.employee, date: this.date(), check_in: at(d.checkIn), check_out: at(d.checkOut),
        worked_hours: Number(d.hours) || 0, status: d.status, notes: d.notes.trim() });
      this.notices.success(HR_TEXTS.daySaved);
      this.day.set(null);
      await this.load();
    } catch (e) {
      this.notices.error(periodLockText(e) ?? failText(e, ['detail', 'error'], HR_TEXTS.dayFailed));
    } finally {
      this.busy.set(false);
    }
  }

  protected async markRest(): Promise<void> {
    if (this.busy()) return;
    // One's own row is never marked, not even among the rest.
    const rest = this.rows().filter((r) => (r.attendance_id === null || r.attendance_id === undefined) && !this.self().has(this.idOf(r)));
    if (!rest.length) return;
    this.busy.set(true);
    try {
      const date = this.date();
      const answer = await this.confirm.confirm({ title: 'تسجيل الحضور', message: HR_TEXTS.markAsk(rest.length, date), confirmLabel: 'تسجيل' });
      if (answer.choice !== 'confirm') return;
      const hours = Number(this.calendar()?.['daily_hours']) || 8;
      await this.hr.post('attendance/bulk_mark/', { date, items: rest.map((r) => ({ employee_id: r.employee_id, status: 'present', worked_hours: hours })) });
      this.notices.success(HR_TEXTS.marked(rest.length));
      await this.load();
    } catch (e) {
      this.notices.error(periodLockText(e) ?? failText(e, ['detail', 'error'], HR_TEXTS.markFailed));
    } finally {
      this.busy.set(false);
    }
  }

  protected async toggleAuto(on: boolean): Promise<void> {
    const c = this.calendar();
    if (!c) return;
    try {
      this.calendar.set(await this.hr.patch(`calendars/${c['id']}/`, { auto_absence: on }));
      this.notices.success(on ? HR_TEXTS.autoOn : HR_TEXTS.autoOff);
    } catch (e) {
      this.calendar.set({ ...c });
      this.notices.error(failText(e, ['detail'], HR_TEXTS.saveFailed));
    }
  }

  protected openLog(): void {
    this.view.set('log');
    void this.loadLog(1);
  }

  protected async loadLog(page: number): Promise<void> {
    const ticket = this.logLoads.begin();
    try {
      const read = await this.hr.records({ from: this.from(), to: this.to() }, page);
      if (!this.logLoads.isCurrent(ticket)) return;
      this.log.set(read.data.results ?? []);
      this.logCount.set(Number(read.data.count ?? 0));
      this.logPage.set(page);
      this.logError.set('');
    } catch (e) {
      if (this.logLoads.isCurrent(ticket)) this.logError.set(failText(e, ['detail', 'error'], HR_TEXTS.logFailed));
    }
  }
}
