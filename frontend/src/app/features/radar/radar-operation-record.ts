import { ChangeDetectionStrategy, Component, effect, inject, input, signal, untracked } from '@angular/core';
import { formatAmount } from '../../core/regional/amount-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LoadSequence } from '../../shared/list/load-sequence';
import { NO_ITEMS_TEXT, documentRef } from '../../printing/preview/document-ref';
import { PreviewSource, previewErrorText } from '../../printing/preview/preview-source';
import { PreviewRecord, previewRecord } from '../../printing/preview/preview-record';

/** The operations panel's own view of a sale (its facts, lines and totals) or a return (its lines and totals), read from the server. */
@Component({
  selector: 'app-radar-operation-record',
  template: `
    @if (error(); as e) {
      <p class="k-alert k-alert--danger" data-testid="ops-record-error">{{ e }}</p>
    } @else if (record(); as r) {
      @if (kind() === 'sale') {
        <dl class="pairs" data-testid="ops-record-facts">
          @for (f of r.facts; track f.label) { <dt>{{ f.label }}</dt><dd>{{ f.value }}</dd> }
        </dl>
      }
      @if (r.lines?.length) {
        <table class="k-table lines" data-testid="ops-record-lines">
          <thead><tr><th>الصنف</th><th>الكمية</th><th>السعر</th><th>الإجمالي</th></tr></thead>
          <tbody>
            @for (l of r.lines; track $index) {
              <tr><td>{{ l.name }}</td><td>{{ l.quantity }} {{ l.unit }}</td><td>{{ amount(l.price) }}</td><td>{{ amount(l.total) }}</td></tr>
            }
          </tbody>
        </table>
      } @else { <p class="muted" data-testid="ops-record-empty">{{ noItems }}</p> }
      <dl class="pairs" data-testid="ops-record-totals">
        @for (t of r.totals; track $index) { <dt [class.strong]="t.strong">{{ t.label }}</dt><dd [class.strong]="t.strong">{{ amount(t.amount) }}</dd> }
      </dl>
    } @else { <p class="muted">جارٍ تحميل المستند…</p> }
  `,
  styles: `
    .lines { font-size: 13px; }
    .pairs { display: grid; grid-template-columns: auto 1fr; gap: 2px 12px; margin: 0; }
    .pairs dd { margin: 0; }
    .strong { font-weight: 700; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class RadarOperationRecord {
  readonly kind = input.required<'sale' | 'sale_return'>();
  readonly id = input.required<string>();
  private readonly source = inject(PreviewSource);
  private readonly settings = inject(StoreSettingsService);
  private readonly seq = new LoadSequence();
  protected readonly noItems = NO_ITEMS_TEXT;
  protected readonly record = signal<PreviewRecord | null>(null);
  protected readonly error = signal<string | null>(null);

  constructor() {
    effect(() => {
      const kind = this.kind();
      const id = this.id();
      untracked(() => void this.load(kind, id));
    });
  }

  private async load(kind: 'sale' | 'sale_return', id: string): Promise<void> {
    const ticket = this.seq.begin();
    this.record.set(null);
    this.error.set(null);
    const ref = documentRef(kind, id);
    if (!ref) return;
    try {
      const doc = await this.source.fetch(ref);
      // Another row opened meanwhile: its answer, not this one, fills the panel.
      if (this.seq.isCurrent(ticket)) this.record.set(previewRecord(kind, doc));
    } catch (e) {
      if (this.seq.isCurrent(ticket)) this.error.set(previewErrorText(e));
    }
  }

  protected amount(value: unknown): string {
    return value === null || value === undefined || value === '' ? '—' : formatAmount(value, this.settings.settings().regional);
  }
}
