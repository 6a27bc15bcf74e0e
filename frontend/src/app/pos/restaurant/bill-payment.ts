import { Injectable, inject } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText } from '../../core/money';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { BankDialog, BankDialogData, BankDialogResult } from '../payment/dialogs/bank-dialog';
import { CashDialog, CashDialogData, CashDialogResult } from '../payment/dialogs/cash-dialog';
import { ClearingDialog, ClearingDialogData, ClearingDialogResult } from '../payment/dialogs/clearing-dialog';
import { creditWithinLimit } from '../payment/dialogs/debt-limit-dialog';
import { MixedDialog, MixedDialogData, MixedDialogResult } from '../payment/dialogs/mixed-dialog';
import { cashLine } from '../payment/cash-lines';
import { clearingLine } from '../../domain/payment/clearing-fields';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { SurplusVoucher, mixedPayment } from '../payment/mixed-allocation';
import { PaymentLine } from '../../domain/payment/payment-line';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { splitPaidLines } from '../../domain/payment/split-lines';
import { TillClient } from '../../domain/clients/till-clients';
import { TillPaymentType, paymentMethodEnabled } from '../till/till-payment-types';
import { KitDialogService } from '../../shared';

export type BillMethod = Exclude<TillPaymentType, 'insurance'>;

export const BILL_METHODS: { method: BillMethod; label: string }[] = [
  { method: 'cash', label: 'نقداً (F12)' },
  { method: 'cash_bank_return', label: 'كاش + ارجاع بنكي' },
  { method: 'card', label: 'بطاقة' },
  { method: 'bank_transfer', label: 'تحويل بنكي' },
  { method: 'clearing', label: 'مقاصة' },
  { method: 'mixed', label: 'دفع مختلط' },
  { method: 'credit', label: 'آجل (على الحساب)' },
];

/** The till's payment shortcut actions ("pay.<method>") a bill can be settled with. */
export function billMethodOfAction(action: string): BillMethod | null {
  if (action === 'pay.cash_print') return 'cash';
  const method = action.startsWith('pay.') ? action.slice(4) : '';
  return BILL_METHODS.some((m) => m.method === method) ? (method as BillMethod) : null;
}

export interface BillPayment {
  paymentType: string;
  lines: PaymentLine[];
  /** The fund named on the bill: none for clearing and mixed payments. */
  fund: string | number | null;
  /** A mixed payment's surplus kept on the client's account. */
  vouchers: SurplusVoucher[];
}

/** The payment of a table's bill through the till's own dialogs and payment lines. */
@Injectable({ providedIn: 'root' })
export class BillPaymentDialogs {
  private readonly dialogs = inject(KitDialogService);
  private readonly payment = inject(PosPaymentService);
  private readonly clearingTargets = inject(ClearingTargetsService);
  private readonly store = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);

  /** The methods the shop's settings leave on. */
  enabled(method: BillMethod): boolean {
    const allowed = this.store.settings().allowedPaymentMethods;
    return !allowed.length || paymentMethodEnabled(method, (m) => allowed.includes(m));
  }

  /** Asks for the payment of `total`; undefined when the cashier stepped back. */
  async ask(method: BillMethod, total: Thousandths, decimals: MoneyDecimals, base: string, shiftFund: string | number | null, client: TillClient | null): Promise<BillPayment | undefined> {
    const cashFund = shiftFund ?? this.payment.fundFor('cash', base, base)?.id ?? null;
    const bankFund = this.payment.fundFor('bank', base, base)?.id ?? null;
    const text = (t: Thousandths) => moneyToText(t, decimals);
    const hasClient = client !== null;
    if (method === 'credit') {
      if (!client || !(await creditWithinLimit(this.dialogs, client, total, text))) return undefined;
      return { paymentType: 'credit', fund: cashFund, lines: [{ method: 'credit', amount: text(total), fund: null }], vouchers: [] };
    }
    if (method === 'cash' || method === 'cash_bank_return') {
      const r = await this.dialogs.open<CashDialogResult, CashDialogData>(CashDialog, {
        total, decimals, upTarget: null, bankFunds: this.payment.bankFunds(), changeByBank: method === 'cash_bank_return', tender: null,
      });
      if (!r) return undefined;
      return { paymentType: 'cash', fund: cashFund, lines: [cashLine(total, r.received, cashFund, r.bankReturn, decimals)], vouchers: [] };
    }
    if (method === 'card' || method === 'bank_transfer') {
      const r = await this.dialogs.open<BankDialogResult, BankDialogData>(BankDialog, {
        method, total, decimals, funds: this.payment.bankFunds(), fund: bankFund, hasClient,
      });
      if (!r) return undefined;
      const line: Omit<PaymentLine, 'amount'> = { method, fund: r.fund, ...(r.reference ? { reference_number: r.reference } : {}), ...(method === 'card' ? { card_type: r.cardType } : {}) };
      return { paymentType: method, fund: r.fund, lines: splitPaidLines(line, total, r.paid, decimals), vouchers: [] };
    }
    if (method === 'clearing') return this.clearing(total, decimals, hasClient);
    const r = await this.dialogs.open<MixedDialogResult, MixedDialogData>(MixedDialog, {
      total, decimals, client, foreignCurrencies: [], canReceivePayment: this.auth.can('clients.receive_payment'),
      cashFunds: this.payment.cashFunds(), bankFunds: this.payment.bankFunds(), funds: { cash: cashFund, card: bankFund, transfer: bankFund },
    });
    if (!r) return undefined;
    const funds = { ...r.funds, returnFund: bankFund, returnReference: r.returnReference };
    const { lines, vouchers } = mixedPayment(r.parts, r.allocation, funds, decimals, r.surplusToAccount && hasClient);
    return { paymentType: 'mixed', fund: null, lines: lines.length ? lines : [{ method: 'cash', amount: text(total), fund: cashFund }], vouchers };
  }

  /** Paid to a supplier of the shop: one part is a clearing bill, several a mixed one. */
  private async clearing(total: Thousandths, decimals: MoneyDecimals, hasClient: boolean): Promise<BillPayment | undefined> {
    // The kept list opens the dialog at once; a first bill waits for the server's.
    const fresh = this.clearingTargets.load();
    if (!this.clearingTargets.targets().length) await fresh;
    const s = this.store.settings();
    const r = await this.dialogs.open<ClearingDialogResult, ClearingDialogData>(ClearingDialog, {
      total, decimals, hasClient, targets: this.clearingTargets.targets(), requireAccount: s.clearingRequireSupplierAccount,
      // The bill is settled as one JSON request, which carries no picture.
      scope: s.clearingSupplierScope, allowImage: false,
    });
    if (!r || !r.value.supplier) return undefined;
    const lines = splitPaidLines(clearingLine(r.value), total, r.paid, decimals);
    return { paymentType: lines.length > 1 ? 'mixed' : 'clearing', fund: null, lines, vouchers: [] };
  }
}
