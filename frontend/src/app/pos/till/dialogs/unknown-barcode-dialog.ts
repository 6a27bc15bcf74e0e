import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, moneyToText } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { KitDialogFrame, KitFormField, KitMoneyInput } from '../../../shared';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../../domain/catalog/pos-catalog.service';
import { ProductWrites, refusalText } from '../../catalog/product-writes';

export interface UnknownBarcodeData {
  code: string;
  decimals: MoneyDecimals;
}

/** The product made or linked; the till adds it and says so. */
export interface UnknownBarcodeResult {
  product: CatalogProduct;
  created: boolean;
}

/** A code the catalogue does not know: make a product of it, or link it to one that exists. */
@Component({
  selector: 'app-pos-unknown-barcode-modal',
  imports: [KitDialogFrame, KitFormField, KitMoneyInput],
  template: `
    <kit-dialog-frame title="باركود غير معروف" testId="unknown-barcode" size="wide">
      <p>الباركود <b dir="ltr" data-testid="unknown-code">{{ data.code }}</b> غير مسجّل لأي صنف.</p>
      <div class="segmented">
        <button type="button" data-testid="unknown-create-mode" [class.is-active]="mode() === 'create'" (click)="mode.set('create')">صنف جديد</button>
        <button type="button" data-testid="unknown-link-mode" [class.is-active]="mode() === 'link'" (click)="mode.set('link')">ربط بصنف موجود</button>
      </div>
      @if (mode() === 'create') {
        <kit-form-field label="اسم الصنف" [required]="true">
          <input class="k-input" data-testid="unknown-name" [value]="name()" (input)="name.set($any($event.target).value)" />
        </kit-form-field>
        <kit-form-field label="سعر الشراء"><kit-money-input testId="unknown-purchase" [decimals]="data.decimals" [(value)]="purchase" /></kit-form-field>
        <kit-form-field label="سعر البيع" [required]="true"><kit-money-input testId="unknown-sale" [decimals]="data.decimals" [(value)]="sale" (submitted)="create()" /></kit-form-field>
      } @else {
        <kit-form-field label="ابحث عن الصنف">
          <input class="k-input" data-testid="unknown-search" [value]="query()" (input)="query.set($any($event.target).value)" />
        </kit-form-field>
        <div class="unknown__results" role="listbox">
          @for (p of results(); track p.id) {
            <button type="button" role="option" class="unknown__result" [class.is-active]="picked()?.id === p.id" [attr.aria-selected]="picked()?.id === p.id"
              data-testid="unknown-result" (click)="picked.set(p)">{{ p.product_name }} <span class="muted" dir="ltr">{{ p.barcode }}</span></button>
          }
        </div>
      }
      <div kitDialogActions>
        @if (mode() === 'create') {
          <button type="button" class="btn btn--primary" data-testid="unknown-create" [disabled]="busy() || !canCreate()" (click)="create()">إنشاء وإضافة</button>
        } @else {
          <button type="button" class="btn btn--primary" data-testid="unknown-link" [disabled]="busy() || !picked()" (click)="link()">ربط وإضافة</button>
        }
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `
    .unknown__results { display: grid; gap: 4px; max-height: 240px; overflow: auto; }
    .unknown__result { text-align: start; padding: 6px 8px; border: 1px solid var(--k-border); border-radius: 6px; background: none; cursor: pointer; }
    .unknown__result.is-active { border-color: var(--k-accent, #2563eb); background: var(--k-accent-soft, #e8f0fe); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UnknownBarcodeDialog {
  protected readonly data = inject<UnknownBarcodeData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<UnknownBarcodeResult>>(DialogRef);
  private readonly writes = inject(ProductWrites);
  private readonly catalog = inject(PosCatalogService);
  private readonly notices = inject(NoticeService);
  protected readonly mode = signal<'create' | 'link'>('create');
  protected readonly name = signal('');
  protected readonly purchase = signal<number | null>(null);
  protected readonly sale = signal<number | null>(null);
  protected readonly query = signal('');
  protected readonly picked = signal<CatalogProduct | null>(null);
  protected readonly busy = signal(false);
  protected readonly results = computed(() => (this.query().trim() ? this.catalog.search(this.query(), 8) : []));
  protected readonly canCreate = computed(() => this.name().trim() !== '' && this.sale() !== null && this.sale()! >= 0);

  private amount(t: number | null): string {
    return moneyToText(t ?? 0, this.data.decimals);
  }

  protected async create(): Promise<void> {
    if (this.busy() || !this.canCreate()) return;
    this.busy.set(true);
    const name = this.name().trim();
    try {
      const product = await this.writes.createProduct({
        product_name: name, barcode: this.data.code, purchase_price: this.amount(this.purchase()), sale_price: this.amount(this.sale()),
      });
      this.ref.close({ product, created: true });
    } catch (error) {
      this.notices.error('فشل إنشاء الصنف', refusalText(error) ?? undefined);
    } finally {
      this.busy.set(false);
    }
  }

  protected async link(): Promise<void> {
    const target = this.picked();
    if (this.busy() || !target?.id) return;
    this.busy.set(true);
    try {
      const product = await this.writes.linkBarcode(target.id, this.data.code);
      this.ref.close({ product: { ...target, ...product }, created: false });
    } catch (error) {
      this.notices.error('فشل ربط الباركود', refusalText(error) ?? undefined);
    } finally {
      this.busy.set(false);
    }
  }
}
