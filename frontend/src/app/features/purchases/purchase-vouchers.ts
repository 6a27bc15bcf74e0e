import { toThousandthsOr } from '../../core/money';
import { documentReference, isReversal } from '../../domain/purchases/purchase-rows';

type Row = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim());

/** A payment voucher of an invoice, as the voucher printer reads one. */
export interface InvoiceVoucher {
  type: 'payment';
  party: 'supplier';
  partyName: string;
  serial: string;
  amount: string;
  method: string;
  fundName: string;
  date: string;
  notes: string;
  externalReference: string;
}

/**
 * The payment vouchers an invoice offers: one per active linked payment;
 * without any, a cash or bank invoice is one voucher for its whole amount and
 * a credit invoice one for each part paid with it. None for a cancelled
 * invoice or a reversal, nor for a credit one with nothing paid. Fund names
 * the invoice lacks come from `fundName`.
 */
export function invoiceVouchers(p: Row, fundName: (id: string) => string = () => ''): InvoiceVoucher[] {
  if (p['is_cancelled'] === true || isReversal(p)) return [];
  const ref = documentReference(p);
  const type = text(p['payment_type']) || 'credit';
  const base = {
    type: 'payment' as const, party: 'supplier' as const, partyName: text(p['supplier_name']) || 'مورد', externalReference: text(p['invoice_number']),
    date: text(p['purchase_date']) || text(p['created_at']),
  };
  const active = ((p['payments'] as Row[]) ?? []).filter((v) => v['is_cancelled'] !== true);
  if (active.length) {
    return active.map((v) => ({
      ...base, serial: text(v['serial']), amount: text(v['amount']), method: text(v['payment_method']) || 'cash', fundName: text(v['fund_name']),
      date: text(v['payment_date']) || base.date, notes: text(v['notes']),
    }));
  }
  const note = text(p['note']);
  if (type === 'cash' || type === 'bank') {
    return [{ ...base, serial: ref, amount: text(p['amount']), method: type, fundName: text(p['fund_name']) || fundName(text(p['fund'])), notes: note || `سداد فاتورة شراء ${ref}` }];
  }
  const parts: InvoiceVoucher[] = [];
  const notes = note || `دفعة مع فاتورة شراء ${ref}`;
  if (toThousandthsOr(p['paid_cash'], 0) > 0) parts.push({ ...base, serial: ref, amount: text(p['paid_cash']), method: 'cash', fundName: fundName(text(p['paid_cash_fund'])), notes });
  if (toThousandthsOr(p['paid_bank'], 0) > 0) parts.push({ ...base, serial: ref, amount: text(p['paid_bank']), method: 'bank', fundName: fundName(text(p['paid_bank_fund'])), notes });
  return parts;
}
