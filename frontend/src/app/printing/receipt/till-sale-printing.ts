import { Injectable, inject } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { DevicePreferences } from '../../core/settings/device-preferences';
import { PrintPreferences } from '../print-preferences';
import { ReceiptPrinter } from './receipt-printer';
import { PrintableSale, PrintableSaleItem, PrintableSalePayment } from './sale-receipt';
import { CartLine } from '../../domain/cart/cart-line';
import { Fund, PosPaymentService } from '../../domain/payment/pos-payment.service';
import { SaleRecord } from '../../domain/sales/sale.service';

/** What the till hands to printing once a sale is saved. */
export interface SalePrintRequest {
  /** The saved sale: the server's reply, or the device's copy of a sale saved locally. */
  record: SaleRecord;
  /** The lines as sent, each with its unit name. */
  lines: readonly CartLine[];
  clientName: string | null;
  /** The cashier asked for a receipt (a "pay and print" key); otherwise only automatic printing prints. */
  requested?: boolean;
}

export const RECEIPT_PRINT_FAILED = 'تعذّرت طباعة الإيصال — تحقّق من الطابعة';

const text = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v : typeof v === 'number' ? String(v) : null);
const amount = (v: unknown): string | number | null => (typeof v === 'string' || typeof v === 'number' ? v : null);

function fundName(funds: readonly Fund[], id: unknown): string | null {
  if (id === null || id === undefined || id === '') return null;
  return funds.find((f) => String(f.id) === String(id))?.name || null;
}

/**
 * The sale as its receipt reads it. The items are the record's (which hold
 * the till's extra-amount line too, after the cart's), each taking the unit
 * name and product type of the line it was sent from, since neither is sent
 * with the sale: the type decides the kitchen slip. A record without items
 * prints the lines sent. A sale still waiting on the device is never
 * reported printed to the server.
 */
export function printableSaleOf(record: SaleRecord, lines: readonly CartLine[], funds: readonly Fund[]): { sale: PrintableSale; items: PrintableSaleItem[] } {
  const recordItems = Array.isArray(record['items']) ? (record['items'] as Record<string, unknown>[]) : [];
  const items: PrintableSaleItem[] = recordItems.length
    ? recordItems.map((item, index) => ({
      product_name: text(item['product_name']), name: text(item['name']), quantity: amount(item['quantity']), price: amount(item['price']),
      total_price: amount(item['total_price']), unit_name: text(item['unit_name']) ?? lines[index]?.unit_name ?? null,
      is_kitchen: item['is_kitchen'] === true, product_type: text(item['product_type']) ?? lines[index]?.product_type ?? null,
    }))
    : lines.map((l) => ({
      product_name: l.product_name, quantity: l.quantity, price: l.price, total_price: l.total_price, unit_name: l.unit_name, product_type: l.product_type ?? null,
    }));
  const payments: PrintableSalePayment[] = (Array.isArray(record['payments']) ? (record['payments'] as Record<string, unknown>[]) : []).map((p) => ({
    method: text(p['method']) ?? text(p['payment_method']) ?? 'cash',
    amount: amount(p['amount']),
    fund_name: text(p['fund_name']) ?? fundName(funds, p['fund']),
    clearing_supplier_name: text(p['clearing_supplier_name']),
    clearing_bank_account_name: text(p['clearing_bank_account_name']),
    reference_number: text(p['reference_number']),
    return_amount: amount(p['return_amount']),
    return_method: text(p['return_method']),
  }));
  const sale: PrintableSale = {
    id: amount(record['id']),
    invoice_number: text(record['invoice_number']),
    created_at: text(record['created_at']) ?? text(record['sale_date']),
    created_by_name: text(record['created_by_name']),
    client: amount(record['client']),
    client_name: text(record['client_name']),
    amount: amount(record['amount']) ?? amount(record['final_total']),
    discount: amount(record['discount']),
    rounding: amount(record['rounding']),
    received_amount: amount(record['received_amount']),
    change_amount: amount(record['change_amount']),
    client_balance_before: amount(record['client_balance_before']),
    payment_type: text(record['payment_type']),
    fund_name: text(record['fund_name']) ?? fundName(funds, record['fund']),
    notes: text(record['note']) ?? text(record['notes']),
    payments,
    pending_sync: record['is_offline'] === true || record['pending_sync'] === true,
    currency: text(record['currency_code']) ?? text(record['currency']),
  };
  return { sale, items };
}

/**
 * The receipt after a sale at the till, printed by the shop's printer
 * settings (the receipt roads of `ReceiptPrinter`). A failed print is told
 * to the cashier and never undoes the sale.
 */
@Injectable({ providedIn: 'root' })
export class TillSalePrinting {
  private readonly printer = inject(ReceiptPrinter);
  private readonly prefs = inject(PrintPreferences);
  private readonly device = inject(DevicePreferences);
  private readonly payment = inject(PosPaymentService);
  private readonly notices = inject(NoticeService);

  /** Whether a sale prints without being asked: automatic printing or the automatic flow. */
  printsAutomatically(): boolean {
    return this.prefs.autoPrintReceipt() || this.device.autoFlow();
  }

  /** Prints the sale when asked or automatic; null when nothing was to print, else whether it printed. */
  afterSale(request: SalePrintRequest): Promise<boolean | null> {
    if (!request.requested && !this.printsAutomatically()) return Promise.resolve(null);
    return this.reprint(request.record, request.lines, request.clientName);
  }

  /** Prints a sale's receipt now; answers whether it printed and never throws. */
  async reprint(record: SaleRecord, lines: readonly CartLine[] = [], clientName: string | null = null): Promise<boolean> {
    const { sale, items } = printableSaleOf(record, lines, this.payment.funds());
    let printed = false;
    try {
      printed = await this.printer.printSale(sale, items, clientName, this.prefs.receiptPaperWidth());
    } catch (error) {
      console.error(RECEIPT_PRINT_FAILED, error);
    }
    if (!printed) this.notices.error(RECEIPT_PRINT_FAILED);
    return printed;
  }
}
