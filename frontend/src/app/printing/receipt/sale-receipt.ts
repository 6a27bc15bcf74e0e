import { MoneyDecimals, addMoney, moneyToText, subtractMoney, toThousandthsOr } from '../../core/money';
import { clientBalanceLines } from '../pdf/documents/document-blocks';
import { BalanceRow, ReceiptLine, ReceiptPayment, ReceiptRecord } from './receipt-record';

type Value = string | number | null | undefined;

export interface PrintableSaleItem {
  product_name?: string | null;
  name?: string | null;
  quantity?: Value;
  price?: Value;
  total_price?: Value;
  unit_name?: string | null;
  is_kitchen?: boolean;
  product_type?: string | null;
}

export interface PrintableSalePayment {
  method: string;
  amount: Value;
  fund_name?: string | null;
  clearing_supplier_name?: string | null;
  clearing_bank_account_name?: string | null;
  reference_number?: string | null;
  return_amount?: Value;
  return_method?: string | null;
}

/** The sale fields a receipt is made from. */
export interface PrintableSale {
  id?: string | number | null;
  invoice_number?: string | null;
  created_at?: string | null;
  created_by_name?: string | null;
  client?: string | number | null;
  client_name?: string | null;
  amount?: Value;
  discount?: Value;
  rounding?: Value;
  received_amount?: Value;
  change_amount?: Value;
  /** The client's balance before this sale, for the receipt's balance block. */
  client_balance_before?: Value;
  payment_type?: string | null;
  fund_name?: string | null;
  notes?: string | null;
  payments?: PrintableSalePayment[];
  pending_sync?: boolean;
  currency?: string | null;
}

export const MISC_SALES_LINE = 'مبيعات متنوعة';

function numberOr(value: Value, fallback: number): number {
  const n = typeof value === 'string' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : fallback;
}

function present(value: Value): boolean {
  return value !== null && value !== undefined && value !== '';
}

/** One receipt line of a sale item; kitchen lines are flagged or manufactured. */
export function receiptLineOf(item: PrintableSaleItem, decimals: MoneyDecimals): ReceiptLine & { kitchen: boolean } {
  const quantity = numberOr(item.quantity, 1);
  const totalGiven = present(item.total_price) ? toThousandthsOr(item.total_price) : null;
  const price = present(item.price) ? toThousandthsOr(item.price) : totalGiven !== null && quantity ? Math.round(totalGiven / quantity) : 0;
  const total = totalGiven ?? Math.round(price * quantity);
  return {
    name: item.product_name?.trim() || item.name?.trim() || 'صنف',
    quantity,
    price: moneyToText(price, decimals),
    total: moneyToText(total, decimals),
    unitName: item.unit_name ?? null,
    kitchen: !!item.is_kitchen || item.product_type === 'manufactured',
  };
}

/** The receipt of a sale: subtotal = amount + discount - rounding, one "مبيعات متنوعة" line for a sale without items. */
export function saleReceipt(sale: PrintableSale, items: readonly PrintableSaleItem[], clientName: string | null | undefined,
  context: { decimals: MoneyDecimals; cashierFallback?: string | null }): ReceiptRecord {
  const d = context.decimals;
  const amount = toThousandthsOr(sale.amount);
  const discount = toThousandthsOr(sale.discount);
  const rounding = toThousandthsOr(sale.rounding);
  const subtotal = subtractMoney(addMoney(amount, discount), rounding);
  const lines = items.map((item) => receiptLineOf(item, d));
  const printed: ReceiptLine[] = lines.length
    ? lines.map(({ kitchen: _kitchen, ...line }) => line)
    : [{ name: MISC_SALES_LINE, quantity: 1, price: moneyToText(subtotal, d), total: moneyToText(subtotal, d) }];
  const payments: ReceiptPayment[] = (sale.payments ?? []).map((p) => ({
    method: p.method, amount: moneyToText(toThousandthsOr(p.amount), d), fundName: p.fund_name ?? null,
    supplierName: p.clearing_supplier_name ?? null, supplierBankAccountName: p.clearing_bank_account_name ?? null,
    referenceNumber: p.reference_number ?? null,
    returnAmount: present(p.return_amount) ? moneyToText(toThousandthsOr(p.return_amount), d) : null, returnMethod: p.return_method ?? null,
  }));
  const client = clientName?.trim() || sale.client_name?.trim() || (present(sale.client) ? '' : 'زبون نقدي');
  const balanceRows: BalanceRow[] = clientBalanceLines({ ...sale }).map((line) => ({
    label: line.label, value: line.sign + moneyToText(toThousandthsOr(line.amount), d), ...(line.final ? { strong: true } : {}),
  }));
  return {
    invoiceNumber: sale.invoice_number?.trim() || 'جديدة',
    date: sale.created_at || new Date().toISOString(),
    cashierName: sale.created_by_name?.trim() || context.cashierFallback?.trim() || 'الكاشير',
    clientName: client,
    items: printed,
    kitchenItems: lines.filter((l) => l.kitchen).map(({ kitchen: _kitchen, ...line }) => line),
    subtotal: moneyToText(subtotal, d),
    discount: moneyToText(discount, d),
    rounding: moneyToText(rounding, d),
    total: moneyToText(amount, d),
    paidAmount: present(sale.received_amount) ? moneyToText(toThousandthsOr(sale.received_amount), d) : null,
    changeAmount: present(sale.change_amount) ? moneyToText(toThousandthsOr(sale.change_amount), d) : null,
    paymentType: sale.payment_type ?? undefined,
    fundName: sale.fund_name ?? null,
    paymentsBreakdown: payments,
    notes: sale.notes ?? null,
    ...(balanceRows.length ? { balanceRows } : {}),
    decimals: d,
    currencyCode: sale.currency ?? null,
  };
}

/** Whether a sale may be reported printed to the server. */
export function canMarkPrinted(sale: PrintableSale, state: { online: boolean; offlineSession: boolean }): boolean {
  const id = sale.id === null || sale.id === undefined ? '' : String(sale.id);
  return !!id && !id.startsWith('offline-') && !sale.pending_sync && state.online && !state.offlineSession;
}

/**
 * The sale as the PDF documents read it, amounts at the document's decimals;
 * a sale without items gets one "مبيعات متنوعة" line.
 */
export function saleDocumentRecord(sale: PrintableSale, receipt: ReceiptRecord): Record<string, unknown> {
  const change = toThousandthsOr(receipt.changeAmount);
  return {
    id: sale.id ?? null, serial: receipt.invoiceNumber, client_name: receipt.clientName, sale_date: receipt.date,
    payment_type: sale.payment_type ?? null, fund_name: sale.fund_name ?? null, created_by_name: receipt.cashierName,
    items: receipt.items.map((line) => ({ product_name: line.name, quantity: line.quantity, price: line.price, total_price: line.total, unit_name: line.unitName ?? null })),
    amount: receipt.total, discount: receipt.discount, rounding: receipt.rounding, currency_code: sale.currency ?? null,
    payments: (receipt.paymentsBreakdown ?? []).map((p) => ({
      payment_method: p.method, amount: p.amount, fund_name: p.fundName, reference_number: p.referenceNumber,
      return_amount: p.returnAmount, return_method: p.returnMethod,
    })),
    note: receipt.notes ?? '', pendingSync: !!sale.pending_sync,
    ...(change > 0 ? { received_amount: receipt.paidAmount, change_amount: receipt.changeAmount } : {}),
    ...(present(sale.client_balance_before) ? { client_balance_before: sale.client_balance_before } : {}),
  };
}
