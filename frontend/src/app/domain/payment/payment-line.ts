/** One payment line of a sale as sent: every amount a text at the invoice decimals. */
export interface PaymentLine {
  method: string;
  amount: string;
  fund: string | number | null;
  reference_number?: string;
  card_type?: string;
  return_amount?: string;
  return_fund?: string | number | null;
  return_method?: string;
  payment_currency?: string;
  foreign_amount?: string;
  exchange_rate?: string;
  base_amount?: string;
  /** The change of a foreign tender: its currency and amount in it. */
  return_currency?: string;
  foreign_return_amount?: string;
  /** Clearing: the supplier the client paid, the supplier's account, and how. */
  clearing_supplier?: string | number | null;
  supplier_bank_account?: string | number | null;
  customer_paid_via?: string;
}

/** What the till treats as nothing left: five cents. */
export const TOLERANCE: number = 50;
