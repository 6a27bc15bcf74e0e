import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { normalizeDateOnly } from '../../offline/projections/projection-rows';
import { KitDateInput, KitDialogService } from '../../shared';
import { ReloadWhenBack } from '../../shared/offline-read/reload-when-back';
import { PartyStore } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { VoucherEditData, VoucherEditDialog } from '../suppliers/voucher-edit-dialog';
import { OperationDetail } from './operation-detail';
import { canCancelRow, cancelErrorText, OperationCancelService } from './operation-cancel.service';
import { OperationFilters, OperationRow, OperationsPage, OperationsSummary } from '../../domain/reports/operations-list';
import { OperationsLogService } from '../../domain/reports/operations-log.service';
import { METHOD_CHOICES, OPERATION_TYPES, PERIOD_CHOICES, STATUS_CHOICES, TONE_TEXTS, customPeriodLabel, rowTone, rowTypeLabel } from './operations-texts';

const PAGE_SIZE = 30;
const LIVE_MS = 60_000;
const SEARCH_MS = 400;

interface DayGroup {
  day: string;
  rows: OperationRow[];
}

/** The operations log: every movement of money, filtered, summed, grouped by day, with cancel and undo. */
@Component({
  selector: 'app-operations',
  templateUrl: './operations.component.html',
  styleUrl: './operations.component.css',
  imports: [MoneyPipe, KitDateInput, OperationDetail],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OperationsComponent {
  private readonly log = inject(OperationsLogService);
  private readonly cancels = inject(OperationCancelService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly confirm = inject(ConfirmService);
  private readonly sensitive = inject(SensitiveActionService);
  private readonly notices = inject(NoticeService);
  private readonly route = inject(ActivatedRoute);
  private readonly dialogs = inject(KitDialogService);
  private readonly vouchers = inject(VoucherService);
  private readonly parties = inject(PartyStore);
  /** A sale to open once a reload brings it into the page (from a return's detail). */
  private openWhenListed: string | null = null;
  protected readonly router = inject(Router);

  protected readonly types = OPERATION_TYPES;
  protected readonly methods = METHOD_CHOICES;
  protected readonly statuses = STATUS_CHOICES;
  protected readonly periods = PERIOD_CHOICES;
  protected readonly toneTexts = TONE_TEXTS;

  protected readonly page = signal(1);
  protected readonly search = signal('');
  protected readonly type = signal('all');
  protected readonly method = signal('all');
  protected readonly status = signal('all');
  protected readonly user = signal('all');
  protected readonly period = signal('week');
  protected readonly dateFrom = signal('');
  protected readonly dateTo = signal('');
  protected readonly live = signal(true);

  protected readonly data = signal<OperationsPage | null>(null);
  protected readonly summary = signal<OperationsSummary | null>(null);
  protected readonly users = signal<{ id: string; name: string }[]>([]);
  protected readonly error = signal<string | null>(null);
  protected readonly loading = signal(false);
  protected readonly open = signal<OperationRow | null>(null);
  private busy = false;
  private ticket = 0;
  private lastSearch = '';
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly back = new ReloadWhenBack(() => this.load());

  protected readonly offline = computed(() => this.data()?.is_offline === true);
  protected readonly groups = computed<DayGroup[]>(() => {
    const zone = this.settings.regionalSettings().timezone;
    const out: DayGroup[] = [];
    for (const r of this.data()?.results ?? []) {
      const day = normalizeDateOnly(r.date, zone) ?? String(r.date).slice(0, 10);
      const last = out[out.length - 1];
      if (last && last.day === day) last.rows.push(r);
      else out.push({ day, rows: [r] });
    }
    return out;
  });
  protected readonly counts = computed(() => {
    const by = new Map((this.summary()?.by_type ?? []).map((t) => [t.type, t.count]));
    return { all: [...by.values()].reduce((s, n) => s + n, 0), by };
  });
  protected readonly totalPages = computed(() => Math.max(1, Math.ceil((this.data()?.count ?? 0) / PAGE_SIZE)));
  protected readonly rangeText = computed(() => {
    const count = this.data()?.count ?? 0;
    if (!count) return '0';
    const first = (this.page() - 1) * PAGE_SIZE + 1;
    return `${first}–${Math.min(count, first + PAGE_SIZE - 1)} من ${count}`;
  });
  protected readonly customLabel = computed(() => customPeriodLabel(this.dateFrom(), this.dateTo()));

  constructor() {
    const q = this.route.snapshot.queryParamMap.get('search');
    if (q) {
      this.search.set(q);
      this.lastSearch = q.trim();
      this.period.set('all');
    }
    void this.load();
    const timer = setInterval(() => this.tick(), LIVE_MS);
    const onVisible = () => { if (document.visibilityState === 'visible') this.tick(); };
    document.addEventListener('visibilitychange', onVisible);
    inject(DestroyRef).onDestroy(() => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
      if (this.searchTimer) clearTimeout(this.searchTimer);
    });
  }

  protected can(permission: string): boolean {
    return this.auth.can(permission);
  }
  protected typeLabel(r: OperationRow): string {
    return rowTypeLabel(r.type);
  }

  protected toggle(r: OperationRow): void {
    this.open.set(this.open() === r ? null : r);
  }

  protected edit(r: OperationRow): void {
    if (r.type === 'sale') void this.router.navigate(['/sales', r.id, 'edit']);
    else if (r.type === 'sale_return') void this.router.navigate(['/sales/returns', r.id, 'edit'], { queryParams: { returnTo: '/operations' } });
    else if (r.type === 'purchase') void this.router.navigate(['/purchases', r.id, 'edit']);
    else if (r.type === 'purchase_return') void this.router.navigate(['/purchases/returns', r.id, 'edit']);
    else if (r.type === 'supplier_payment') void this.editVoucher(r);
  }

  private async editVoucher(r: OperationRow): Promise<void> {
    let voucher: Record<string, unknown>;
    try {
      voucher = await this.vouchers.getSupplierPayment(r.id);
    } catch {
      this.notices.error('تعذر تحميل بيانات سند الصرف');
      return;
    }
    const saved = await this.dialogs.open<Record<string, unknown>, VoucherEditData>(VoucherEditDialog, { voucher, funds: await this.parties.funds(), decimals: this.settings.shopDecimals() });
    if (saved) await this.load();
  }

  /** From a return's detail: every type, status and period, searched by the sale's number; the sale opens once listed. */
  protected openOriginal(serial: string): void {
    this.type.set('all');
    this.status.set('all');
    this.period.set('all');
    this.search.set(serial);
    this.lastSearch = serial;
    this.page.set(1);
    this.open.set(null);
    this.openWhenListed = serial;
    void this.load();
  }

  protected editPermission(r: OperationRow): string | null {
    if (r.is_cancelled || r.reversedOperationId) return null;
    return ({ sale: 'sales.edit', sale_return: 'sales.return', purchase: 'purchases.create', purchase_return: 'purchases.return', supplier_payment: 'suppliers.pay' } as Record<string, string>)[r.type] ?? null;
  }

  protected tone(r: OperationRow): string {
    return rowTone(r);
  }

  protected cancellable(r: OperationRow): boolean {
    return canCancelRow(r, (p) => this.can(p));
  }

  protected filters(): OperationFilters {
    const custom = this.period() === 'custom';
    const f: OperationFilters = {
      page: this.page(), page_size: PAGE_SIZE, search: this.search().trim(), type: this.type(), method: this.method(), status: this.status(),
      user: this.user(), date_range: custom ? 'all' : this.period(),
    };
    if (custom) {
      if (this.dateFrom()) f.date_from = this.dateFrom();
      if (this.dateTo()) f.date_to = this.dateTo();
    }
    return f;
  }

  /** The page and the summary together. */
  async load(quiet = false): Promise<void> {
    const ticket = ++this.ticket;
    const f = this.filters();
    if (!quiet) this.loading.set(true);
    const [page, summary] = await Promise.allSettled([this.log.getOperations(f), this.log.getSummary(f)]);
    if (ticket !== this.ticket) return;
    this.loading.set(false);
    if (page.status === 'fulfilled') {
      this.data.set(page.value);
      this.error.set(null);
      if (this.openWhenListed) {
        const sale = page.value.results.find((r) => r.type === 'sale' && (r.serial === this.openWhenListed || r.id === this.openWhenListed));
        this.openWhenListed = null;
        if (sale) this.open.set(sale);
      }
    } else {
      this.error.set('فشل تحميل سجل العمليات');
    }
    if (summary.status === 'fulfilled') {
      this.summary.set(summary.value);
      if (this.user() === 'all') this.users.set(summary.value.users ?? []);
    } else this.summary.set(null);
    this.back.note(page.status === 'fulfilled' && page.value.is_offline === true);
  }

  private tick(): void {
    if (!this.live() || document.visibilityState !== 'visible' || this.page() !== 1 || this.open()) return;
    void this.load(true);
  }

  protected set(which: 'type' | 'method' | 'status' | 'user', value: string): void {
    this[which].set(value);
    this.page.set(1);
    void this.load();
  }

  protected setPeriod(value: string): void {
    this.period.set(value);
    if (value === 'custom') {
      const today = todayIn(this.settings.regionalSettings().timezone);
      if (!this.dateFrom()) this.dateFrom.set(today);
      if (!this.dateTo()) this.dateTo.set(today);
    }
    this.page.set(1);
    void this.load();
  }

  protected setDate(which: 'from' | 'to', value: string): void {
    (which === 'from' ? this.dateFrom : this.dateTo).set(value);
    this.page.set(1);
    void this.load();
  }

  protected typed(text: string): void {
    this.search.set(text);
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => {
      if (text.trim() === this.lastSearch) return;
      this.lastSearch = text.trim();
      this.page.set(1);
      void this.load();
    }, SEARCH_MS);
  }

  protected go(step: number): void {
    const next = Math.min(this.totalPages(), Math.max(1, this.page() + step));
    if (next === this.page()) return;
    this.page.set(next);
    void this.load();
  }

  protected toggleLive(): void {
    this.live.update((v) => !v);
  }

  protected async exportExcel(): Promise<void> {
    try {
      const blob = await this.log.exportExcel(this.filters());
      const url = URL.createObjectURL(blob);
      const a = document.createElement('a');
      a.href = url;
      a.download = 'سجل_العمليات.xlsx';
      a.click();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
    } catch {
      this.notices.error('تعذّر تصدير السجل');
    }
  }

  protected statement(r: OperationRow): void {
    if (r.counterpartyKind === 'client' && r.counterpartyId) void this.router.navigate(['/clients-page', r.counterpartyId, 'statement']);
    if (r.counterpartyKind === 'supplier' && r.counterpartyId) void this.router.navigate(['/suppliers', r.counterpartyId, 'statement']);
  }

  protected async cancel(r: OperationRow): Promise<void> {
    if (this.busy || !this.cancellable(r)) return;
    this.busy = true;
    try {
      const undo = !!r.reversedOperationId;
      if (!undo && (r.type === 'sale' || r.type === 'sale_return') && !(await this.sensitive.confirm(r.type === 'sale' ? 'إلغاء الفاتورة' : 'إلغاء المرتجع'))) return;
      const answer = await this.confirm.ask({
        title: undo ? 'التراجع عن الإلغاء وإعادة التفعيل' : 'إلغاء العملية',
        message: undo ? 'التراجع عن هذا الإلغاء يعيد العملية الأصلية قائمة، ويعيد أرصدة الصندوق والطرف المقابل كما كانت.'
          : 'الإلغاء يُرجع الأرصدة ويسجّل قيداً عكسياً بالمبلغ في السجل. يمكنك التراجع عنه لاحقاً من القيد نفسه.',
        type: 'warning', inputPlaceholder: 'مثال: إلغاء بناءً على طلب الزبون...', confirmLabel: undo ? 'تأكيد إعادة التفعيل' : 'تأكيد الإلغاء', cancelLabel: 'رجوع',
      });
      if (answer.choice !== 'confirm') return;
      try {
        this.notices.success(await this.cancels.cancel(r, answer.input ?? ''));
      } catch (e) {
        this.notices.error(cancelErrorText(e));
        return;
      }
      this.open.set(null);
      await this.load();
    } finally {
      this.busy = false;
    }
  }

  protected retry(): void {
    void this.load();
  }
}
