import { MoneyDecimals } from '../../core/money';

/** Money values are decimal texts (or numbers), shown at the record's `decimals`. */
export type Amount = string | number;

export interface ReceiptLine {
  name: string;
  quantity: number;
  price: Amount;
  total: Amount;
  unitName?: string | null;
}

export interface ReceiptPayment {
  method: string;
  amount: Amount;
  fundName?: string | null;
  supplierName?: string | null;
  supplierBankAccountName?: string | null;
  referenceNumber?: string | null;
  returnAmount?: Amount | null;
  returnMethod?: string | null;
}

export interface BalanceRow {
  label: string;
  value: string;
  strong?: boolean;
}

/** What every receipt road prints. */
export interface ReceiptRecord {
  invoiceNumber: string;
  /** An ISO instant; shown in the shop's time zone. */
  date: string;
  cashierName?: string | null;
  clientName?: string | null;
  items: ReceiptLine[];
  kitchenItems?: ReceiptLine[];
  subtotal: Amount;
  discount?: Amount | null;
  rounding?: Amount | null;
  total: Amount;
  paidAmount?: Amount | null;
  changeAmount?: Amount | null;
  paymentType?: string | null;
  fundName?: string | null;
  paymentsBreakdown?: ReceiptPayment[];
  notes?: string | null;
  balanceRows?: BalanceRow[];
  qrData?: string | null;
  /** The decimals of the document's currency; the shop's when absent. */
  decimals?: MoneyDecimals;
  /** The document's currency when it is not the shop's. */
  currencyCode?: string | null;
}

export type PaperWidth = '80mm' | '58mm';
