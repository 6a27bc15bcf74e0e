import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, OnDestroy, OnInit, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { formatDateTime } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame } from '../../shared';
import { DocumentPrinter } from '../pdf/document-printer';
import { LoggedProforma, ProformaPrintLog, referenceOf } from './proforma-log';

const SEARCH_DELAY_MS = 350;

/** The proformas that went out to clients, each reprintable exactly as it first printed. */
@Component({
  selector: 'app-proforma-prints-modal',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame title="الفواتير المبدئية المطبوعة" testId="proforma-prints" size="wide">
      <p class="pp__subtitle">كل ورقةٍ مبدئية خرجت للزبون برقمها — تُطبع كما خرجت أوّل مرّة</p>
      <input class="k-input" type="search" data-testid="proforma-search" placeholder="ابحث برقم الورقة (P-12) أو المرجع المؤقت أو اسم الزبون"
        [value]="search()" (input)="type($any($event.target).value)" />
      @if (waiting(); as n) { <p class="pp__waiting" data-testid="proforma-waiting">{{ n }} ورقة طُبعت بلا اتصال — تظهر هنا برقمها المؤقت حين يعود الاتصال</p> }
      @if (loading()) { <p data-testid="proforma-loading">جاري التحميل…</p> }
      @else if (failed()) { <p role="alert" data-testid="proforma-failed">تعذّرت القراءة — تحقّق من الاتصال</p> }
      @else if (!rows().length) { <p data-testid="proforma-empty">لا أوراق مبدئية مطبوعة</p> }
      <ul class="pp__rows">
        @for (r of rows(); track r.id ?? r.client_uuid) {
          <li class="pp__row" data-testid="proforma-row">
            <strong dir="ltr">{{ ref(r) }}</strong>
            <span>{{ r.client_name || 'زبون نقدي' }}</span>
            <span class="pp__muted">{{ r.event === 'shared' ? 'أُرسلت' : 'طُبعت' }} · {{ r.user_name }} · {{ when(r.printed_at) }}@if (r.draft) { · من المعلّقة {{ r.draft }} }@if (provisional(r); as p) { · طُبعت بلا اتصال بالمرجع {{ p }} }</span>
            <span>{{ r.total | money }}</span>
            <button type="button" class="k-btn k-btn--small" title="إعادة طباعة الورقة برقمها" data-testid="proforma-reprint" (click)="reprint(r)">طباعة</button>
          </li>
        }
      </ul>
    </kit-dialog-frame>
  `,
  styles: `
    .pp__subtitle, .pp__muted { color: var(--k-muted); }
    .pp__waiting { background: #fef3c7; padding: 4px 8px; border-radius: 6px; }
    .pp__rows { list-style: none; padding: 0; }
    .pp__row { display: flex; flex-wrap: wrap; gap: 4px 12px; align-items: baseline; padding: 6px 0; border-bottom: 1px solid var(--k-border, #e2e8f0); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ProformaPrintsModalComponent implements OnInit, OnDestroy {
  private readonly log = inject(ProformaPrintLog);
  private readonly documents = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);

  protected readonly search = signal('');
  protected readonly rows = signal<LoggedProforma[]>([]);
  protected readonly loading = signal(false);
  protected readonly failed = signal(false);
  protected readonly waiting = signal(0);
  private timer: ReturnType<typeof setTimeout> | null = null;
  private seq = 0;

  ngOnInit(): void {
    void this.load();
  }

  ngOnDestroy(): void {
    if (this.timer) clearTimeout(this.timer);
  }

  protected type(text: string): void {
    this.search.set(text);
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.load(), SEARCH_DELAY_MS);
  }

  private async load(): Promise<void> {
    const seq = ++this.seq;
    this.loading.set(true);
    this.failed.set(false);
    try {
      const rows = await this.log.list(this.search());
      if (seq === this.seq) this.rows.set(rows);
    } catch {
      if (seq === this.seq) this.failed.set(true);
    } finally {
      if (seq === this.seq) {
        this.loading.set(false);
        this.waiting.set(this.log.pendingCount());
      }
    }
  }

  protected ref(r: LoggedProforma): string {
    return referenceOf(r);
  }

  /** The provisional reference a record was printed with offline, when the search names it. */
  protected provisional(r: LoggedProforma): string | null {
    const q = this.search().trim().toUpperCase();
    return q && r.reference && r.provisional_reference && r.provisional_reference.startsWith(q) ? r.provisional_reference : null;
  }

  protected when(v: unknown): string {
    return formatDateTime(v, this.settings.settings().regional);
  }

  protected async reprint(r: LoggedProforma): Promise<void> {
    try {
      const record = r.id !== undefined ? await this.log.get(r.id) : r;
      const paper = this.log.paperOf(record);
      await this.documents.proforma(paper, referenceOf(record));
    } catch {
      this.notices.error('تعذّرت إعادة الطباعة', 'تحقّق من الاتصال');
    }
  }
}
