import { Injectable, inject } from '@angular/core';
import { Router } from '@angular/router';
import { fromNumber, moneyToNumber, moneyToText, quantize } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { AuthService } from '../../../core/session/auth.service';
import { CatalogProduct } from '../../../domain/catalog/catalog-product';
import { PosCatalogService } from '../../../domain/catalog/pos-catalog.service';
import { KitDialogService } from '../../../shared';
import { PosCartService } from '../../../domain/cart/pos-cart.service';
import { CashMovementData, CashMovementDialog } from '../../shifts/dialogs/cash-movement-dialog';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { TillCheckout } from '../till-checkout.service';
import { TillClient } from '../../../domain/clients/till-clients';
import { CalculatorDialog, CalculatorResult } from './calculator-dialog';
import { DamageDialog } from './damage-dialog';
import { EmployeeCreditData, EmployeeCreditDialog } from './employee-credit-dialog';
import { LastSalesDialog } from './last-sales-dialog';

export const CALCULATOR_LINE_NAME = 'متفرقات سريعة (حاسبة)';

/** The till's tools that open a dialog of their own. */
@Injectable({ providedIn: 'root' })
export class TillToolActions {
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly cart = inject(PosCartService);
  private readonly shifts = inject(ShiftService);
  private readonly settings = inject(StoreSettingsService);
  private readonly checkout = inject(TillCheckout);
  private readonly catalog = inject(PosCatalogService);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  /** What a click on a catalogue card does on the open till (set by the till while it is shown). */
  private cardClick: ((product: CatalogProduct) => unknown) | null = null;

  setCardClick(handler: ((product: CatalogProduct) => unknown) | null): void {
    this.cardClick = handler;
  }

  private free(): boolean {
    return this.dialogs.openCount() === 0 && !this.checkout.busy();
  }

  lastSales(): Promise<unknown> {
    return this.dialogs.open(LastSalesDialog);
  }

  async drawerMovement(): Promise<void> {
    const shift = this.shifts.currentShift();
    if (!shift || shift.status !== 'open') return void this.notices.error('لا توجد وردية مفتوحة لتسجيل الحركة');
    const amount = await this.dialogs.open<string, CashMovementData>(CashMovementDialog, { shift, decimals: this.settings.shopDecimals(), fromTill: true });
    if (amount) this.notices.success(`تم تسجيل حركة الدرج (${amount}) بنجاح`);
  }

  /** The calculator's result as a miscellaneous line, or as the discount (never above the subtotal). */
  async calculator(): Promise<void> {
    if (!this.free()) return;
    const r = await this.dialogs.open<CalculatorResult>(CalculatorDialog);
    if (!r) return;
    const d = this.cart.activeInvoiceDecimals();
    if (r.use === 'line') {
      const price = moneyToNumber(quantize(fromNumber(r.value), d));
      if (this.cart.addFreeLine(CALCULATOR_LINE_NAME, price)) this.notices.success(`تمت إضافة صنف متفرقات بقيمة ${moneyToText(fromNumber(price), d)} للسلة`);
      return;
    }
    if (!this.cart.guard.canEdit()) return;
    const discount = Math.min(quantize(fromNumber(r.value), d), this.cart.totals().subtotal);
    this.cart.saleDiscount.set(moneyToNumber(discount));
    this.notices.success(`تم تطبيق خصم بقيمة ${moneyToText(discount, d)}`);
  }

  /** The scale: the first product of the catalogue, as if its card were clicked (a weighed one asks for its weight). */
  scale(): void {
    const first = this.catalog.products()[0];
    if (first && this.free()) void this.cardClick?.(first);
  }

  /** Switching the cashier is picking the seller at the foot of the cart. */
  switchCashier(): void {
    document.getElementById('posSellerSelect')?.focus();
    this.notices.info('انقر على اسم البائع في أسفل السلة للتبديل');
  }

  /** Back to the back office: the dashboard, else the operations log. */
  backHome(): Promise<boolean> {
    return this.router.navigate([this.auth.can('dashboard.view') ? '/dashboard' : '/operations']);
  }

  async damage(): Promise<void> {
    if (this.free()) await this.dialogs.open(DamageDialog);
  }

  async employeeCredit(): Promise<void> {
    if (!this.free()) return;
    const client = await this.dialogs.open<TillClient, EmployeeCreditData>(EmployeeCreditDialog, { total: this.cart.totals().grandTotal, decimals: this.cart.activeInvoiceDecimals() });
    if (client) await this.checkout.selectClient(client);
  }
}
