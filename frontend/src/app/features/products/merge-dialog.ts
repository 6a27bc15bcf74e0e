import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { KitDialogFrame, KitFormField } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { ProductService } from '../../domain/products/product.service';

type Row = Record<string, unknown>;

export const MERGE_WORD = 'دمج';
const OFFLINE_TEXT = 'تعذّر الاتصال بالخادم. تحقّق من الاتصال بالإنترنت ثم أعد المحاولة.';
const REFUSED_TEXT = 'ليست لديك صلاحية دمج الأصناف.';

/** Merging duplicates into one product: choose the sources, preview, tick, type the word, merge. */
@Component({
  selector: 'app-merge-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="'دمج الأصناف في «' + data.target.product_name + '»'" testId="merge-dialog" size="wide">
      <kit-form-field label="الأصناف المكررة (تُدمج في الصنف الهدف)">
        <input class="k-input" type="search" placeholder="ابحث عن صنف" data-testid="merge-search" [value]="q()" (input)="q.set($any($event.target).value)" />
      </kit-form-field>
      <ul class="m-list">
        @for (p of candidates(); track p.id) {
          <li><label><input type="checkbox" [attr.data-testid]="'merge-source-' + p.id" [checked]="sources().has(p.id!)" (change)="toggle(p.id!)" /> {{ p.product_name }} <bdi dir="ltr">{{ p.barcode }}</bdi></label></li>
        }
      </ul>
      <label class="p-row"><input type="checkbox" data-testid="merge-barcodes" [checked]="barcodes()" (change)="barcodes.set(!barcodes())" /> نقل باركودات الأصناف المدموجة إلى الهدف</label>
      <button type="button" class="btn" data-testid="merge-preview" [disabled]="!sources().size || busy()" (click)="preview()">معاينة الأثر</button>
      @if (plan(); as p) {
        <div class="p-card" data-testid="merge-plan">
          <p data-testid="merge-counts">مبيعات: {{ count('sales') }} — مشتريات: {{ count('purchases') }} — حركات مخزون: {{ count('movements') }}</p>
          @for (b of blockers(); track b) { <p class="p-error" data-testid="merge-blocker">{{ b }}</p> }
          <label class="p-row"><input type="checkbox" data-testid="merge-confirm" [checked]="ticked()" (change)="ticked.set(!ticked())" /> فهمت أن الأصناف المدموجة ستُحذف وتنتقل حركاتها إلى الهدف</label>
          <kit-form-field [label]="'اكتب «' + word + '» للتأكيد'">
            <input class="k-input" data-testid="merge-word" [value]="typed()" (input)="typed.set($any($event.target).value)" />
          </kit-form-field>
        </div>
      }
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
        <button type="button" class="btn btn--danger" data-testid="merge-submit" [disabled]="!ready() || busy()" (click)="merge()">دمج</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.m-list { list-style: none; margin: 0; padding: 0; max-height: 220px; overflow: auto; } .m-list li { padding: 4px 0; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class MergeDialog {
  protected readonly data = inject<{ target: CatalogProduct; products: CatalogProduct[] }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly products = inject(ProductService);
  private readonly notices = inject(NoticeService);
  protected readonly word = MERGE_WORD;
  protected readonly q = signal('');
  protected readonly sources = signal<ReadonlySet<string | number>>(new Set());
  protected readonly barcodes = signal(true);
  protected readonly plan = signal<Row | null>(null);
  protected readonly ticked = signal(false);
  protected readonly typed = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly blockers = computed(() => ((this.plan()?.['blockers'] as string[]) ?? []));
  protected readonly candidates = computed(() => {
    const q = this.q().trim();
    return this.data.products.filter((p) => p.id !== this.data.target.id && p.is_variant_parent !== true && (q === '' || String(p.product_name).includes(q) || String(p.barcode ?? '') === q)).slice(0, 50);
  });
  protected readonly ready = computed(() => !!this.plan() && !this.blockers().length && this.ticked() && this.typed().trim() === MERGE_WORD);

  protected count(key: string): number {
    return Number((this.plan()?.['counts'] as Record<string, unknown> | undefined)?.[key] ?? 0);
  }

  protected toggle(id: string | number): void {
    const next = new Set(this.sources());
    if (next.has(id)) next.delete(id);
    else next.add(id);
    this.sources.set(next);
    this.plan.set(null);
  }

  private body(): Row {
    return { target_id: this.data.target.id, source_ids: [...this.sources()], transfer_barcodes: this.barcodes() };
  }

  private failure(e: unknown): string {
    if (isNetworkFailure(e)) return OFFLINE_TEXT;
    if ((e as { status?: number })?.status === 403) return REFUSED_TEXT;
    return serverMessage(e, ['target_id', 'source_ids'], 'تعذّر دمج الأصناف');
  }

  protected async preview(): Promise<void> {
    this.busy.set(true);
    this.error.set(null);
    try {
      this.plan.set(await this.products.mergePreview(this.body()));
    } catch (e) {
      this.error.set(this.failure(e));
    } finally {
      this.busy.set(false);
    }
  }

  protected async merge(): Promise<void> {
    if (this.busy() || !this.ready()) return;
    this.busy.set(true);
    try {
      await this.products.merge(this.body());
      this.notices.success(`دُمجت ${this.sources().size} من الأصناف في «${this.data.target.product_name}»`);
      this.ref.close(true);
    } catch (e) {
      this.error.set(this.failure(e));
    } finally {
      this.busy.set(false);
    }
  }
}
