import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDate, formatDateTime, wallClock } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame } from '../../shared';
import { TimelineRequest } from './invoice-timeline.service';
import {
  FILTERS, FilterKey, TimelineEvent, TimelineRecord, durationText, eventReference, hasDiff, initiallyExpanded, isCompact,
  localPurchaseTimeline, localSaleTimeline, offeredFilters, shownDevice, summaryChips,
} from './timeline-record';
import { TimelineSource, statusOf, timelineErrorText } from './timeline-source';

export const OFFLINE_BANNER = 'وضع عدم الاتصال — يُعرض ملخّص محلّي مختصر، وتظهر التفاصيل الكاملة مع الفروقات عند عودة الاتصال.';

/** The life of one sale or purchase invoice: versions, events and their differences. */
@Component({
  selector: 'app-invoice-timeline-modal',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="title()" testId="invoice-timeline" size="large">
      <p class="tl__subtitle" data-testid="timeline-subtitle">{{ subtitle() }}</p>
      @if (loading()) { <div class="tl__bars" data-testid="timeline-loading"><span></span><span></span><span></span></div> }
      @if (error(); as e) {
        <p class="tl__error" role="alert" data-testid="timeline-error">{{ e }}</p>
        <button type="button" class="k-btn" data-testid="timeline-retry" (click)="load(activeId())">إعادة المحاولة</button>
      }
      @if (record(); as r) {
        @if (r.offline_fallback) { <p class="tl__banner" data-testid="timeline-offline">{{ offlineBanner }}</p> }
        @if (r.is_viewing_older_version) {
          <p class="tl__banner" data-testid="timeline-older">أنت تعرض النسخة {{ r.summary['current_version'] }} من أصل {{ r.summary['total_versions'] }} ({{ r.current_serial }})
            <button type="button" class="k-btn k-btn--small" data-testid="timeline-latest" (click)="showVersion(r.latest_active_id)">عرض أحدث نسخة</button></p>
        }
        <div class="tl__summary">
          <span class="tl__status" [attr.data-status]="r.summary['status']" data-testid="timeline-status">{{ statusText(r) }}</span>
          @if (r.versions.length > 1) {
            @for (v of r.versions; track v.id) {
              <button type="button" class="tl__pill" [class.tl__pill--on]="v.id === r.current_id" [attr.data-testid]="'timeline-version-' + v.version" (click)="showVersion(v.id)">النسخة {{ v.version }}{{ v.is_cancelled ? ' (ملغاة)' : '' }}</button>
            }
          }
          <p>فُتحت في {{ when(r.summary['opened_at']) || '—' }} · مدة التجهيز: <span data-testid="timeline-duration">{{ r.summary['duration_to_approve_seconds'] === null || r.summary['duration_to_approve_seconds'] === undefined ? '— غير مسجّلة —' : duration(r.summary['duration_to_approve_seconds']) }}</span></p>
          <p>اعتُمدت في {{ when(r.summary['approved_at']) || '—' }}@if (ownDate(r); as d) { · {{ d }} }</p>
          @if (r.document_type === 'purchase') {
            <p>دفعات المورد: {{ r.summary['payments_count'] ?? 0 }} دفعة سداد</p>
          } @else {
            <p>الطباعة والمبدئية: {{ r.summary['print_count'] ?? 0 }} طباعة نهائية@if (num(r.summary['proforma_prints_count'])) { · {{ r.summary['proforma_prints_count'] }} ورقة مبدئية }</p>
          }
          <p>التعديلات والمرتجعات: {{ r.summary['post_approval_edits_count'] ?? 0 }} تعديل بعد الاعتماد · @if (num(r.summary['draft_revisions_count'])) { {{ r.summary['draft_revisions_count'] }} نسخة مسودة · }{{ r.summary['returns_count'] ?? 0 }} مرتجع</p>
          @if (!r.permissions.can_view_pre_approval && r.summary['came_from_draft']) {
            <p class="tl__muted">تفاصيل ما قبل الاعتماد (تعديلات المعلّقة والورقة المبدئية) مقصورة على الإدارة حسب سياسة المحل.</p>
          }
        </div>
        <div class="tl__filters" role="tablist">
          @for (f of filters(); track f.key) {
            <button type="button" role="tab" class="tl__filter" [class.tl__filter--on]="filter() === f.key" [attr.data-testid]="'timeline-filter-' + f.key" (click)="filter.set(f.key)">{{ f.label }} ({{ f.count }})</button>
          }
          @if (diffCount() > 1) {
            <button type="button" class="k-btn k-btn--small" data-testid="timeline-expand-all" (click)="expandAll(true)">توسيع كل التغييرات</button>
            <button type="button" class="k-btn k-btn--small" data-testid="timeline-collapse-all" (click)="expandAll(false)">طي كل التغييرات</button>
          }
        </div>
        @if (!shown().length) { <p class="tl__muted" data-testid="timeline-empty">لا توجد أحداث ضمن التصفية المختارة.</p> }
        @for (section of sections(); track section.title) {
          <h3 class="tl__section">{{ section.title }}</h3>
          <ol class="tl__events">
            @for (e of section.events; track e.id) {
              <li class="tl__event tl__event--{{ e.tone }}" [class.tl__event--compact]="compact(e)" [attr.data-testid]="'timeline-event-' + e.event">
                <strong class="tl__label">{{ e.label }}</strong>
                @if (e.version_label) { <span class="tl__tag">{{ e.version_label }}</span> }
                @if (!compact(e)) {
                  @if (e.printed_before_edit) { <span class="tl__badge">طُبعت قبل التعديل</span> }
                  @if (e.printed_before_cancel) { <span class="tl__badge">طُبعت قبل الإلغاء</span> }
                  @if (e.payload_compacted) { <span class="tl__badge">لقطة مضغوطة — الملخّص محفوظ</span> }
                  @if (e.event.startsWith('proforma_') && e.matches_approved !== null && e.matches_approved !== undefined) {
                    <span class="tl__badge">{{ e.matches_approved ? 'تطابق المعتمدة' : 'تغيّرت قبل الاعتماد' }}</span>
                  }
                }
                <span class="tl__time">{{ when(e.timestamp) }}</span>
                <span class="tl__who">{{ e.user_name }}@if (reference(e); as ref) { · <span dir="ltr">{{ ref }}</span> }@if (device(e); as d) { · {{ d }} }</span>
                @if (!compact(e)) {
                  @if (e.amount) {
                    <span class="tl__amount">@if (e.amount_before && e.amount_before !== e.amount) { {{ e.amount_before | money }} ← }{{ e.amount | money }}</span>
                  }
                  @if (e.amount_delta) { <span class="tl__delta" [attr.data-sign]="sign(e.amount_delta)">{{ e.amount_delta }}</span> }
                  @if (!hasDiff(e) && e.summary) {
                    @if (chips(e.summary); as list) {
                      <span class="tl__chips">@for (c of list; track $index) { <span class="tl__chip tl__chip--{{ c.kind }}">{{ c.text }}</span> }</span>
                    } @else { <p class="tl__summary-text">{{ e.summary }}</p> }
                  }
                  @if (e.reason) { <p>السبب: {{ e.reason }}</p> } @else if (e.note) { <p>ملاحظة: {{ e.note }}</p> }
                  @if (hasDiff(e)) {
                    <div class="tl__diff" [attr.data-testid]="'timeline-diff-' + e.id">
                      <span class="tl__counts">{{ diffCounts(e) }}</span>
                      <button type="button" class="k-btn k-btn--small" (click)="toggle(e.id)">{{ expanded().has(e.id) ? 'إخفاء التفاصيل' : 'عرض التفاصيل' }}</button>
                      @if (expanded().has(e.id)) {
                        <ul class="tl__details">
                          @for (line of diffLines(e); track $index) { <li>{{ line }}</li> }
                        </ul>
                      }
                    </div>
                  }
                }
              </li>
            }
          </ol>
        }
      }
      <div kitDialogActions><button type="button" class="k-btn" data-testid="timeline-close" (click)="ref.close()">إغلاق</button></div>
    </kit-dialog-frame>
  `,
  styles: `
    .tl__subtitle, .tl__muted { color: var(--k-muted); margin: 0 0 8px; }
    .tl__bars span { display: block; height: 12px; margin: 6px 0; border-radius: 6px; background: var(--k-border, #e2e8f0); }
    .tl__error { color: #b91c1c; }
    .tl__banner { background: #fef3c7; padding: 6px 10px; border-radius: 8px; }
    .tl__summary p { margin: 4px 0; }
    .tl__status { font-weight: 700; margin-inline-end: 8px; }
    .tl__pill, .tl__filter { border: 1px solid var(--k-border, #e2e8f0); background: none; border-radius: 999px; padding: 2px 10px; margin: 2px; cursor: pointer; }
    .tl__pill--on, .tl__filter--on { background: var(--k-primary-soft, #ccfbf1); font-weight: 700; }
    .tl__events { list-style: none; padding: 0; margin: 0; }
    .tl__event { border-inline-start: 3px solid var(--k-border, #e2e8f0); padding: 6px 10px; margin: 6px 0; display: flex; flex-wrap: wrap; gap: 4px 10px; align-items: baseline; }
    .tl__event--brand { border-color: #0f766e; } .tl__event--info { border-color: #1d4ed8; } .tl__event--warning { border-color: #a16207; } .tl__event--danger { border-color: #dc2626; }
    .tl__event--brand .tl__label { color: #0f766e; } .tl__event--danger .tl__label { color: #dc2626; } .tl__event--warning .tl__label { color: #a16207; } .tl__event--info .tl__label { color: #1d4ed8; }
    .tl__time, .tl__who, .tl__tag { color: var(--k-muted); font-size: 13px; }
    .tl__badge { background: #f1f5f9; border-radius: 6px; padding: 0 6px; font-size: 12px; }
    .tl__delta[data-sign='-'] { color: #dc2626; } .tl__delta[data-sign='+'] { color: #16a34a; }
    .tl__chip { border-radius: 6px; padding: 0 6px; margin-inline-end: 4px; font-size: 12px; background: #f1f5f9; }
    .tl__chip--added { background: #dcfce7; } .tl__chip--removed { background: #fee2e2; } .tl__chip--changed { background: #fef3c7; }
    .tl__diff, .tl__summary-text, .tl__chips { flex-basis: 100%; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class InvoiceTimelineModalComponent {
  protected readonly request = inject<TimelineRequest>(DIALOG_DATA);
  protected readonly ref = inject(DialogRef);
  private readonly source = inject(TimelineSource);
  private readonly settings = inject(StoreSettingsService);

  protected readonly offlineBanner = OFFLINE_BANNER;
  protected readonly hasDiff = hasDiff;
  protected readonly activeId = signal(this.request.id);
  protected readonly record = signal<TimelineRecord | null>(null);
  protected readonly loading = signal(false);
  protected readonly error = signal<string | null>(null);
  readonly filter = signal<FilterKey>('all');
  protected readonly expanded = signal<Set<string>>(new Set());

  private readonly fallback = this.request.documentType === 'purchase' ? this.request.fallbackPurchase : this.request.fallbackSale;

  protected readonly title = computed(() => {
    const r = this.record();
    const f = this.fallback ?? {};
    const text = (k: string) => (typeof f[k] === 'string' ? (f[k] as string) : '');
    if (this.request.documentType === 'purchase') {
      const serial = r?.current_serial || text('serial') || text('invoice_serial');
      return 'السجل الزمني لفاتورة الشراء' + (serial ? ' ' + serial : '');
    }
    const serial = r?.current_serial || text('serial') || text('local_receipt_number');
    return 'السجل الزمني للفاتورة' + (serial ? ' ' + serial : '');
  });

  protected readonly subtitle = computed(() => {
    const r = this.record();
    if (!r) return 'تتبّع كامل من لحظة الفتح حتى الاعتماد وما بعده';
    const total = Number(r.summary['total_versions']) || r.versions.length;
    return total > 1 ? `النسخة ${r.summary['current_version']} من ${total} · ${r.events.length} حدث` : `${r.events.length} حدث مسجّل`;
  });

  protected readonly filters = computed(() => offeredFilters(this.record()?.events ?? []));
  protected readonly shown = computed(() => {
    const match = FILTERS.find((f) => f.key === this.filter())?.matches ?? (() => true);
    return (this.record()?.events ?? []).filter(match);
  });
  protected readonly sections = computed(() => [
    { title: 'مرحلة ما قبل الاعتماد', events: this.shown().filter((e) => e.phase === 'pre_approval') },
    { title: 'الاعتماد وما بعده', events: this.shown().filter((e) => e.phase !== 'pre_approval') },
  ].filter((s) => s.events.length));
  protected readonly diffCount = computed(() => this.shown().filter(hasDiff).length);

  constructor() {
    void this.load(this.request.id);
  }

  async load(id: string): Promise<void> {
    this.activeId.set(id);
    this.filter.set('all');
    this.record.set(null);
    this.error.set(null);
    this.loading.set(true);
    const type = this.request.documentType;
    try {
      const plan = await this.source.plan(id, id === this.request.id ? this.fallback : null);
      if (this.activeId() !== id) return;
      if ('missing' in plan) return this.error.set(timelineErrorText(404));
      if ('local' in plan) return this.show(this.local(plan.local));
      try {
        const answer = await this.source.fetch(type, plan.server);
        if (this.activeId() === id) this.show(answer);
      } catch (error) {
        if (this.activeId() !== id) return;
        const status = statusOf(error);
        if (status === 0 && plan.fallback) this.show(this.local(plan.fallback));
        else this.error.set(timelineErrorText(status));
      }
    } finally {
      if (this.activeId() === id) this.loading.set(false);
    }
  }

  private local(copy: Record<string, unknown>): TimelineRecord {
    return this.request.documentType === 'purchase' ? localPurchaseTimeline(copy) : localSaleTimeline(copy, (a) => formatAmount(a, this.settings.settings().regional));
  }

  private show(record: TimelineRecord): void {
    this.record.set(record);
    this.expanded.set(initiallyExpanded(record.events ?? []));
  }

  protected showVersion(id: string): void {
    if (!id || id === this.record()?.current_id) return;
    void this.load(id);
  }

  protected toggle(id: string): void {
    const next = new Set(this.expanded());
    if (!next.delete(id)) next.add(id);
    this.expanded.set(next);
  }

  protected expandAll(open: boolean): void {
    this.expanded.set(open ? new Set(this.shown().filter(hasDiff).map((e) => e.id)) : new Set());
  }

  protected compact(e: TimelineEvent): boolean {
    return isCompact(e);
  }

  protected chips(summary: string) {
    return summaryChips(summary);
  }

  protected device(e: TimelineEvent): string | null {
    return shownDevice(e.device);
  }

  protected reference(e: TimelineEvent): string | null {
    return eventReference(e, this.record()?.current_serial ?? '');
  }

  protected num(v: unknown): number {
    return Number(v) || 0;
  }

  protected sign(delta: string): string {
    const n = Number(delta);
    return n < 0 ? '-' : n > 0 ? '+' : '0';
  }

  protected when(v: unknown): string {
    return typeof v === 'string' && v ? formatDateTime(v, this.settings.settings().regional) : '';
  }

  protected duration(v: unknown): string {
    return durationText(v);
  }

  protected statusText(r: TimelineRecord): string {
    const status = r.summary['status'];
    let text = status === 'cancelled' ? 'ملغاة' : status === 'returned' ? 'بها مرتجع' : 'نشطة';
    const draft = r.summary['draft_number'];
    if (r.summary['came_from_draft'] && draft) text += ` من ${r.summary['draft_kind'] === 'held' ? 'معلّقة' : 'مؤقتة'} #${draft}`;
    return text;
  }

  /** The invoice's own date when it differs from the approval: by day in the shop's zone for purchases and dates without time, else to the minute. */
  protected ownDate(r: TimelineRecord): string | null {
    const regional = this.settings.settings().regional;
    const approved = r.summary['approved_at'];
    const own = r.summary[r.document_type === 'purchase' ? 'purchase_date' : 'sale_date'];
    if (typeof own !== 'string' || !own || typeof approved !== 'string' || !approved) return null;
    const zone = regional.timezone;
    const dayOnly = r.document_type === 'purchase' || /^\d{4}-\d{2}-\d{2}$/.test(own);
    const key = (v: string) => {
      if (/^\d{4}-\d{2}-\d{2}$/.test(v)) return v;
      const c = wallClock(Date.parse(v), zone);
      return `${c.year}-${c.month}-${c.day}` + (dayOnly ? '' : ` ${c.hour}:${c.minute}`);
    };
    if (key(own) === key(approved)) return null;
    return r.document_type === 'purchase' ? 'تاريخ الفاتورة: ' + formatDate(own, regional) : 'تاريخ البيع: ' + formatDateTime(own, regional);
  }

  protected diffCounts(e: TimelineEvent): string {
    const d = e.diff ?? {};
    const items = d.item_changes ?? {};
    return [
      items.added?.length ? `+${items.added.length} مضاف` : '',
      items.removed?.length ? `−${items.removed.length} محذوف` : '',
      items.modified?.length ? `✎ ${items.modified.length} معدّل` : '',
      d.header_changes?.length ? `${d.header_changes.length} في البيانات` : '',
      d.payment_changes?.length ? 'تعديل الدفع' : '',
    ].filter(Boolean).join(' · ');
  }

  protected diffLines(e: TimelineEvent): string[] {
    const d = e.diff ?? {};
    const items = d.item_changes ?? {};
    const t = (v: unknown) => (v === null || v === undefined ? '' : String(v));
    const item = (sign: string, i: Record<string, unknown>) =>
      `${sign} ${t(i['product_name'])} ${t(i['quantity'])} ${t(i['unit_name'])}`.trim() + (i['price'] ? ` × ${t(i['price'])}` : '') + ` = ${t(i['total_price'])}`;
    const out: string[] = [];
    if (d.header_changes?.length) out.push('تغييرات الفاتورة', ...d.header_changes.map((c) => `${c.label}: ${t(c.before)} ← ${t(c.after)}`));
    if (items.added?.length) out.push(`أصناف مضافة (+${items.added.length})`, ...items.added.map((i) => item('+', i)));
    if (items.removed?.length) out.push(`أصناف محذوفة (−${items.removed.length})`, ...items.removed.map((i) => item('−', i)));
    if (items.modified?.length) {
      out.push(`أصناف معدّلة (${items.modified.length})`);
      for (const m of items.modified) {
        const changes = (m.changes ?? []).filter((c) => (m.changes ?? []).length <= 1 || c.field !== 'total_price');
        out.push(`${t(m['product_name'])} (${t(m['unit_name'])}) ${t(m['before_total'])} ← ${t(m['after_total'])}`, ...changes.map((c) => `${c.label}: ${t(c.before)} ← ${t(c.after)}`));
      }
    }
    if (d.payment_changes?.length) out.push('تغييرات الدفع', ...d.payment_changes.map((p) => `قبل: ${t(p.before)} · بعد: ${t(p.after)}`));
    return out;
  }
}
