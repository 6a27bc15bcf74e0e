import { Injectable, inject } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToNumber, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { PosCartService } from '../../domain/cart/pos-cart.service';
import { StaffAccountService } from '../client-panel/staff-account.service';
import { staffExceedsMessage, staffRoom } from '../client-panel/staff-accounts';
import { CustomerDisplayService } from '../customer-display/customer-display.service';
import { SaleExtras, TillCheckout } from '../till/till-checkout.service';
import { TillPaymentType } from '../till/till-payment-types';
import { cashLine } from './cash-lines';
import { ClearingValue, clearingLine, clearingName } from '../../domain/payment/clearing-fields';
import { ClearingTargetsService } from '../../domain/payment/clearing-targets.service';
import { BankDialog, BankDialogData, BankDialogResult } from './dialogs/bank-dialog';
import { CashDialog, CashDialogData, CashDialogResult, CashTender } from './dialogs/cash-dialog';
import { ClearingDialog, ClearingDialogData, ClearingDialogResult } from './dialogs/clearing-dialog';
import { creditWithinLimit } from './dialogs/debt-limit-dialog';
import { InsuranceDialog, InsuranceDialogData, InsuranceDialogResult } from './dialogs/insurance-dialog';
import { MixedDialog, MixedDialogData, MixedDialogResult } from './dialogs/mixed-dialog';
import { mixedPayment } from './mixed-allocation';
import { PaymentLine } from '../../domain/payment/payment-line';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { TillClientChoice } from '../client-panel/till-client-choice';
import { paymentMethodEnabled } from '../till/till-payment-types';
import { splitPaidLines } from '../../domain/payment/split-lines';
import { foreignCashLine } from './tender';

/** The names the sale confirmation gives the clearing parts, by supplier id. */
function namesOf(values: readonly ClearingValue[]): Record<string, string> {
  const names: Record<string, string> = {};
  for (const v of values) {
    const name = clearingName(v);
    if (v.supplier && name) names[String(v.supplier.id)] = name;
  }
  return names;
}

/**
 * The payment dialogs both tills open: cash (with its foreign tenders and
 * bank return), card and transfer, mixed, clearing with a supplier and the
 * insurance split, each turned into the sale's payment lines; credit asks
 * about the client's debt limit and a staff member's salary first.
 */
@Injectable({ providedIn: 'root' })
export class TillPaymentDialogs {
  private readonly cart = inject(PosCartService);
  private readonly payments = inject(PosPaymentService);
  private readonly checkout = inject(TillCheckout);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirm = inject(ConfirmService);
  private readonly currencies = inject(CurrenciesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly display = inject(CustomerDisplayService);
  private readonly staff = inject(StaffAccountService);
  private readonly clearingTargets = inject(ClearingTargetsService);
  private readonly clientChoice = inject(TillClientChoice);

  private money(t: Thousandths): string {
    return moneyToText(t, this.cart.activeInvoiceDecimals());
  }

  private base(): string {
    return this.currencies.baseCurrencyCode();
  }

  private invoiceCurrency(): string {
    return this.cart.invoiceCurrencyCode() || this.base();
  }

  /** A credit sale past the client's debt limit goes on only when the cashier confirms it. */
  async debtLimitAllows(total: Thousandths): Promise<boolean> {
    const client = this.checkout.selectedClient();
    return !!client && creditWithinLimit(this.dialogs, client, total, (t) => this.money(t));
  }

  /** Credit on a staff member's account past what is left of the salary goes on only when the cashier keeps it on the account. */
  private async salaryAllows(total: Thousandths): Promise<boolean> {
    const client = this.checkout.selectedClient();
    const account = client ? this.staff.ofClient(client.id) : null;
    if (!client || !account) return true;
    const room = staffRoom(account, total, client.balance);
    if (!room.exceeds) return true;
    const answer = await this.confirm.ask({
      title: 'يتجاوز راتب الموظف', message: staffExceedsMessage(account.name, room, (t) => this.money(t)),
      confirmLabel: 'احفظها على حسابه', cancelLabel: 'رجوع', type: 'warning',
    });
    return answer.choice === 'confirm';
  }

  /** The payment lines of a sale paid by the given button, after its dialog (a transfer may start on a chosen account); null when the cashier stopped. */
  async linesFor(type: TillPaymentType, options: { fund?: string | number } = {}): Promise<{ lines: PaymentLine[]; extras?: SaleExtras } | null> {
    const paid = await this.dialogLinesFor(type, options.fund);
    return Array.isArray(paid) ? { lines: paid } : paid;
  }

  private async dialogLinesFor(type: TillPaymentType, chosenFund?: string | number): Promise<PaymentLine[] | { lines: PaymentLine[]; extras: SaleExtras } | null> {
    const total = this.cart.totals().grandTotal;
    const d = this.cart.activeInvoiceDecimals();
    const text = (t: Thousandths) => moneyToText(t, d);
    const cur = this.invoiceCurrency();
    const cashFund = this.payments.fundFor('cash', cur, this.base())?.id ?? null;
    const bankFund = chosenFund ?? this.payments.fundFor('bank', cur, this.base())?.id ?? null;
    const hasClient = this.checkout.selectedClient() !== null;
    if (type === 'credit') return (await this.debtLimitAllows(total)) && (await this.salaryAllows(total)) ? [{ method: 'credit', amount: text(total), fund: null }] : null;
    if (type === 'cash' || type === 'cash_bank_return') {
      const t = this.cart.totals();
      const tender = this.tenderChoices();
      const r = await this.dialogs.open<CashDialogResult, CashDialogData>(CashDialog, {
        total, decimals: d, upTarget: t.roundingTargets && this.cart.roundingDirection() !== 'up' ? t.roundingTargets.up : null,
        bankFunds: this.payments.bankFunds(), changeByBank: type === 'cash_bank_return', tender,
      });
      if (!r) return null;
      if (r.tender) {
        const line = foreignCashLine(total, r.received, r.tender, tender!.invoice, { fund: this.payments.fundFor('cash', this.base(), this.base())?.id ?? null, inTender: r.changeInTender });
        const received = toThousandthsOr(line.amount);
        this.display.noteTendered(moneyToNumber(received));
        return { lines: [line], extras: { received, change: toThousandthsOr(line.return_amount ?? '0') } };
      }
      this.display.noteTendered(moneyToNumber(r.received));
      if (r.keepChange) {
        this.cart.roundingDirection.set('up');
        return [{ method: 'cash', amount: text(this.cart.totals().grandTotal), fund: cashFund }];
      }
      return { lines: [cashLine(total, r.received, cashFund, r.bankReturn, d)], extras: { received: r.received, change: r.change } };
    }
    if (type === 'clearing') return this.clearingLines(total, hasClient);
    if (type === 'insurance') {
      const r = await this.dialogs.open<InsuranceDialogResult, InsuranceDialogData>(InsuranceDialog, {
        total, decimals: d, cashFunds: this.payments.cashFunds(), bankFunds: this.payments.bankFunds(),
      });
      return r ? { lines: r.payments, extras: { insurance: { client: r.client, claim: r.claim, patientName: r.patientName } } } : null;
    }
    if (type === 'card' || type === 'bank_transfer') {
      const r = await this.dialogs.open<BankDialogResult, BankDialogData>(BankDialog, {
        method: type, total, decimals: d, funds: this.payments.bankFunds(), fund: bankFund, hasClient,
        ...(type === 'bank_transfer' && this.payments.transferReference() ? { reference: this.payments.transferReference() } : {}),
      });
      if (!r) return null;
      const line: Omit<PaymentLine, 'amount'> = { method: type, fund: r.fund, ...(r.reference ? { reference_number: r.reference } : {}), ...(type === 'card' ? { card_type: r.cardType } : {}) };
      return splitPaidLines(line, total, r.paid, d);
    }
    const foreign = this.currencies.activeSecondaryCurrencies()
      .map((c) => ({ code: c.currency_code, rate: this.rateToInvoice(c.currency_code) }))
      .filter((c): c is { code: string; rate: string } => c.rate !== null && c.code !== cur);
    const s = this.settings.settings();
    const clearing = paymentMethodEnabled('clearing', (m) => this.settings.isPaymentMethodAllowed(m))
      ? { targets: this.clearingTargets.targets(), requireAccount: s.clearingRequireSupplierAccount, scope: s.clearingSupplierScope }
      : null;
    if (clearing) void this.clearingTargets.load();
    const r = await this.dialogs.open<MixedDialogResult, MixedDialogData>(MixedDialog, {
      total, decimals: d, client: this.checkout.selectedClient(), chooseClient: true, canCreateClient: this.auth.can('clients.create'),
      foreignCurrencies: foreign, canReceivePayment: this.auth.can('clients.receive_payment'), clearing,
      cashFunds: this.payments.cashFunds(), bankFunds: this.payments.bankFunds(), funds: { cash: cashFund, card: bankFund, transfer: bankFund },
    });
    if (!r) return null;
    // A client chosen in the dialog becomes the sale's, as if chosen on the panel.
    if (String(r.client?.id ?? '') !== String(this.checkout.selectedClient()?.id ?? '') && !this.clientChoice.select(r.client)) return null;
    // A foreign tender goes into a drawer of its own currency where there is one.
    const parts = { ...r.parts, foreign: r.parts.foreign.map((f) => ({ ...f, fund: this.payments.fundFor('cash', f.currency, this.base())?.id ?? null })) };
    const funds = { ...r.funds, returnFund: bankFund, returnReference: r.returnReference };
    const { lines, vouchers } = mixedPayment(parts, r.allocation, funds, d, r.surplusToAccount);
    return { lines, extras: { vouchers, clearingNames: namesOf(r.parts.clearing.map((c) => c.value)) } };
  }

  /** Paid to a supplier of the shop: the clearing dialog, its lines and its receipt picture. */
  private async clearingLines(total: Thousandths, hasClient: boolean): Promise<{ lines: PaymentLine[]; extras: SaleExtras } | null> {
    void this.clearingTargets.load();
    const s = this.settings.settings();
    const r = await this.dialogs.open<ClearingDialogResult, ClearingDialogData>(ClearingDialog, {
      total, decimals: this.cart.activeInvoiceDecimals(), hasClient, targets: this.clearingTargets.targets(), requireAccount: s.clearingRequireSupplierAccount,
      scope: s.clearingSupplierScope, allowImage: s.mediaPermissions.allow_receipt_images,
    });
    if (!r || !r.value.supplier) return null;
    return {
      lines: splitPaidLines(clearingLine(r.value), total, r.paid, this.cart.activeInvoiceDecimals()),
      extras: { receiptImage: r.image, clearingNames: namesOf([r.value]) },
    };
  }

  /**
   * The currencies cash may come in (the base, the active secondary ones and
   * the invoice's), each with its rate to the base and the first cash drawer
   * in it; null when the invoice is in the base and the shop keeps no other.
   */
  private tenderChoices(): CashTender | null {
    const base = this.base();
    const cur = this.invoiceCurrency();
    const secondary = this.currencies.isMultiCurrencyEnabled() ? this.currencies.activeSecondaryCurrencies().map((c) => c.currency_code) : [];
    if (cur === base && !secondary.length) return null;
    const invoiceRate = this.cart.invoiceExchangeRate();
    const funds = this.payments.funds();
    const choices: CashTender['choices'] = [];
    for (const code of [...new Set([base, ...secondary, cur])]) {
      const rate = code === base ? '1.000000' : code === cur ? invoiceRate : this.currencies.rateFor(code);
      if (!rate) continue;
      const fund = this.payments.fundFor('cash', code, base);
      const name = this.currencies.currencies().find((c) => c.currency_code === code)?.currency_meta?.name_ar;
      choices.push({
        code, rate, decimals: this.currencies.decimalsFor(code) as MoneyDecimals, fund: fund?.id ?? null,
        label: name ? `${name} (${code})` : code, fundName: funds.find((f) => f.id === fund?.id)?.name ?? '',
      });
    }
    return {
      invoice: { currency: cur, rate: cur === base ? '1.000000' : invoiceRate, decimals: this.cart.activeInvoiceDecimals(), base, baseDecimals: this.settings.shopDecimals() },
      choices,
    };
  }

  /** Invoice-currency units per unit of a foreign currency. */
  private rateToInvoice(code: string): string | null {
    // A thousand units keep the rate's digits through the invoice currency's rounding.
    const c = this.currencies.convertBetween(1000, code, this.invoiceCurrency());
    return c ? String(Number(c.convertedAmount) / 1000) : null;
  }
}
