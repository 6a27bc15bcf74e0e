import { Injectable, inject } from '@angular/core';
import { fromNumber, moneyToNumber, moneyToText, quantize } from '../../../core/money';
import { NoticeService } from '../../../core/notices/notice.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { KitDialogService } from '../../../shared';
import { PosCartService } from '../../cart/pos-cart.service';
import { CashMovementData, CashMovementDialog } from '../../shifts/dialogs/cash-movement-dialog';
import { ShiftService } from '../../shifts/shift.service';
import { TillCheckout } from '../till-checkout.service';
import { TillClient } from '../till-clients';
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

  async damage(): Promise<void> {
    if (this.free()) await this.dialogs.open(DamageDialog);
  }

  async employeeCredit(): Promise<void> {
    if (!this.free()) return;
    const client = await this.dialogs.open<TillClient, EmployeeCreditData>(EmployeeCreditDialog, { total: this.cart.totals().grandTotal, decimals: this.cart.activeInvoiceDecimals() });
    if (client) await this.checkout.selectClient(client);
  }
}
