import { ChangeDetectionStrategy, Component, OnDestroy, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { PagedList } from '../../shared/list/paged-list';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { refusalText } from '../accounting/accounting-errors';
import { TrashRow, TrashService } from './trash.service';

/** Deleted products, clients, suppliers and held invoices: restore or purge for good; the retention period. */
@Component({
  selector: 'app-trash',
  imports: [FormsModule, OfflineGate],
  template: `
    <section class="p-screen" dir="rtl" data-testid="trash">
      <header class="p-head">
        <div class="p-head__text"><h1>سلة المحذوفات</h1><p>الفواتير والسندات لا تُحذف بل تُلغى؛ هنا الأصناف والزبائن والموردون والفواتير المعلّقة المحذوفة.</p></div>
        <span class="spacer"></span>
        @if (can('settings.manage')) {
          <label class="a-inline">الحذف النهائي بعد
            <select class="k-input" data-testid="trash-retention" [ngModel]="retention()" (ngModelChange)="saveRetention(+$event)">
              <option [value]="15">15 يوماً</option><option [value]="30">30 يوماً</option>
            </select>
          </label>
        }
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card p-filters">
          <input class="k-input p-search" data-testid="trash-search" placeholder="بحث" [ngModel]="search()" (ngModelChange)="typed($event)" />
          <select class="k-input" data-testid="trash-kind" [ngModel]="kind()" (ngModelChange)="kind.set($event); list.reload()">
            <option value="">كل الأنواع</option>
            @for (k of kinds(); track k.key) { <option [value]="k.key">{{ k.label }}</option> }
          </select>
        </div>
        @if (list.error()) { <div class="k-alert k-alert--error" data-testid="trash-error">{{ list.error() }} <button type="button" class="btn btn--small" (click)="list.reload()">إعادة المحاولة</button></div> }
        <div class="p-card">
          <table class="kit-plain-table" data-testid="trash-table">
            <thead><tr><th>العنصر</th><th>النوع</th><th>حُذف</th><th></th></tr></thead>
            <tbody>
              @for (r of list.rows(); track r.id) {
                <tr data-testid="trash-row">
                  <td><strong>{{ r.label }}</strong></td><td>{{ r.kind_label }}</td><td class="a-muted">{{ date(r.deleted_at) }} {{ r.deleted_by_name }}</td>
                  <td class="p-actions">
                    @if (can('trash.restore')) { <button type="button" class="btn btn--small" data-testid="trash-restore" [disabled]="busy()" (click)="restore(r)">استرجاع</button> }
                    @if (can('trash.purge')) { <button type="button" class="btn btn--small btn--danger" data-testid="trash-purge" [disabled]="busy()" (click)="purge(r)">حذف نهائي</button> }
                  </td>
                </tr>
              } @empty { @if (!list.loading()) { <tr><td colspan="4" class="a-muted">السلة فارغة.</td></tr> } }
            </tbody>
          </table>
          @if (list.hasMore()) { <button type="button" class="btn btn--small" (click)="list.more()">المزيد</button> }
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TrashComponent implements OnDestroy {
  private readonly service = inject(TrashService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  protected readonly screen: FallbackScreen<true> = new FallbackScreen<true>((): Promise<void> => this.list.reload());
  protected readonly search = signal('');
  protected readonly kind = signal('');
  protected readonly kinds = signal<{ key: string; label: string }[]>([]);
  protected readonly retention = signal(30);
  protected readonly busy = signal(false);
  private typing: ReturnType<typeof setTimeout> | null = null;
  protected readonly list: PagedList<TrashRow> = new PagedList<TrashRow>(async (page) => {
    if (!this.reach.isOnline()) throw Object.assign(new Error('offline'), { status: 0 });
    const answer = await this.service.page(page, this.kind(), this.search());
    this.screen.show({ data: true, fromCache: false, savedAt: null });
    if (answer.kinds) this.kinds.set(answer.kinds);
    this.retention.set(answer.retention_days === 15 ? 15 : 30);
    return answer;
  }, { key: (r) => String(r.id), errorText: (e): string => (this.screen.failed(e) ? '' : refusalText(e, ['detail'], 'تعذّر تحميل سلة المحذوفات.')) });

  constructor() {
    void this.list.reload();
  }

  ngOnDestroy(): void {
    this.list.stop();
    if (this.typing) clearTimeout(this.typing);
  }

  protected can(code: string): boolean {
    return this.auth.can(code);
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected typed(text: string): void {
    this.search.set(text);
    if (this.typing) clearTimeout(this.typing);
    this.typing = setTimeout(() => void this.list.reload(), 300);
  }

  private async act(r: TrashRow, what: 'restore' | 'purge'): Promise<void> {
    this.busy.set(true);
    try {
      const answer = await this.service.act(r.id, what);
      if (answer?.message) this.notices.success(answer.message);
      this.list.rows.update((rows) => rows.filter((x) => x.id !== r.id));
    } catch (e) {
      this.notices.error(refusalText(e, ['error'], what === 'restore' ? 'تعذّر الاسترجاع.' : 'تعذّر الحذف النهائي.'));
      if ((e as { status?: number }).status === 409) await this.list.reload();
    } finally {
      this.busy.set(false);
    }
  }

  protected restore(r: TrashRow): Promise<void> {
    return this.busy() ? Promise.resolve() : this.act(r, 'restore');
  }

  protected async purge(r: TrashRow): Promise<void> {
    if (this.busy()) return;
    const answer = await this.confirm.ask({ title: 'حذف نهائي', message: `سيُحذف «${r.label}» (${r.kind_label}) نهائياً ولا يمكن استرجاعه بعدها.`, confirmLabel: 'احذف نهائياً', cancelLabel: 'تراجع', type: 'error' });
    if (answer.choice === 'confirm') await this.act(r, 'purge');
  }

  protected async saveRetention(days: number): Promise<void> {
    const before = this.retention();
    this.retention.set(days);
    try {
      await this.service.saveRetention(days === 15 ? 15 : 30);
      this.notices.success(`صار الحذف النهائي بعد ${days} يوماً.`);
    } catch {
      this.retention.set(before);
      this.notices.error('تعذّر حفظ المدّة.');
    }
  }
}
