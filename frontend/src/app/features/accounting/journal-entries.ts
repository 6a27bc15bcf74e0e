import { ChangeDetectionStrategy, Component, OnDestroy, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { ActivatedRoute } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { PagedList } from '../../shared/list/paged-list';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { EntryFilters, JournalEntry } from '../../domain/accounting/accounting-types';
import { refusalText } from './accounting-errors';
import { ManualEntryComponent } from './manual-entry';
import { FILTER_REFERENCE_TYPES, STATUS_LABELS, canReverse, referenceLabel, referenceTypeOf, statusOf } from './reference-types';
import { KitDateInput } from '../../shared';
import { MoneyPipe } from '../../core/regional/regional-pipes';

class Offline extends Error {}

/** The journal: the server's entries a page at a time, their vouchers, exports and the reversal of manual entries. */
@Component({
  selector: 'app-journal-entries',
  imports: [MoneyPipe, KitDateInput, FormsModule, OfflineGate],
  template: `
    <section class="p-screen" dir="rtl" data-testid="journal">
      <header class="p-head">
        <div class="p-head__text"><h1>دفتر اليومية</h1><p>القيود المرحّلة من المستندات والقيود اليدوية</p></div>
        <span class="spacer"></span>
        <button type="button" class="btn" data-testid="journal-export-excel" (click)="export('xlsx')">تصدير Excel</button>
        <button type="button" class="btn" data-testid="journal-export-pdf" (click)="export('pdf')">تصدير PDF</button>
        <button type="button" class="btn btn--primary" data-testid="journal-new" (click)="newEntry()">+ قيد يدوي</button>
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        <div class="p-card p-filters">
          <input class="k-input p-search" data-testid="journal-search" placeholder="بحث برقم القيد أو البيان أو المرجع" [ngModel]="filters().search" (ngModelChange)="filter({ search: $event })" />
          <select class="k-input" data-testid="journal-status" [ngModel]="filters().status" (ngModelChange)="filter({ status: $event })">
            <option value="">كل الحالات</option>
            @for (s of statuses; track s[0]) { <option [value]="s[0]">{{ s[1] }}</option> }
          </select>
          <select class="k-input" data-testid="journal-type" [ngModel]="filters().reference_type" (ngModelChange)="filter({ reference_type: $event })">
            <option value="">كل الأنواع</option>
            @for (t of types; track t) { <option [value]="t">{{ label(t) }}</option> }
          </select>
          <label class="a-inline">من <kit-date-input testId="journal-from" [value]="filters().from" (valueChange)="filter({ from: $event })" /></label>
          <label class="a-inline">إلى <kit-date-input testId="journal-to" [value]="filters().to" (valueChange)="filter({ to: $event })" /></label>
        </div>
        @if (list.error()) {
          <div class="k-alert k-alert--error" data-testid="journal-error">{{ list.error() }} <button type="button" class="btn btn--small" (click)="list.reload()">إعادة المحاولة</button></div>
        }
        <div class="p-card">
          <table class="kit-plain-table" data-testid="journal-table">
            <thead><tr><th>رقم القيد</th><th>التاريخ</th><th>البيان</th><th>النوع</th><th>الحالة</th><th class="a-num">المدين</th><th class="a-num">الدائن</th><th></th></tr></thead>
            <tbody>
              @for (e of list.rows(); track e.id) {
                <tr data-testid="journal-row" [attr.data-entry]="e.entry_number">
                  <td><button type="button" class="btn btn--small" (click)="toggle(e)">{{ e.entry_number }}</button></td>
                  <td>{{ date(e.entry_date) }}</td>
                  <td>{{ e.description }}</td>
                  <td>{{ label(typeOf(e)) }}</td>
                  <td>{{ statusLabel(e) }}</td>
                  <td class="a-num">{{ e.total_debit | money: 'plain' }}</td>
                  <td class="a-num">{{ e.total_credit | money: 'plain' }}</td>
                  <td class="p-actions">
                    <button type="button" class="btn btn--small" data-testid="journal-voucher" (click)="voucher(e)">السند</button>
                    @if (reversible(e)) { <button type="button" class="btn btn--small btn--danger" data-testid="journal-reverse" [disabled]="busy()" (click)="reverse(e)">عكس</button> }
                  </td>
                </tr>
                @if (open() === e.id) {
                  <tr data-testid="journal-lines"><td colspan="8">
                    <table class="kit-plain-table">
                      @for (l of e.lines; track $index) {
                        <tr><td>{{ l.account_code }} — {{ l.account_name }}</td><td>{{ l.description }}</td><td class="a-num">{{ l.debit | money: 'plain' }}</td><td class="a-num">{{ l.credit | money: 'plain' }}</td></tr>
                      }
                    </table>
                  </td></tr>
                }
              } @empty {
                @if (!list.loading()) { <tr><td colspan="8" class="a-muted">لا توجد قيود مطابقة.</td></tr> }
              }
            </tbody>
          </table>
          <div class="a-inline">
            <span class="a-muted" data-testid="journal-count">{{ list.count() ?? 0 }} قيد</span>
            @if (list.hasMore()) { <button type="button" class="btn btn--small" data-testid="journal-more" [disabled]="list.loading()" (click)="list.more()">المزيد</button> }
            @if (list.loading()) { <span class="a-muted">جارٍ التحميل…</span> }
          </div>
        </div>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css', './accounting.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class JournalEntriesComponent implements OnDestroy {
  private readonly service = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly dialogs = inject(KitDialogService);
  protected readonly statuses = Object.entries(STATUS_LABELS);
  protected readonly types = FILTER_REFERENCE_TYPES;
  protected readonly filters = signal<Required<EntryFilters>>({
    search: inject(ActivatedRoute).snapshot.queryParamMap.get('search') ?? '', status: '', reference_type: '', from: '', to: '',
  });
  protected readonly open = signal<JournalEntry['id'] | null>(null);
  protected readonly busy = signal(false);
  protected readonly screen: FallbackScreen<true> = new FallbackScreen<true>((): Promise<void> => this.list.reload());
  protected readonly list: PagedList<JournalEntry> = new PagedList<JournalEntry>(async (page) => {
    if (!this.reach.isOnline()) throw new Offline();
    const answer = await this.service.entriesPage(this.filters(), page);
    this.screen.show({ data: true, fromCache: false, savedAt: null });
    return answer;
  }, {
    key: (e) => String(e.id),
    errorText: (e): string => {
      if (e instanceof Offline) return (this.screen.offline(), '');
      return this.screen.failed(e) ? '' : 'تعذر جلب دفتر القيود.';
    },
  });

  constructor() {
    void this.list.reload();
  }

  ngOnDestroy(): void {
    this.list.stop();
  }

  protected filter(p: Partial<EntryFilters>): void {
    this.filters.update((f) => ({ ...f, ...p }));
    void this.list.reload();
  }

  protected typeOf = referenceTypeOf;
  protected label = referenceLabel;
  protected reversible = canReverse;

  protected statusLabel(e: JournalEntry): string {
    const s = statusOf(e);
    return STATUS_LABELS[s] ?? s;
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected toggle(e: JournalEntry): void {
    this.open.set(this.open() === e.id ? null : e.id);
  }

  protected async export(kind: 'xlsx' | 'pdf'): Promise<void> {
    try {
      await this.service.download('accounting/entries/export/', { ...this.filters(), export: kind === 'xlsx' ? 'excel' : 'pdf' }, `دفتر_اليومية.${kind}`);
    } catch (e) {
      this.notices.error(refusalText(e, ['detail'], 'تعذر تصدير دفتر اليومية.'));
    }
  }

  protected async voucher(e: JournalEntry): Promise<void> {
    try {
      await this.service.download(`accounting/entries/${encodeURIComponent(String(e.id))}/voucher_pdf/`, {}, `سند_قيد_${e.entry_number || e.id}.pdf`);
    } catch (err) {
      this.notices.error(refusalText(err, ['detail'], 'تعذر تحميل سند القيد.'));
    }
  }

  protected async reverse(e: JournalEntry): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      const answer = await this.confirm.ask({ title: `عكس القيد ${e.entry_number}`, message: 'يُنشأ قيد عكسي بنفس المبالغ في الجهة المقابلة.', inputPlaceholder: 'سبب العكس', confirmLabel: 'إنشاء القيد العكسي', type: 'warning' });
      if (answer.choice !== 'confirm') return;
      if (!answer.input.trim()) return void this.notices.error('يرجى تدوين سبب واضح لعكس القيد.');
      await this.service.reverseEntry(e.id, answer.input.trim());
      this.notices.success('تم إنشاء القيد العكسي بنجاح.');
      await this.list.reload();
    } catch (err) {
      this.notices.error(refusalText(err, ['error', 'detail', 'reason'], 'تعذر إنشاء القيد العكسي.'));
    } finally {
      this.busy.set(false);
    }
  }

  protected async newEntry(): Promise<void> {
    const made = await this.dialogs.open<JournalEntry>(ManualEntryComponent, null, { drawer: true });
    if (made) await this.list.reload();
  }
}
