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
  supplier?: string | number | null;
  supplier_account?: string | number | null;
}

/** What the till treats as nothing left: five cents. */
export const TOLERANCE: number = 50;
