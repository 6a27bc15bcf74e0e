import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute } from '@angular/router';
import { ZERO, add, decimal, sub, toText } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { KitDialogFrame, KitDialogService, KitFormField, OfflineGate, ReloadWhenBack, isNetworkFailure } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FundsData } from './funds-data';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;

export const AUTO_FEED_ACTIONS = [
  { key: 'reverse', title: 'تراجع عنها', effect: 'تُلغى التغذية بقيدٍ عكسي ويعود الصندوق لرصيده الحقيقي ولو كان سالباً، ويبقى المستند الذي سبّبها.' },
  { key: 'partner', title: 'دفعها المالك أو شريك', effect: 'تصير التغذية إضافة رأس مال باسم الشريك المختار، ولا يتغيّر رصيد الصندوق.' },
  { key: 'fund', title: 'جاءت من صندوقٍ آخر', effect: 'تصير التغذية تحويلاً من الصندوق المختار فينقص رصيده، ولا يتغيّر هذا الصندوق.' },
  { key: 'confirm', title: 'المال كان في الصندوق', effect: 'تبقى التغذية إيداعاً مؤكَّداً بالمصدر المكتوب، ولا يتحرّك أي رصيد.' },
] as const;

/** The text after settling: one, several, or several with failures (the first one's reason). */
export function settleText(resolved: number, failed: { error: string }[]): string {
  if (failed.length) return `سُوّيت ${resolved} وتعذّرت ${failed.length}: ${failed[0].error}`;
  return resolved === 1 ? 'تمت التسوية' : `سُوّيت ${resolved} تغذيات`;
}

interface SettleData { feeds: Row[]; funds: FundRow[]; partners: Row[] }

/** The settling of selected feeds with one of the four actions. */
@Component({
  selector: 'app-settle-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="تسوية التغذية التلقائية" testId="settle-dialog" size="wide">
      <div class="p-chips">@for (a of actions; track a.key) { <button type="button" class="p-chip" [attr.data-testid]="'settle-' + a.key" [attr.aria-pressed]="action() === a.key" (click)="action.set(a.key)">{{ a.title }}</button> }</div>
      <p class="p-note">{{ effect() }}</p>
      @if (action() === 'reverse') {
        @for (f of fed(); track f.id) { <p data-testid="settle-after">رصيد «{{ f.name }}»: {{ f.now }} ← {{ f.after }}</p> }
        <label class="p-row"><input type="checkbox" [checked]="allowNegative()" (change)="allowNegative.set($any($event.target).checked)" /> اسمح لهذا الصندوق بالرصيد السالب</label>
      }
      @if (action() === 'partner') {
        <kit-form-field label="الشريك" [required]="true"><select class="k-input" data-testid="settle-partner-select" (change)="partner.set($any($event.target).value)">
          <option value="">—</option>@for (p of data.partners; track p['id']) { <option [value]="p['id']">{{ p['name'] }}</option> }</select></kit-form-field>
      }
      @if (action() === 'fund') {
        <kit-form-field label="الصندوق المصدر" [required]="true"><select class="k-input" data-testid="settle-source" (change)="source.set($any($event.target).value)">
          <option value="">—</option>@for (f of sources(); track f.id) { <option [value]="f.id">{{ f.fund_name }} ({{ f.balance }})</option> }</select></kit-form-field>
      }
      <kit-form-field label="ملاحظة" [required]="action() === 'confirm'"><input class="k-input" data-testid="settle-note" [value]="note()" (input)="note.set($any($event.target).value)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="settle-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="settle-save" [disabled]="busy() || !ready()" (click)="save()">تسوية</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SettleDialog {
  protected readonly ref = inject(DialogRef);
  protected readonly data = inject<SettleData>(DIALOG_DATA);
  private readonly api = inject(FundsData);
  protected readonly actions = AUTO_FEED_ACTIONS;
  protected readonly action = signal<string>('reverse');
  protected readonly allowNegative = signal(true);
  protected readonly partner = signal('');
  protected readonly source = signal('');
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly effect = computed(() => AUTO_FEED_ACTIONS.find((a) => a.key === this.action())?.effect ?? '');
  private readonly fedIds = computed(() => new Set(this.data.feeds.map((f) => String(f['fund']))));
  protected readonly sources = computed(() => this.data.funds.filter((f) => f.is_active && !this.fedIds().has(f.id)));
  protected readonly fed = computed(() => [...this.fedIds()].map((id) => {
    const f = this.data.funds.find((x) => x.id === id);
    const total = this.data.feeds.filter((d) => String(d['fund']) === id).reduce((s, d) => add(s, decimal(String(d['amount'] ?? '0'))), ZERO);
    return { id, name: f?.fund_name ?? '', now: f?.balance ?? '0.00', after: toText(sub(decimal(f?.balance ?? '0'), total), 2) };
  }));
  protected readonly ready = computed(() => (this.action() === 'partner' ? !!this.partner() : this.action() === 'fund' ? !!this.source() : this.action() === 'confirm' ? !!this.note().trim() : true));

  async save(): Promise<void> {
    if (this.busy() || !this.ready()) return;
    this.busy.set(true);
    const body: Row = { action: this.action(), note: this.note().trim(),
      ...(this.action() === 'reverse' ? { allow_negative: this.allowNegative() } : {}),
      ...(this.action() === 'partner' ? { partner: this.partner() } : {}), ...(this.action() === 'fund' ? { source_fund: this.source() } : {}) };
    try {
      if (this.data.feeds.length === 1) {
        await this.api.resolve(String(this.data.feeds[0]['id']), body);
        this.ref.close({ resolved: 1, failed: [] });
      } else {
        const r = await this.api.resolveBulk(this.data.feeds.map((f) => String(f['id'])), body);
        this.ref.close({ resolved: r.resolved.length, failed: r.failed });
      }
    } catch (e) {
      const b = errorBody(e);
      const first = Object.keys(b).map((k) => fieldText(b, k)).find(Boolean);
      this.error.set(fieldText(b, 'error') ?? fieldText(b, 'detail') ?? first ?? 'تعذّرت التسوية. حاول مرة أخرى.');
    } finally {
      this.busy.set(false);
    }
  }
}

/** The automatic feeds waiting to be settled or settled, by fund, a page of 100 at a time (online only). */
@Component({
  selector: 'app-auto-feeds',
  imports: [MoneyPipe, OfflineGate],
  template: `
    @if (gate()) { <app-offline-gate (retry)="back.retry()" /> } @else {
      <div class="p-row">
        <div class="p-seg" role="group">
          <button type="button" data-testid="feeds-pending" [attr.aria-pressed]="review() === 'pending'" (click)="setReview('pending')">بانتظار التسوية</button>
          <button type="button" data-testid="feeds-resolved" [attr.aria-pressed]="review() === 'resolved'" (click)="setReview('resolved')">سُوّيت</button>
        </div>
        <span class="spacer"></span>
        @if (canSettle() && review() === 'pending') { <button type="button" class="btn btn--primary" data-testid="feeds-settle" [disabled]="!selected().size" (click)="settle(selectedRows())">تسوية المحدَّد</button> }
      </div>
      <div class="p-card"><table class="kit-plain-table" data-testid="feeds-table">
        <thead><tr><th></th><th>الصندوق</th><th>المصدر</th><th class="num">المبلغ</th><th>التسوية</th><th></th></tr></thead>
        <tbody>
          @for (d of rows(); track d['id']) {
            <tr [attr.data-testid]="'feed-' + d['id']">
              <td>@if (review() === 'pending' && canSettle()) { <input type="checkbox" [checked]="selected().has(str(d['id']))" (change)="toggle(str(d['id']), $any($event.target).checked)" /> }</td>
              <td>{{ d['fund_name'] }}</td><td>{{ d['source_description'] || d['notes'] }}</td><td class="num">{{ d['amount'] | money }}</td>
              <td>{{ d['resolution_display'] ?? '' }}</td>
              <td>@if (review() === 'pending' && canSettle()) { <button type="button" class="btn btn--small" data-testid="feed-settle" (click)="settle([d])">تسوية</button> }</td>
            </tr>
          } @empty { <tr><td colspan="6" class="p-note">لا توجد تغذيات.</td></tr> }
        </tbody>
      </table></div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class AutoFeedsComponent {
  private readonly data = inject(FundsData);
  private readonly service = inject(FundService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly auth = inject(AuthService);
  private readonly query = toSignal(inject(ActivatedRoute).queryParamMap, { requireSync: true });
  protected readonly back = new ReloadWhenBack(() => this.load());
  protected readonly review = signal<'pending' | 'resolved'>('pending');
  protected readonly rows = signal<Row[]>([]);
  protected readonly selected = signal<Set<string>>(new Set());
  protected readonly gate = signal(false);
  protected readonly str = (v: unknown) => String(v);
  protected readonly selectedRows = computed(() => this.rows().filter((r) => this.selected().has(String(r['id']))));

  constructor() {
    void this.load();
  }

  protected canSettle(): boolean {
    this.auth.currentUser();
    return this.auth.can('funds.cancel');
  }

  async load(): Promise<void> {
    try {
      const page = await this.data.feeds(this.review(), this.query().get('fund'), 1);
      this.rows.set(page.results ?? []);
      this.gate.set(false);
      this.back.note(false);
    } catch (e) {
      if (isNetworkFailure(e)) { this.gate.set(true); this.back.note(true); } else this.notices.error('تعذّر تحميل التغذيات التلقائية');
    }
  }

  protected setReview(r: 'pending' | 'resolved'): void {
    this.review.set(r);
    this.selected.set(new Set());
    void this.load();
  }

  protected toggle(id: string, on: boolean): void {
    this.selected.update((s) => { const n = new Set(s); if (on) n.add(id); else n.delete(id); return n; });
  }

  protected async settle(feeds: Row[]): Promise<void> {
    const [funds, partners] = await Promise.all([this.service.getFunds(true).catch(() => []), this.data.partners().catch(() => [])]);
    const r = await this.dialogs.open<{ resolved: number; failed: { id: unknown; error: string }[] }>(SettleDialog, { feeds, funds, partners });
    if (!r) return;
    if (r.failed.length) this.notices.warning(settleText(r.resolved, r.failed));
    else this.notices.success(settleText(r.resolved, r.failed));
    this.selected.set(new Set(r.failed.map((f) => String(f.id))));
    void this.data.loadFeedSummary();
    await this.load();
  }
}
