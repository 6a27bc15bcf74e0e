import { findCurrency } from '../regional/currency-table';
import { MoneyDecimals, isMoneyDecimals } from './money';

/**
 * The decimals an invoice's amounts are kept at: for a chosen invoice
 * currency, the shop's decimals for it (0, 2 or 3) else the currency's
 * default display decimals; otherwise the shop currency's decimals; else 2.
 */
export function invoiceDecimals(options: {
  invoiceCurrency?: string | null;
  currencyDecimals?: (code: string) => number | null | undefined;
  shopDecimals?: number | null;
}): MoneyDecimals {
  const code = options.invoiceCurrency?.trim().toUpperCase();
  if (code) {
    const own = options.currencyDecimals?.(code);
    if (isMoneyDecimals(own)) return own;
    const row = findCurrency(code);
    if (row) return row.display;
  }
  return isMoneyDecimals(options.shopDecimals) ? options.shopDecimals : 2;
}
