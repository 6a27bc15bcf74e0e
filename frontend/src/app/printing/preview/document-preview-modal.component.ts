import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked, WritableSignal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogFrame } from '../../shared';
import { DocumentPrinter } from '../pdf/document-printer';
import { ReceiptPrinter } from '../receipt/receipt-printer';
import { PrintableSale, PrintableSaleItem } from '../receipt/sale-receipt';
import { InvoiceTimelineService } from '../timeline/invoice-timeline.service';
import { DocumentRef, KIND_TITLES, NO_ITEMS_TEXT, documentRef, sameRef } from './document-ref';
import { PreviewSource, previewErrorText } from './preview-source';
import { EntityLinkComponent } from './entity-link.component';
import { IN_PLACE_KINDS, PreviewEntity, PreviewLink, PreviewRecord, previewRecord, voucherForPrint } from './preview-record';

const PRINTABLE = new Set(['sale', 'sale_return', 'purchase', 'client_payment', 'supplier_payment']);

/** The reference the modal shows; switching it in place loads another document. */
export interface PreviewModalData {
  ref: WritableSignal<DocumentRef | null>;
}

/** One saved document in a modal: facts, lines, totals, and the ways on from it. */
@Component({
  selector: 'app-document-preview-modal',
  imports: [KitDialogFrame, EntityLinkComponent, RouterLink],
  template: `
    <kit-dialog-frame [title]="title()" testId="document-preview" size="large">
      <div class="preview" dir="rtl">
        @if (loading()) { <p class="preview__loading" data-testid="preview-loading">جارٍ تحميل المستند...</p> }
        @if (error(); as e) { <p class="preview__error" role="alert" data-testid="preview-error">{{ e }}</p> }
        @if (record(); as r) {
          <div class="preview__head">
            <span class="preview__ref" dir="ltr" data-testid="preview-reference">{{ r.reference }}</span>
            @if (r.cancelled) { <span class="preview__badge" data-testid="preview-cancelled">ملغى</span> }
            @if (r.date) { <span class="preview__date">{{ when(r.date) }}</span> }
          </div>
          <dl class="preview__facts">
            @for (f of r.facts; track f.label) {
              <dt>{{ f.label }}</dt>
              <dd [attr.data-testid]="'fact-' + f.label">
                @if (f.entity && inPlace(f.entity)) {
                  <button type="button" class="preview__switch" (click)="switchTo(f.entity)">{{ f.value }}</button>
                } @else if (f.entity) {
                  <app-entity-link [kind]="f.entity.kind" [id]="f.entity.id" [label]="f.value" [queryParams]="f.entity.query ?? null" (activated)="close()" />
                } @else { {{ f.value }} }
              </dd>
            }
          </dl>
          @if (r.entryLines; as entries) {
            <table class="preview__table" data-testid="preview-entry-lines">
              <thead><tr><th>الحساب</th><th>مدين</th><th>دائن</th><th>البيان</th></tr></thead>
              <tbody>
                @for (l of entries; track $index) {
                  <tr>
                    <td><app-entity-link kind="account" [id]="l.accountId" [label]="l.account" (activated)="close()" /></td>
                    <td>{{ amount(l.debit) }}</td><td>{{ amount(l.credit) }}</td><td>{{ l.description || '—' }}</td>
                  </tr>
                }
              </tbody>
            </table>
          }
          @if (r.lines; as lines) {
            @if (lines.length) {
              <table class="preview__table" data-testid="preview-lines">
                <thead><tr><th>الصنف</th><th>الكمية</th><th>السعر</th><th>الإجمالي</th></tr></thead>
                <tbody>
                  @for (l of lines; track $index) {
                    <tr>
                      <td>@if (l.productId) { <app-entity-link kind="product" [id]="l.productId" [label]="l.name" (activated)="close()" /> } @else { {{ l.name }} }</td>
                      <td>{{ l.quantity }} {{ l.unit }}</td><td>{{ amount(l.price) }}</td><td>{{ amount(l.total) }}</td>
                    </tr>
                  }
                </tbody>
              </table>
            } @else { <p class="preview__empty" data-testid="preview-no-items">{{ noItems }}</p> }
          }
          <div class="preview__totals" data-testid="preview-totals">
            @for (t of r.totals; track $index) {
              <div class="preview__total" [class.preview__total--strong]="t.strong"><span>{{ t.label }}</span><span>{{ amount(t.amount) }}</span></div>
            }
          </div>
          @if (r.note) { <p class="preview__note">ملاحظة: {{ r.note }}</p> }
          @if (r.internalNote) { <p class="preview__note preview__note--internal">🔒 ملاحظة داخلية: {{ r.internalNote }}</p> }
        }
      </div>
      <div kitDialogActions class="preview__actions">
        @if (record() && printable()) {
          <button type="button" class="k-btn k-btn--primary" data-testid="preview-print" [disabled]="printing()" (click)="print()">{{ printing() ? 'جارٍ التجهيز...' : 'طباعة' }}</button>
        }
        @if (timelineType(); as type) {
          <button type="button" class="k-btn" data-testid="preview-timeline" (click)="openTimeline(type)">السجل الزمني</button>
        }
        @for (l of links(); track l.label) {
          <a class="k-btn" [routerLink]="l.route" [queryParams]="l.query ?? null" (click)="close()" [attr.data-testid]="'preview-link-' + l.label">{{ l.label }}</a>
        }
        @if (operations(); as search) {
          <a class="k-btn" routerLink="/operations" [queryParams]="{ search }" (click)="close()" data-testid="preview-operations">عرض في سجل العمليات</a>
        }
        @if (record()?.link; as page) { <a class="k-btn" [routerLink]="page" (click)="close()" data-testid="preview-full-page">فتح الصفحة الكاملة</a> }
        <button type="button" class="k-btn preview__close" data-testid="preview-close" (click)="close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .preview__head { display: flex; gap: 10px; align-items: center; margin-bottom: 10px; }
    .preview__ref { font-family: ui-monospace, monospace; font-weight: 700; }
    .preview__badge { background: #dc2626; color: #fff; border-radius: 6px; padding: 1px 8px; font-size: 12px; }
    .preview__date { color: var(--k-muted); font-size: 13px; }
    .preview__facts { display: grid; grid-template-columns: max-content 1fr; gap: 4px 14px; margin: 0 0 12px; }
    .preview__facts dt { color: var(--k-muted); }
    .preview__facts dd { margin: 0; }
    .preview__switch { border: 0; background: none; color: var(--k-brand, #0f766e); cursor: pointer; padding: 0; font: inherit; text-decoration: underline; }
    .preview__table { width: 100%; border-collapse: collapse; margin-bottom: 10px; }
    .preview__table th, .preview__table td { text-align: start; padding: 4px 6px; border-bottom: 1px solid var(--k-border, #e2e8f0); }
    .preview__total { display: flex; justify-content: space-between; padding: 2px 0; }
    .preview__total--strong { font-weight: 700; font-size: 1.1em; }
    .preview__error { color: #b91c1c; }
    .preview__actions { display: flex; flex-wrap: wrap; gap: 8px; }
    .preview__close { margin-inline-start: auto; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DocumentPreviewModalComponent {
  private readonly data = inject<PreviewModalData>(DIALOG_DATA);
  private readonly dialog = inject(DialogRef);
  private readonly source = inject(PreviewSource);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly receipts = inject(ReceiptPrinter);
  private readonly documents = inject(DocumentPrinter);
  private readonly timeline = inject(InvoiceTimelineService);

  protected readonly noItems = NO_ITEMS_TEXT;
  protected readonly shown = signal<DocumentRef | null>(null);
  protected readonly record = signal<PreviewRecord | null>(null);
  protected readonly loading = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly printing = signal(false);
  private loadSeq = 0;

  protected readonly title = computed(() => this.record()?.kindLabel || (this.shown() ? KIND_TITLES[this.shown()!.kind] : ''));
  protected readonly printable = computed(() => !!this.shown() && PRINTABLE.has(this.shown()!.kind));
  protected readonly timelineType = computed(() => {
    const kind = this.shown()?.kind;
    if (!this.record() || (kind !== 'sale' && kind !== 'purchase')) return null;
    return this.timeline.canOpen(kind) ? kind : null;
  });
  protected readonly links = computed(() => {
    const r = this.record();
    return [r?.editLink, r?.partyLink].filter((l): l is PreviewLink => !!l && this.auth.can(l.permission));
  });
  protected readonly operations = computed(() => {
    const search = this.record()?.operationsSearch;
    return search && this.auth.can('reports.view') ? search : null;
  });

  constructor() {
    effect(() => {
      const ref = this.data.ref();
      untracked(() => this.load(ref));
    });
  }

  private async load(ref: DocumentRef | null): Promise<void> {
    if (sameRef(ref, this.shown()) && (this.record() || this.loading())) return;
    const seq = ++this.loadSeq;
    this.shown.set(ref);
    this.record.set(null);
    this.error.set(null);
    if (!ref) return;
    this.loading.set(true);
    try {
      const raw = await this.source.fetch(ref);
      if (seq === this.loadSeq) this.record.set(previewRecord(ref.kind, raw ?? {}));
    } catch (error) {
      if (seq === this.loadSeq) this.error.set(previewErrorText(error));
    } finally {
      if (seq === this.loadSeq) this.loading.set(false);
    }
  }

  protected inPlace(entity: PreviewEntity): boolean {
    return IN_PLACE_KINDS.has(entity.kind);
  }

  protected switchTo(entity: PreviewEntity): void {
    const ref = documentRef(entity.kind, entity.id);
    if (ref) this.data.ref.set(ref);
  }

  protected amount(value: unknown): string {
    return value === null || value === undefined || value === '' ? '—' : formatAmount(value, this.settings.settings().regional);
  }

  protected when(date: string): string {
    return formatDateTime(date, this.settings.settings().regional);
  }

  protected async print(): Promise<void> {
    const r = this.record();
    const kind = this.shown()?.kind;
    if (!r || !kind || this.printing()) return;
    this.printing.set(true);
    try {
      const raw = r.raw;
      if (kind === 'sale') {
        await this.receipts.printSale(raw as PrintableSale, (Array.isArray(raw['items']) ? raw['items'] : []) as PrintableSaleItem[], typeof raw['client_name'] === 'string' ? raw['client_name'] : null);
      } else if (kind === 'sale_return') await this.documents.printSaleReturn(raw);
      else if (kind === 'purchase') await this.receipts.printPurchase(raw);
      else if (kind === 'client_payment' || kind === 'supplier_payment') await this.documents.printVoucher(voucherForPrint(kind, r));
    } catch (error) {
      console.error('تعذّرت الطباعة', error);
    } finally {
      this.printing.set(false);
    }
  }

  protected openTimeline(type: 'sale' | 'purchase'): void {
    const r = this.record();
    const id = this.shown()?.id;
    if (!r || !id) return;
    if (type === 'sale') this.timeline.openSale(id, r.raw);
    else this.timeline.openPurchase(id, r.raw);
  }

  close(): void {
    this.loadSeq++;
    this.dialog.close();
  }
}
