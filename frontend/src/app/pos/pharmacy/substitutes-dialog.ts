import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame } from '../../shared';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { Substitute } from './pharmacy-rules';
import { TillPharmacyService } from './till-pharmacy.service';

/** A medicine's substitutes: the same active ingredient, the same strength first, then what is on the shelf. */
@Component({
  selector: 'app-substitutes-dialog',
  imports: [KitDialogFrame],
  template: `
    <kit-dialog-frame [title]="'بدائل «' + data.product_name + '»'" testId="substitutes-dialog" size="large">
      @if (local()) { <p class="k-alert k-alert--warning" data-testid="substitutes-local">عرض محلي بلا اتصال — من أصناف الجهاز.</p> }
      @if (loading()) { <p class="muted">جارٍ البحث عن البدائل…</p> }
      @else if (!rows().length) { <p class="muted" data-testid="substitutes-empty">لا بدائل بالمادة الفعالة نفسها.</p> }
      @else {
        <div class="sd-wrap"><table class="kit-plain-table" data-testid="substitutes-table">
          <thead><tr><th>الصنف</th><th>الباركود</th><th>الشكل</th><th>التركيز</th><th>الشركة</th><th class="num">السعر</th><th class="num">الرصيد</th><th>الرف</th><th></th></tr></thead>
          <tbody>
            @for (r of rows(); track r.id) {
              <tr data-testid="substitute-row">
                <td data-testid="substitute-name">{{ r.product_name }}</td><td><bdi dir="ltr">{{ r.barcode }}</bdi></td><td>{{ r.dosage_form }}</td><td><bdi dir="ltr">{{ r.strength }}</bdi></td>
                <td>{{ r.manufacturer }}</td><td class="num">{{ price(r) }}</td><td class="num" data-testid="substitute-stock">{{ stock(r) }}</td><td>{{ r.shelf_location }}</td>
                <td><button type="button" class="btn btn--small btn--primary" data-testid="substitute-choose" (click)="ref.close(r)">اختيار</button></td>
              </tr>
            }
          </tbody>
        </table></div>
      }
      <div kitDialogActions><button type="button" class="btn" (click)="ref.close(undefined)">إغلاق</button></div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  styles: `.sd-wrap { overflow-x: auto; } .sd-wrap td, .sd-wrap th { white-space: nowrap; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SubstitutesDialog {
  protected readonly data = inject<CatalogProduct>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Substitute | undefined>>(DialogRef);
  protected readonly rows = signal<Substitute[]>([]);
  protected readonly local = signal(false);
  protected readonly loading = signal(true);

  constructor() {
    void inject(TillPharmacyService).substitutes(this.data).then((r) => {
      this.rows.set(r.rows);
      this.local.set(r.local);
      this.loading.set(false);
    });
  }

  protected price(r: Substitute): string {
    return (Math.round(Number(r.sale_price ?? 0) * 100) / 100).toFixed(2);
  }

  protected stock(r: Substitute): string {
    if (!r.track_stock) return '—';
    return String(Math.round(Number(r.stock_quantity ?? 0) * 1000) / 1000);
  }
}
