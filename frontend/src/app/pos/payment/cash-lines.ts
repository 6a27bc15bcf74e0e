import { MoneyDecimals, Thousandths, moneyToText, quantize } from '../../core/money';
import { PaymentLine } from '../../domain/payment/payment-line';

/** The change of a cash sale given back by bank or wallet instead of from the drawer. */
export interface BankReturn {
  fund: string | number | null;
  reference: string;
}

/**
 * The line of a cash sale: the total from the drawer; when the change goes
 * back by bank, the cash received with the change as its return.
 */
export function cashLine(total: Thousandths, received: Thousandths, fund: string | number | null, bankReturn: BankReturn | null, decimals: MoneyDecimals): PaymentLine {
  const text = (t: Thousandths) => moneyToText(quantize(t, decimals), decimals);
  const change = quantize(received - total, decimals);
  if (!bankReturn || change <= 0) return { method: 'cash', amount: text(total), fund };
  return {
    method: 'cash', amount: text(received), fund, return_amount: text(change), return_fund: bankReturn.fund, return_method: 'bank_transfer',
    ...(bankReturn.reference ? { reference_number: bankReturn.reference } : {}),
  };
}
