import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { TenderResult, calculateTender, fromBase, toBase } from '../../core/currencies/currency-math';
import { PaymentLine, TOLERANCE } from '../../domain/payment/payment-line';

/** A currency the cash may be handed over in, with its rate to the base currency and the drawer it goes into. */
export interface TenderChoice {
  code: string;
  /** Base units per unit of this currency ("1.000000" for the base itself). */
  rate: string;
  decimals: MoneyDecimals;
  fund: string | number | null;
}

/** The invoice the cash pays: its currency and rate, and the base currency beside it. */
export interface TenderInvoice {
  currency: string;
  rate: string;
  decimals: MoneyDecimals;
  base: string;
  baseDecimals: MoneyDecimals;
}

const text = (t: Thousandths, d: MoneyDecimals) => moneyToText(t, d);

/** The invoice total in the base currency. */
export function totalInBase(total: Thousandths, invoice: TenderInvoice): string {
  return invoice.currency === invoice.base ? text(total, invoice.baseDecimals) : toBase(text(total, invoice.decimals), invoice.rate, invoice.baseDecimals);
}

/** Whether the tender is in a currency other than the invoice's (its lines then carry the currency fields). */
export const isForeignTender = (choice: TenderChoice, invoice: TenderInvoice) => choice.code !== invoice.currency;

export function quoteTender(total: Thousandths, tendered: Thousandths, choice: TenderChoice, invoice: TenderInvoice): TenderResult {
  return calculateTender(totalInBase(total, invoice), text(tendered, choice.decimals), { code: choice.code, rate: choice.rate, decimals: choice.decimals },
    { code: invoice.base, decimals: invoice.baseDecimals });
}

/** Short of the total by more than the till's five cents (in the base currency). */
export function tenderShort(quote: TenderResult): boolean {
  return toThousandthsOr(quote.remainingBase) > TOLERANCE;
}

/** The total in the tender's currency, rounded so that it covers the total. */
export function exactTender(total: Thousandths, choice: TenderChoice, invoice: TenderInvoice): Thousandths {
  if (!isForeignTender(choice, invoice)) return total;
  const base = totalInBase(total, invoice);
  let amount = toThousandthsOr(choice.code === invoice.base ? base : fromBase(base, choice.rate, choice.decimals));
  const step = 10 ** (3 - choice.decimals);
  if (toThousandthsOr(quoteTender(total, amount, choice, invoice).remainingBase) > 0) amount += step;
  return amount;
}

/** Base → invoice currency, at the invoice decimals. */
function toInvoice(base: string, invoice: TenderInvoice): Thousandths {
  return toThousandthsOr(invoice.currency === invoice.base ? base : fromBase(base, invoice.rate, invoice.decimals));
}

/**
 * The cash line of a tender in another currency: the amount in the invoice
 * currency with the tender's own amount, rate and base amount; the change
 * goes back in cash, in the base currency from `changeFund`, or in the
 * tender's currency from the tender's drawer.
 */
export function foreignCashLine(total: Thousandths, tendered: Thousandths, choice: TenderChoice, invoice: TenderInvoice,
  change: { fund: string | number | null; inTender: boolean }): PaymentLine {
  const q = quoteTender(total, tendered, choice, invoice);
  const line: PaymentLine = {
    method: 'cash', amount: text(total, invoice.decimals), fund: choice.fund,
    payment_currency: choice.code, foreign_amount: text(tendered, choice.decimals), exchange_rate: q.exchangeRate, base_amount: q.tenderBaseEquivalent,
  };
  // A few cents over from rounding the exact amount are no change to hand back.
  if (toThousandthsOr(q.changeInBase) <= TOLERANCE) return line;
  const amount = Math.max(total, toInvoice(q.tenderBaseEquivalent, invoice));
  return {
    ...line, amount: text(amount, invoice.decimals), return_amount: text(amount - total, invoice.decimals), return_method: 'cash',
    return_fund: change.inTender ? choice.fund : change.fund,
    return_currency: change.inTender ? choice.code : invoice.base,
    foreign_return_amount: change.inTender ? q.changeInTenderCurrency : q.changeInBase,
  };
}
