import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { moneyToText, toThousandthsOr } from '../../../core/money';
import { ConfirmService } from '../../../core/notices/confirm.service';
import { NoticeService } from '../../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../../core/session/api-paths';
import { ReachabilityService } from '../../../core/session/reachability.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { KitDialogService, readMoneyEntry } from '../../../shared';
import { PosCartService } from '../../../domain/cart/pos-cart.service';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../../domain/catalog/pos-catalog.service';
import { errorBody } from '../../../core/session/http-errors';
import { ProductMenuAction, readMenuQuantity } from './product-menu-rules';
import { TillCountData, TillQuickCountDialog } from './quick-count-dialog';
import { ShiftService } from '../../../domain/shifts/shift.service';

const PRICE_MATCH = 5; // thousandths: a cart price within half a cent is the old price

function fieldMessage(error: unknown, field: string): string | null {
  const v = errorBody(error)[field];
  const first = Array.isArray(v) ? v[0] : v;
  return typeof first === 'string' && first ? first : null;
}

/** What the product menu's entries do; the unit picker is the till's own (passed in). */
@Injectable({ providedIn: 'root' })
export class TillProductActions {
  private readonly http = inject(HttpClient);
  private readonly cart = inject(PosCartService);
  private readonly catalog = inject(PosCatalogService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly shifts = inject(ShiftService);
  private busy = false;

  async run(action: ProductMenuAction, p: CatalogProduct, openUnits: (p: CatalogProduct) => void): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      await this.runOnce(action, p, openUnits);
    } finally {
      this.busy = false;
    }
  }

  private name(p: CatalogProduct): string {
    return String(p.product_name ?? '');
  }

  private unit(p: CatalogProduct): string {
    return String(p['unit'] ?? '') || 'حبة';
  }

  private async runOnce(action: ProductMenuAction, p: CatalogProduct, openUnits: (p: CatalogProduct) => void): Promise<void> {
    switch (action) {
      case 'add-quantity': {
        const a = await this.confirm.ask({
          title: `إضافة «${this.name(p)}»`, message: `الكمية بالـ${this.unit(p)}`, inputValue: '1', inputPlaceholder: '1', inputMode: 'decimal', confirmLabel: 'إضافة', cancelLabel: 'إلغاء',
        });
        const quantity = a.choice === 'confirm' ? readMenuQuantity(a.input) : null;
        if (quantity !== null) this.cart.addProductToInvoice(p, { quantity });
        return;
      }
      case 'add-unit':
        return openUnits(p);
      case 'count':
        return this.count(p);
      case 'change-price':
        return this.changePrice(p);
      case 'edit':
        globalThis.open(`/products/${encodeURIComponent(String(p.id))}/edit`, '_blank', 'noopener');
        return;
      case 'visibility':
        return this.flipVisibility(p);
      case 'favorite':
        await this.catalog.toggleFavorite(p);
        return;
      case 'copy-barcode':
        try {
          await navigator.clipboard.writeText(String(p.barcode ?? ''));
          this.notices.success('نُسخ الباركود');
        } catch {
          this.notices.error('تعذّر نسخ الباركود');
        }
    }
  }

  /** The quick count, online only; a recorded count re-reads the catalogue's stock. */
  private async count(p: CatalogProduct): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('تعذّرت قراءة الأصناف — الجرد يحتاج اتصالاً بالخادم.');
    const shift = this.shifts.currentShift();
    const data: TillCountData = { product: p, warehouse: shift?.warehouse !== undefined && shift?.warehouse !== null ? String(shift.warehouse) : null };
    if (await this.dialogs.open<boolean>(TillQuickCountDialog, data)) void this.catalog.loadCatalog();
  }

  private patch(p: CatalogProduct, fields: Record<string, unknown>): Promise<CatalogProduct> {
    return firstValueFrom(this.http.patch<CatalogProduct>(apiUrl(API_PREFIX, `products/${encodeURIComponent(String(p.id))}/`), fields));
  }

  /** The catalogue entry merged with the server's reply. */
  private merge(p: CatalogProduct, reply: CatalogProduct, fields: Record<string, unknown>): void {
    this.catalog.setProducts(this.catalog.products().map((x) => (String(x.id) === String(p.id) ? { ...x, ...fields, ...reply } : x)));
  }

  private async changePrice(p: CatalogProduct): Promise<void> {
    if (!this.reach.isOnline()) return void this.notices.error('تغيير السعر يحتاج اتصالاً بالخادم');
    // At the shop's decimals: a dinar price keeps its third digit.
    const d = this.settings.shopDecimals();
    const old = toThousandthsOr(p.sale_price ?? 0, 0);
    const a = await this.confirm.ask({
      title: `سعر بيع «${this.name(p)}»`, message: `السعر الحالي ${moneyToText(old, d)} لكل ${this.unit(p)}.`, inputValue: moneyToText(old, d), inputPlaceholder: moneyToText(old, d),
      inputMode: 'decimal', confirmLabel: 'حفظ السعر', cancelLabel: 'إلغاء',
    });
    if (a.choice !== 'confirm') return;
    const entry = readMoneyEntry(a.input, d);
    if (!entry || !entry.ok || entry.value === old) return;
    const next = entry.value;
    const text = moneyToText(next, d);
    let reply: CatalogProduct;
    try {
      reply = await this.patch(p, { sale_price: text });
    } catch (e) {
      return void this.notices.error(fieldMessage(e, 'sale_price') ?? 'تعذّر تغيير السعر');
    }
    this.merge(p, reply, { sale_price: text });
    this.notices.success(`سعر «${this.name(p)}» صار ${text}`);
    const stale = this.cart.selectedItems().some((l) => String(l.product) === String(p.id) && !l.product_unit && Math.abs(Math.round(l.price * 1000) - old) <= PRICE_MATCH);
    if (!stale) return;
    const answer = await this.confirm.ask({
      title: 'تحديث السلّة؟', message: `في السلّة «${this.name(p)}» بالسعر القديم ${moneyToText(old, d)}. تحديثه إلى ${text}؟`, confirmLabel: 'تحديث السلّة', cancelLabel: 'إبقاؤه',
    });
    if (answer.choice !== 'confirm') return;
    this.cart.selectedItems().forEach((l, i) => {
      if (String(l.product) === String(p.id) && !l.product_unit && Math.abs(Math.round(l.price * 1000) - old) <= PRICE_MATCH) this.cart.updateItemPrice(i, next / 1000);
    });
  }

  private async flipVisibility(p: CatalogProduct): Promise<void> {
    const show = p.is_pos_visible === false;
    try {
      const reply = await this.patch(p, { is_pos_visible: show });
      this.merge(p, reply, { is_pos_visible: show });
      this.notices.success(show ? `«${this.name(p)}» ظاهرٌ في نقطة البيع` : `أُخفي «${this.name(p)}» — يبقى في البحث والباركود`);
    } catch {
      this.notices.error(show ? 'تعذّر إظهار الصنف' : 'تعذّر إخفاء الصنف');
    }
  }
}
