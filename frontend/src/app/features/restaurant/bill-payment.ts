import { Injectable, inject } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText } from '../../core/money';
import { BankDialog, BankDialogData, BankDialogResult } from '../../pos/payment/dialogs/bank-dialog';
import { CashDialog, CashDialogData, CashDialogResult } from '../../pos/payment/dialogs/cash-dialog';
import { MixedDialog, MixedDialogData, MixedDialogResult } from '../../pos/payment/dialogs/mixed-dialog';
import { cashLine } from '../../pos/payment/cash-lines';
import { mixedPayment } from '../../pos/payment/mixed-allocation';
import { PaymentLine } from '../../pos/payment/payment-line';
import { PosPaymentService } from '../../pos/payment/pos-payment.service';
import { splitPaidLines } from '../../pos/payment/split-lines';
import { KitDialogService } from '../../shared';

export type BillMethod = 'cash' | 'cash_bank_return' | 'card' | 'bank_transfer' | 'mixed';

export const BILL_METHODS: { method: BillMethod; label: string; setting: string }[] = [
  { method: 'cash', label: 'نقداً (F12)', setting: 'cash' },
  { method: 'cash_bank_return', label: 'كاش + ارجاع بنكي', setting: 'cash' },
  { method: 'card', label: 'بطاقة', setting: 'card' },
  { method: 'bank_transfer', label: 'تحويل بنكي', setting: 'bank_transfer' },
  { method: 'mixed', label: 'دفع مختلط', setting: 'mixed' },
];

export interface BillPayment {
  paymentType: string;
  lines: PaymentLine[];
  /** The fund named on the bill: none for a mixed payment. */
  fund: string | number | null;
}

/** The payment of a table's bill through the till's own dialogs and payment lines. */
@Injectable({ providedIn: 'root' })
export class BillPaymentDialogs {
  private readonly dialogs = inject(KitDialogService);
  private readonly payment = inject(PosPaymentService);

  /** Asks for the payment of `total`; undefined when the cashier stepped back. */
  async ask(method: BillMethod, total: Thousandths, decimals: MoneyDecimals, base: string, shiftFund: string | number | null): Promise<BillPayment | undefined> {
    const cashFund = shiftFund ?? this.payment.fundFor('cash', base, base)?.id ?? null;
    const bankFund = this.payment.fundFor('bank', base, base)?.id ?? null;
    if (method === 'cash' || method === 'cash_bank_return') {
      const r = await this.dialogs.open<CashDialogResult, CashDialogData>(CashDialog, {
        total, decimals, upTarget: null, bankFunds: this.payment.bankFunds(), changeByBank: method === 'cash_bank_return', tender: null,
      });
      if (!r) return undefined;
      return { paymentType: 'cash', fund: cashFund, lines: [cashLine(total, r.received, cashFund, r.bankReturn, decimals)] };
    }
    if (method === 'card' || method === 'bank_transfer') {
      const r = await this.dialogs.open<BankDialogResult, BankDialogData>(BankDialog, {
        method, total, decimals, funds: this.payment.bankFunds(), fund: bankFund, hasClient: false,
      });
      if (!r) return undefined;
      const line: Omit<PaymentLine, 'amount'> = { method, fund: r.fund, ...(r.reference ? { reference_number: r.reference } : {}), ...(method === 'card' ? { card_type: r.cardType } : {}) };
      return { paymentType: method, fund: r.fund, lines: splitPaidLines(line, total, r.paid, decimals) };
    }
    const r = await this.dialogs.open<MixedDialogResult, MixedDialogData>(MixedDialog, { total, decimals, hasClient: false, foreignCurrencies: [], surplusToAccountAllowed: false });
    if (!r) return undefined;
    const { lines } = mixedPayment(r.parts, r.allocation, { cash: cashFund, card: bankFund, transfer: bankFund, returnFund: bankFund, returnReference: r.returnReference }, decimals, false);
    return { paymentType: 'mixed', fund: null, lines: lines.length ? lines : [{ method: 'cash', amount: moneyToText(total, decimals), fund: cashFund }] };
  }
}
