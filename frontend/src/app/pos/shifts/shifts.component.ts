import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { ShareCard } from '../../domain/chat/chat-types';
import { shiftShareCard } from './shift-share';
import { MoneyDecimals } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { SessionUser } from '../../core/session/user';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogService } from '../../shared';
import { CashMovementDialog } from './dialogs/cash-movement-dialog';
import { CountRow } from './dialogs/count-rows';
import { ForceCloseDialog } from './dialogs/force-close-dialog';
import { SettleDialog } from './dialogs/settle-dialog';
import { ShiftReportDialog } from './dialogs/shift-report-dialog';
import { ShiftFlows } from './shift-flows';
import { ShiftDatePreset, shiftPresetRange } from './shift-dates';
import { durationInWords, shiftHours } from './shift-duration';
import { ShiftFilters, searchShifts } from '../../domain/shifts/shift-local-list';
import { localSummary, shiftCards, varianceTone } from './shift-screen-texts';
import { NO_SHIFT_FOR_MOVEMENT_TEXT, ShiftService } from '../../domain/shifts/shift.service';
import { CashMovement, OpenShiftSummary, Shift, ShiftPage } from '../../domain/shifts/shift-types';

const PRESETS: { id: ShiftDatePreset; label: string }[] = [
  { id: 'today', label: 'اليوم' }, { id: 'yesterday', label: 'أمس' }, { id: 'last7', label: 'آخر 7 أيام' }, { id: 'all', label: 'الكل' },
];

/** The shifts screen: the user's own shift, the supervision cards, the list with its filters, and every shift action. */
@Component({
  selector: 'app-shifts',
  imports: [KitDateInput],
  templateUrl: './shifts.component.html',
  styleUrl: './shifts.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ShiftsComponent {
  protected readonly shifts = inject(ShiftService);
  protected readonly config = inject(CurrencyConfigService);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly flows = inject(ShiftFlows);
  private readonly chat = inject(ChatLauncherService);
  protected readonly presets = PRESETS;
  protected readonly movementList = signal<{ shift: Shift; list: CashMovement[] | null } | null>(null);
  protected readonly deleting = signal<number | string | null>(null);

  protected readonly manage = computed(() => {
    this.auth.currentUser();
    return this.auth.can('shifts.manage');
  });
  protected readonly page = signal<(ShiftPage & { local?: boolean }) | null>(null);
  protected readonly summary = signal<OpenShiftSummary | null>(null);
  protected readonly users = signal<SessionUser[]>([]);
  protected readonly listError = signal<string | null>(null);
  protected readonly loadingList = signal(false);

  protected readonly status = signal<'all' | 'open' | 'closed'>('all');
  protected readonly user = signal<string>('all');
  protected readonly preset = signal<ShiftDatePreset | 'range'>('all');
  protected readonly from = signal('');
  protected readonly to = signal('');
  protected readonly pageNo = signal(1);
  protected readonly search = signal('');

  protected readonly rows = computed(() => searchShifts(this.page()?.results ?? [], this.search()));
  protected readonly cards = computed(() => shiftCards(this.summary(), this.page()?.results ?? [], this.decimals()));
  protected readonly local = computed(() => this.page()?.local === true);

  constructor() {
    void this.start();
  }

  private decimals(): MoneyDecimals {
    return this.settings.shopDecimals();
  }

  private async start(): Promise<void> {
    await Promise.all([this.shifts.loadCurrent(), this.loadList()]);
    if (this.manage()) {
      void this.loadSummary();
      this.auth.getActiveUsers().then((u) => this.users.set(u), () => undefined);
    }
  }

  private filters(): ShiftFilters {
    const range = this.preset() === 'range' ? { start_date: this.from() || null, end_date: this.to() || null }
      : shiftPresetRange(this.preset() as ShiftDatePreset, this.config.timezone(), Date.now() + (this.reach.clockOffsetMs() ?? 0));
    return { status: this.status(), user: this.manage() ? this.user() : 'all', ...(range ?? {}), page: this.pageNo() };
  }

  protected async loadList(): Promise<void> {
    this.loadingList.set(true);
    try {
      const page = await this.shifts.getShifts(this.filters());
      this.page.set(page);
      this.listError.set(null);
      if (page.local && this.manage()) this.summary.set(localSummary(page.results));
    } catch (e) {
      this.listError.set(e instanceof Error ? e.message : 'فشل تحميل سجل الورديات');
    } finally {
      this.loadingList.set(false);
    }
  }

  private async loadSummary(): Promise<void> {
    if (this.local()) return;
    try {
      this.summary.set(await this.shifts.getSummary());
    } catch {
      /* the cards wait for the next load */
    }
  }

  private async reload(): Promise<void> {
    await this.loadList();
    if (this.manage()) await this.loadSummary();
  }

  // ---- filters --------------------------------------------------------

  protected setStatus(v: string): void {
    this.status.set(v as 'all' | 'open' | 'closed');
    this.refilter();
  }

  protected setUser(v: string): void {
    this.user.set(v);
    this.refilter();
  }

  protected setPreset(p: ShiftDatePreset): void {
    this.preset.set(p);
    this.refilter();
  }

  protected setRange(which: 'from' | 'to', v: string): void {
    (which === 'from' ? this.from : this.to).set(v);
    this.preset.set('range');
    this.refilter();
  }

  private refilter(): void {
    this.pageNo.set(1);
    void this.loadList();
  }

  protected goPage(delta: number): void {
    this.pageNo.update((p) => Math.max(1, p + delta));
    void this.loadList();
  }

  // ---- presentation -----------------------------------------------------

  protected duration(s: Shift): string {
    return durationInWords(shiftHours(s, Date.now()));
  }

  protected tone(v: unknown): string {
    return varianceTone(v);
  }

  protected hasValue(v: unknown): boolean {
    return v !== undefined && v !== null && v !== '';
  }

  /** The chat card of a shift, when this user may use the internal chat and the shift is on the server. */
  protected shareCard(s: Shift): ShareCard | null {
    return this.chat.canAccessInternalChat() ? shiftShareCard(s, (v) => this.config.format(v)) : null;
  }

  protected share(card: ShareCard): void {
    void this.chat.openShareModal(card);
  }

  protected discuss(card: ShareCard): void {
    void this.chat.openEntityThread(card.entityType, card.entityId, { title: card.title });
  }

  protected canForceClose(s: Shift): boolean {
    return this.manage() && s.status === 'open' && !s.is_offline;
  }

  protected canSettle(s: Shift): boolean {
    return this.manage() && s.status === 'closed' && !s.variance_settled && !s.is_offline && this.hasValue(s.variance) && Number(s.variance) !== 0;
  }

  private countRows(shift: Shift): CountRow[] {
    return this.flows.countRows(shift);
  }

  // ---- actions ----------------------------------------------------------

  protected async openShift(): Promise<void> {
    if (await this.flows.open('screen')) await this.reload();
  }

  protected async closeMine(): Promise<void> {
    const done = await this.flows.closeMine('screen');
    if (done && done !== 'settle-held') await this.reload();
  }

  protected async forceClose(shift: Shift): Promise<void> {
    const closed = await this.dialogs.open<Shift>(ForceCloseDialog, { shift, rows: this.countRows(shift).map((r) => ({ ...r, expected: null })) });
    if (!closed) return;
    this.notices.success('تم الإغلاق الإداري للوردية رقم ' + (shift.shift_number ?? '') + ' بنجاح');
    await this.reload();
  }

  protected async movement(): Promise<void> {
    const shift = this.shifts.currentShift();
    if (!shift || shift.status !== 'open') return void this.notices.error(NO_SHIFT_FOR_MOVEMENT_TEXT);
    const done = await this.dialogs.open<string>(CashMovementDialog, { shift, decimals: this.decimals() });
    if (!done) return;
    this.notices.success('تم تسجيل حركة النقد بنجاح');
    await this.reload();
  }

  /** The movements of a shift, listed under the table. */
  protected async movements(shift: Shift): Promise<void> {
    const current = this.shifts.currentShift();
    const target = current && current.id === shift.id ? current : shift;
    this.movementList.set({ shift: target, list: null });
    try {
      const list = target.is_offline ? target.cash_movements ?? [] : await this.shifts.getCashMovements(target.id);
      this.movementList.set({ shift: target, list });
    } catch (e) {
      this.movementList.set(null);
      this.notices.error(e instanceof Error && e.message ? e.message : 'فشل تحميل حركات النقد');
    }
  }

  protected async deleteMovement(m: CashMovement): Promise<void> {
    const open = this.movementList();
    if (!open || this.deleting() !== null) return;
    this.deleting.set(m.id);
    try {
      const kind = m.movement_type === 'add' ? 'إضافة للدرج' : 'تسليم للخزينة';
      const ok = await this.confirm.askDelete({
        title: 'حذف حركة النقد', deleting: kind + ' بمبلغ ' + this.config.format(m.amount) + (m.note ? ' — ' + m.note : ''),
        message: 'تُحذف الحركة ويعود متوقَّع الدرج كما كان قبلها.',
      });
      if (!ok) return;
      await this.shifts.deleteCashMovement(open.shift.id, m.id);
      this.movementList.set({ ...open, list: (open.list ?? []).filter((x) => x.id !== m.id) });
      await this.reload();
    } catch (e) {
      this.notices.error(e instanceof Error && e.message ? e.message : 'فشل حذف حركة النقد');
    } finally {
      this.deleting.set(null);
    }
  }

  protected report(shift: Shift): void {
    void this.dialogs.open(ShiftReportDialog, shift.id);
  }

  protected async settle(shift: Shift): Promise<void> {
    const message = await this.dialogs.open<string>(SettleDialog, shift);
    if (!message) return;
    this.notices.success(message);
    this.page.update((p) => p && { ...p, results: p.results.map((s) => (s.id === shift.id ? { ...s, variance_settled: true } : s)) });
    await this.reload();
  }
}
