import { Injectable, inject } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { CatalogProduct, ProductUnit, isWeighedProduct } from '../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../domain/catalog/pos-catalog.service';
import { UnitPickerData, UnitPickerDialog, UnitPickerResult } from './dialogs/unit-picker-dialog';
import { unitRows } from './dialogs/unit-picker';
import { UnknownBarcodeData, UnknownBarcodeDialog, UnknownBarcodeResult } from './dialogs/unknown-barcode-dialog';
import { VariantPickerData, VariantPickerDialog, VariantPickerResult } from './dialogs/variant-picker-dialog';
import { variantSaleMode } from '../../domain/cart/variant-picker';

/** The till's questions on the way to a cart line: which units, which variants, what an unknown code is. */
@Injectable({ providedIn: 'root' })
export class TillPickers {
  private readonly dialogs = inject(KitDialogService);
  private readonly cart = inject(PosCartService);
  private readonly catalog = inject(PosCatalogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);

  /**
   * The unit picker, opened at 1 on `start` (null: the base unit; undefined:
   * every row at 0). Answers a code scanned while it was open, which the
   * caller resolves after these picks went into the cart.
   */
  async units(product: CatalogProduct, start: ProductUnit | null | undefined): Promise<string | null> {
    if (this.dialogs.openCount() > 0) return null;
    const rows = unitRows(product, (unit) => this.cart.priceFor(product, unit).price);
    const at = start === undefined ? null : start === null ? 0 : rows.findIndex((r) => r.unit !== null && String(r.unit.id) === String(start.id));
    const data: UnitPickerData = { name: String(product.product_name ?? ''), rows, start: at !== null && at >= 0 ? at : null, decimals: this.cart.activeInvoiceDecimals() };
    const r = await this.dialogs.open<UnitPickerResult, UnitPickerData>(UnitPickerDialog, data);
    if (!r) return null;
    for (const pick of r.picks) this.cart.addProductToInvoice(product, { unit: pick.unit, quantity: pick.quantity });
    return r.next ?? null;
  }

  /**
   * A variant parent: "flexible" sells the parent itself; otherwise the
   * picker chooses the children (a weighed child goes through `weigh`).
   */
  async variants(parent: CatalogProduct, weigh: (child: CatalogProduct) => Promise<void>): Promise<void> {
    const mode = variantSaleMode(parent, this.settings.settings().groupSettings.variant_sale_mode);
    if (mode === 'flexible') {
      this.cart.addProductToInvoice(parent);
      return;
    }
    if (this.dialogs.openCount() > 0) return;
    const children = this.catalog.variantChildrenOf(parent);
    const data: VariantPickerData = { parent, children, systemAllowed: mode === 'ask', decimals: this.cart.activeInvoiceDecimals() };
    const r = await this.dialogs.open<VariantPickerResult, VariantPickerData>(VariantPickerDialog, data);
    if (!r) return;
    if (r.kind === 'parent') {
      this.cart.addProductToInvoice(parent);
      return;
    }
    for (const pick of r.picks) {
      if (isWeighedProduct(pick.product)) await weigh(pick.product);
      else this.cart.addProductToInvoice(pick.product, { quantity: pick.quantity });
    }
  }

  /**
   * A variant parent's line, left for the system to choose: the cashier
   * picks the children now and they take the line's place.
   */
  async chooseVariantOf(index: number, weigh: (child: CatalogProduct) => Promise<void>): Promise<void> {
    const line = this.cart.selectedItems()[index];
    const parent = line?.product === undefined ? undefined : this.catalog.productsById().get(String(line.product));
    if (!line || !parent || this.dialogs.openCount() > 0 || !this.cart.guard.canEdit()) return;
    const data: VariantPickerData = { parent, children: this.catalog.variantChildrenOf(parent), systemAllowed: false, decimals: this.cart.activeInvoiceDecimals() };
    const r = await this.dialogs.open<VariantPickerResult, VariantPickerData>(VariantPickerDialog, data);
    if (!r || r.kind !== 'children' || !r.picks.length) return;
    // The line may have moved while the picker was open.
    const at = this.cart.selectedItems().indexOf(line);
    if (at < 0) return;
    this.cart.removeProductFromInvoice(at);
    for (const pick of r.picks) {
      if (isWeighedProduct(pick.product)) await weigh(pick.product);
      else this.cart.addProductToInvoice(pick.product, { quantity: pick.quantity });
    }
  }

  /** An unknown code: made into a product or linked to one, which then goes into the cart. */
  async unknown(code: string): Promise<void> {
    this.sounds.play('error');
    if (this.dialogs.openCount() > 0) return;
    const data: UnknownBarcodeData = { code, decimals: this.cart.activeInvoiceDecimals() };
    const r = await this.dialogs.open<UnknownBarcodeResult, UnknownBarcodeData>(UnknownBarcodeDialog, data);
    if (!r) return;
    await this.catalog.reloadProducts();
    // The catalogue's own copy when it has it (a product queued offline is not there yet).
    const product = this.catalog.productsById().get(String(r.product.id)) ?? r.product;
    this.cart.addProductToInvoice(product, { quantity: 1 });
    this.notices.success(r.created ? `تم إنشاء وإضافة "${product.product_name ?? ''}" بنجاح` : 'تم ربط الباركود بالصنف بنجاح');
  }
}
