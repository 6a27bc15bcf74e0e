import { HttpErrorResponse } from '@angular/common/http';
import { ChangeDetectionStrategy, Component, DestroyRef, computed, effect, inject, signal, untracked } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { LoadSequence } from '../../shared/list/load-sequence';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { RadarBadgeStore } from './radar-badge.store';
import { RadarLearnDialog, RadarPatternsDialog, RadarSettingsDialog } from './radar-dialogs';
import { RadarOperations } from './radar-operations';
import { daysFilter, evidenceRows, minScore, relativeTime, ruleLabel, sensitivityMode, sourceRoute } from './radar-rules';
import { RadarAlert, RadarService, RadarSummary } from './radar.service';

export const RADAR_SCAN_POLL_MS = 3_000;
const PAGE_SIZE = 25;
const SELECT_ALL_MAX = 200;
const STATUS_TABS = [['open', 'مفتوحة'], ['reviewed', 'تمت مراجعتها'], ['learned', 'متعلَّمة'], ['dismissed', 'متجاهَلة'], ['all', 'الكل']] as const;
const CATEGORIES = [['', 'الكل'], ['sales', 'المبيعات والزبائن'], ['purchases', 'المشتريات والموردون'], ['cashbox', 'الصندوق والمخزون'], ['integrity', 'سلامة النظام']] as const;
const SEVERITIES = [['critical', 'عاجل'], ['warning', 'للمراجعة'], ['info', 'معلومة']] as const;
const ORDERINGS = [['-occurred_at', 'الأحدث أولاً'], ['-anomaly_score', 'الأعلى أهمية'], ['-impact_amount', 'الأعلى مبلغاً']] as const;

/** The anomaly radar: alerts with their actions, the sensitivity, the full scan, and the operations log. */
@Component({
  selector: 'app-radar',
  imports: [MoneyPipe, OfflineGate, RadarOperations],
  templateUrl: './radar.component.html',
  styleUrl: './radar.component.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarComponent {
  private readonly radar = inject(RadarService);
  protected readonly auth = inject(AuthService);
  protected readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly config = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  private readonly router = inject(Router);
  private readonly route = inject(ActivatedRoute);
  private readonly badge = inject(RadarBadgeStore);
  protected readonly chat = inject(ChatLauncherService);
  private readonly seq = new LoadSequence();
  private sensitivityTimer: ReturnType<typeof setTimeout> | null = null;
  private searchTimer: ReturnType<typeof setTimeout> | null = null;
  private pollTimer: ReturnType<typeof setTimeout> | null = null;

  protected readonly statusTabs = STATUS_TABS;
  protected readonly categories = CATEGORIES;
  protected readonly severities = SEVERITIES;
  protected readonly orderings = ORDERINGS;
  protected readonly tab = signal<'alerts' | 'operations'>(this.route.snapshot.queryParamMap.get('tab') === 'operations' ? 'operations' : 'alerts');
  protected readonly operationsVisited = signal(this.tab() === 'operations');
  protected readonly operationsStale = signal(0);
  protected readonly manage = computed(() => this.auth.can('radar.manage'));
  protected readonly sensitivity = signal<number | null>(null);
  protected readonly mode = computed(() => sensitivityMode(this.sensitivity() ?? 50));
  protected readonly summary = signal<RadarSummary | null>(null);
  protected readonly status = signal<string>('open');
  protected readonly category = signal('');
  protected readonly severity = signal('');
  protected readonly days = signal<number | null>(null);
  protected readonly search = signal('');
  protected readonly ordering = signal('-occurred_at');
  protected readonly alerts = signal<RadarAlert[]>([]);
  protected readonly count = signal(0);
  protected readonly page = signal(1);
  protected readonly loading = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly selected = signal<ReadonlySet<string>>(new Set());
  protected readonly scanState = signal<string | null>(null);
  protected readonly scanStarting = signal(false);
  protected readonly panel = signal<{ alert: RadarAlert; drill: Record<string, unknown> | null } | null>(null);
  protected readonly evidence = computed(() => {
    const p = this.panel();
    return p ? evidenceRows(p.alert, (v) => this.money(v)) : [];
  });
  private readonly serverNow = () => Date.now() + this.reach.clockOffsetMs();

  constructor() {
    let wasOnline = false;
    effect(() => {
      const online = this.reach.isOnline();
      if (online && !wasOnline) untracked(() => void this.start());
      wasOnline = online;
    });
    inject(DestroyRef).onDestroy(() => {
      for (const t of [this.sensitivityTimer, this.searchTimer, this.pollTimer]) if (t) clearTimeout(t);
      this.seq.invalidate();
    });
  }

  private async start(): Promise<void> {
    await this.reload();
    // A scan already running is followed.
    try {
      const s = await this.radar.scan();
      if (s['state'] === 'queued' || s['state'] === 'running') this.followScan(String(s['state']));
    } catch { /* no scan to follow */ }
  }

  protected minScoreNow(): number {
    return minScore(this.sensitivity() ?? 50);
  }

  private filters(): Record<string, unknown> {
    return {
      min_score: this.minScoreNow(), days: this.days(), category: this.category(), severity: this.severity(),
      status: this.status() === 'all' ? '' : this.status(), search: this.search().trim(), ordering: this.ordering(),
    };
  }

  /** Reloads counts and the first page; an answer to an older filter is dropped. */
  protected async reload(): Promise<void> {
    if (!this.reach.isOnline()) return;
    const ticket = this.seq.begin();
    this.loading.set(true);
    this.error.set(null);
    this.selected.set(new Set());
    try {
      const summary = await this.radar.summary({ min_score: this.minScoreNow(), days: this.days(), category: this.category() });
      if (!this.seq.isCurrent(ticket)) return;
      if (this.sensitivity() === null) {
        this.sensitivity.set(Number.isInteger(summary.sensitivity) ? (summary.sensitivity as number) : 50);
        if (this.minScoreNow() !== minScore(50)) return void (await this.reload());
      }
      this.summary.set(summary);
      const page = await this.radar.alerts({ ...this.filters(), page: 1, page_size: PAGE_SIZE });
      if (!this.seq.isCurrent(ticket)) return;
      this.alerts.set(page.results);
      this.count.set(page.count);
      this.page.set(1);
    } catch (e) {
      if (!this.seq.isCurrent(ticket)) return;
      this.error.set((e as HttpErrorResponse)?.status === 403 ? 'ليست لديك صلاحية عرض تنبيهات الرادار.' : 'تعذّر تحميل التنبيهات من الخادم — حاول التحديث بعد لحظات.');
    } finally {
      if (this.seq.isCurrent(ticket)) this.loading.set(false);
    }
  }

  protected async more(): Promise<void> {
    if (this.loading() || this.alerts().length >= this.count()) return;
    const ticket = this.seq.begin();
    const next = this.page() + 1;
    this.loading.set(true);
    try {
      const page = await this.radar.alerts({ ...this.filters(), page: next, page_size: PAGE_SIZE });
      if (!this.seq.isCurrent(ticket)) return;
      const have = new Set(this.alerts().map((a) => String(a.id)));
      this.alerts.update((l) => [...l, ...page.results.filter((a) => !have.has(String(a.id)))]);
      this.count.set(page.count);
      this.page.set(next);
    } catch {
      if (this.seq.isCurrent(ticket)) this.notices.error('تعذّر تحميل المزيد من التنبيهات');
    } finally {
      if (this.seq.isCurrent(ticket)) this.loading.set(false);
    }
  }

  protected setSensitivity(v: number): void {
    this.sensitivity.set(Math.min(100, Math.max(0, Math.round(v))));
    if (this.sensitivityTimer) clearTimeout(this.sensitivityTimer);
    this.sensitivityTimer = setTimeout(() => void this.reload(), 180);
  }

  protected async pinSensitivity(): Promise<void> {
    const s = this.sensitivity() ?? 50;
    try {
      await this.radar.patchConfig({ sensitivity: s });
      this.notices.success('تم تثبيت حساسية الرادار', `الحساسية الافتراضية الآن ${s}%`);
    } catch {
      this.notices.error('تعذّر تثبيت الحساسية');
    }
  }

  protected setFilter(which: 'status' | 'category' | 'ordering', v: string): void {
    this[which].set(v);
    void this.reload();
  }

  protected toggleSeverity(v: string): void {
    this.severity.set(this.severity() === v ? '' : v);
    void this.reload();
  }

  protected setDays(v: string): void {
    this.days.set(v === 'all' ? null : daysFilter(v));
    void this.reload();
  }

  protected setSearch(v: string): void {
    this.search.set(v);
    if (this.searchTimer) clearTimeout(this.searchTimer);
    this.searchTimer = setTimeout(() => void this.reload(), 250);
  }

  protected statusCount(s: string): number | null {
    const m = this.summary();
    if (!m) return null;
    return ({ open: m.open_count, reviewed: m.reviewed_count, learned: m.learned_count, dismissed: m.dismissed_count } as Record<string, number>)[s] ?? null;
  }

  protected label(a: RadarAlert): string {
    return ruleLabel(a.rule_code, a.rule_label);
  }

  protected when(a: RadarAlert): string {
    return `${formatDateTime(a.occurred_at, this.settings.regionalSettings())} · ${relativeTime(a.occurred_at, this.serverNow())}`;
  }

  private money(v: unknown): string {
    return this.config.format(v, { includeSymbol: true });
  }

  // ---- selection and actions ----

  protected toggleSelect(a: RadarAlert): void {
    if (a.status !== 'open') return;
    const next = new Set(this.selected());
    const id = String(a.id);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.selected.set(next);
  }

  protected selectAll(): void {
    const open = this.alerts().filter((a) => a.status === 'open').slice(0, SELECT_ALL_MAX).map((a) => String(a.id));
    this.selected.set(this.selected().size === open.length ? new Set() : new Set(open));
  }

  private async note(title: string): Promise<string | null> {
    const answer = await this.confirm.ask({ title, inputPlaceholder: 'ملاحظة (اختياري)', confirmLabel: 'تأكيد', type: 'info' });
    return answer.choice === 'confirm' ? answer.input.trim() : null;
  }

  protected async act(a: RadarAlert, action: 'review' | 'dismiss'): Promise<void> {
    const note = await this.note(action === 'review' ? 'تسجيل التنبيه كمراجَع' : 'تجاهل التنبيه');
    if (note === null) return;
    try {
      const updated = await this.radar.act(String(a.id), action, note);
      this.applied([{ ...a, ...updated, status: updated?.status ?? (action === 'review' ? 'reviewed' : 'dismissed') }]);
      if (action === 'review') this.notices.success('تمت المراجعة', 'سُجّل هذا التنبيه كمراجَع');
      else this.notices.success('تم التجاهل', 'نُقل التنبيه إلى قائمة المتجاهَلة');
    } catch {
      this.notices.error(action === 'review' ? 'تعذّر تسجيل المراجعة' : 'تعذّر تجاهل التنبيه');
    }
  }

  protected async bulk(action: 'review' | 'dismiss'): Promise<void> {
    const ids = [...this.selected()];
    if (!ids.length) return;
    if (ids.length === 1) {
      const one = this.alerts().find((a) => String(a.id) === ids[0]);
      if (one) await this.act(one, action);
      return;
    }
    const note = await this.note(action === 'review' ? `مراجعة ${ids.length} تنبيهات` : `تجاهل ${ids.length} تنبيهات`);
    if (note === null) return;
    try {
      const r = await this.radar.bulk(ids, action, note);
      const status = action === 'review' ? 'reviewed' : 'dismissed';
      this.applied(this.alerts().filter((a) => ids.includes(String(a.id))).map((a) => ({ ...a, status })));
      this.notices.success(`تم تحديث ${Number(r.updated_count) || ids.length} تنبيه`);
    } catch {
      this.notices.error(action === 'review' ? 'تعذّرت المراجعة الجماعية' : 'تعذّر التجاهل الجماعي');
    }
  }

  protected async reopen(a: RadarAlert): Promise<void> {
    try {
      const updated = await this.radar.act(String(a.id), 'reopen');
      this.applied([{ ...a, ...updated, status: 'open' }]);
      this.notices.success('أُعيد الفتح', 'عاد التنبيه إلى القائمة المفتوحة');
    } catch {
      this.notices.error('تعذّرت إعادة فتح التنبيه');
    }
  }

  /** Changed alerts leave a status tab they no longer match, else change in place; counts, the log and the badge follow. */
  private applied(changed: RadarAlert[]): void {
    const tab = this.status();
    const byId = new Map(changed.map((a) => [String(a.id), a]));
    let left = 0;
    this.alerts.update((l) => l.flatMap((a) => {
      const c = byId.get(String(a.id));
      if (!c) return [a];
      if (tab !== 'all' && c.status !== tab) {
        left += 1;
        return [];
      }
      return [c];
    }));
    this.count.update((n) => Math.max(0, n - left));
    this.selected.update((s) => new Set([...s].filter((id) => !byId.has(id))));
    void this.refreshCounts();
    this.operationsStale.update((n) => n + 1);
    this.badge.invalidate();
    void this.badge.refresh(true);
  }

  private async refreshCounts(): Promise<void> {
    try {
      this.summary.set(await this.radar.summary({ min_score: this.minScoreNow(), days: this.days(), category: this.category() }));
    } catch { /* counts stay */ }
  }

  protected async learn(a: RadarAlert): Promise<void> {
    if (await this.dialogs.open<boolean>(RadarLearnDialog, String(a.id))) await this.reload().then(() => this.afterChange());
  }

  protected async mute(a: RadarAlert): Promise<void> {
    const rule = this.label(a);
    const answer = await this.confirm.ask({
      title: 'كتم هذه القاعدة',
      message: `لن ينبّهك الرادار بعد الآن عن «${rule}»، وستُنقل كل تنبيهاتها المفتوحة إلى المتجاهَلة. يمكنك إلغاء الكتم من إعدادات الرادار.`,
      inputPlaceholder: 'السبب (اختياري)', confirmLabel: 'كتم', type: 'warning',
    });
    if (answer.choice !== 'confirm') return;
    try {
      const r = await this.radar.mute(String(a.id), answer.input.trim());
      const n = Number(r.updated_alerts_count) || 0;
      this.notices.success('كُتمت القاعدة', n > 0 ? `«${rule}» — وتم تجاهل ${n} تنبيه مفتوح لها` : `«${rule}»`);
      const codes = r.config?.muted_rule_codes;
      if (Array.isArray(codes)) this.summary.update((s) => (s ? { ...s, muted_rules: codes.map((code) => ({ code, label: ruleLabel(code) })) } : s));
      await this.reload();
      this.afterChange();
    } catch {
      this.notices.error('تعذّر كتم القاعدة');
    }
  }

  private afterChange(): void {
    this.operationsStale.update((n) => n + 1);
    this.badge.invalidate();
    void this.badge.refresh(true);
  }

  protected async openSettings(): Promise<void> {
    if (await this.dialogs.open<boolean>(RadarSettingsDialog, undefined, { drawer: true })) await this.reload();
  }

  protected openPatterns(): void {
    void this.dialogs.open(RadarPatternsDialog);
  }

  // ---- the full scan ----

  protected async scan(): Promise<void> {
    // A scan being asked for, queued or running: the control does nothing.
    if (this.scanStarting() || this.scanState() === 'queued' || this.scanState() === 'running') return;
    this.scanStarting.set(true);
    try {
      const r = await this.radar.startScan();
      const state = String(r['state'] ?? '');
      if (r['already_running']) this.notices.info('يوجد فحص شامل يعمل الآن', 'سنعرض نتيجته هنا حين ينتهي');
      this.onScan(r, state);
    } catch (e) {
      if ((e as HttpErrorResponse)?.status === 429) this.notices.warning('تمهل قليلاً', 'يمكن تشغيل الفحص الشامل بحد أقصى 10 مرات في الساعة');
      else this.notices.error('تعذّر بدء الفحص الشامل');
    } finally {
      this.scanStarting.set(false);
    }
  }

  private followScan(state: string): void {
    this.scanState.set(state);
    if (this.pollTimer) clearTimeout(this.pollTimer);
    this.pollTimer = setTimeout(async () => {
      this.pollTimer = null;
      try {
        const r = await this.radar.scan();
        this.onScan(r, String(r['state'] ?? ''));
      } catch {
        this.followScan(state);
      }
    }, RADAR_SCAN_POLL_MS);
  }

  private onScan(r: Record<string, unknown>, state: string): void {
    if (state === 'queued' || state === 'running') {
      this.followScan(state);
      return;
    }
    this.scanState.set(state || null);
    const result = (r['result'] ?? r) as Record<string, unknown>;
    if (state === 'done') {
      const evaluated = Number(result['evaluated_docs']) || 0;
      const created = Number(result['created_count'] ?? result['created']) || 0;
      this.notices.success('اكتمل الفحص الشامل', created > 0 ? `تم فحص ${evaluated} حركة ورصد ${created} تنبيه جديد` : `تم فحص ${evaluated} حركة — لم تظهر تنبيهات جديدة`);
      void this.reload().then(() => this.afterChange());
    } else if (state === 'failed') {
      this.notices.error('تعذّر إكمال الفحص الشامل', typeof r['error'] === 'string' && r['error'] ? r['error'] : 'حاول مرة أخرى بعد قليل');
    }
  }

  protected scanText(): string {
    const s = this.scanState();
    return s === 'queued' ? 'في الطابور — سيبدأ خلال لحظات' : s === 'running' ? 'جارٍ تحليل الحركات وبناء البصمات' : '';
  }

  // ---- investigation ----

  protected async investigate(a: RadarAlert): Promise<void> {
    this.panel.set({ alert: a, drill: null });
    try {
      const [alert, drill] = await Promise.all([this.radar.alert(String(a.id)), this.radar.drilldown(String(a.id))]);
      if (this.panel()?.alert.id === a.id) this.panel.set({ alert, drill });
    } catch {
      this.notices.error('تعذّر جلب تفاصيل المستند وسجل الحركة.');
    }
  }

  protected source(a: RadarAlert): string | null {
    return sourceRoute(a.source_route, a.source_id, (c) => this.auth.can(c));
  }

  protected openSource(a: RadarAlert): void {
    const r = this.source(a);
    if (r) void this.router.navigateByUrl(r);
  }

  protected discuss(a: RadarAlert): void {
    void this.chat.openEntityThread('radar_alert', String(a.id), { title: this.label(a) });
  }

  protected share(a: RadarAlert): void {
    void this.chat.openShareModal({ entityType: 'radar_alert', entityId: String(a.id), title: a.title || 'تنبيه رادار', subtitle: a.actual_summary || a.usual_summary, reference: a.source_ref || a.rule_code });
  }

  protected chooseTab(t: 'alerts' | 'operations'): void {
    this.tab.set(t);
    if (t === 'operations') this.operationsVisited.set(true);
    void this.router.navigate([], { queryParams: { tab: t === 'alerts' ? null : t }, queryParamsHandling: 'merge', replaceUrl: true });
  }
}
