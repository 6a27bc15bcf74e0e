import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../../core/money';
import { BalanceRow, ReceiptRecord } from '../../../printing/receipt/receipt-record';
import { HeldSnapshot } from '../held-snapshot';

export type ShareForm = 'receipt' | 'statement';

/** A cash sale: no client, or the walk-in client. */
export const isCashClient = (id: unknown): boolean => id === null || id === undefined || id === '' || id === 'cash';

/** The message sent beside the PDF, one item a line. */
export function shareCaption(i: { reference: string; storeName: string; clientName: string | null; total: string; form: ShareForm }): string {
  const head = `فاتورة مبدئية${i.reference ? ` (${i.reference})` : ''}${i.storeName ? ` — ${i.storeName}` : ''}`;
  return [
    head,
    ...(i.clientName ? [`الزبون: ${i.clientName}`] : []),
    `الإجمالي: ${i.total}`,
    ...(i.form === 'statement' ? ['مرفقٌ معها كشف حسابكم كاملاً.'] : []),
    'غير معتمدة بعد — راجعوها وأخبرونا بأي تعديل.',
  ].join('\n');
}

/**
 * The balance rows of a proforma for a client whose balance is known: the
 * previous balance (owed by them or to them), this invoice when not zero,
 * and what is due after it (the last row bold); amounts without sign.
 */
export function balanceRows(balance: Thousandths, total: Thousandths, decimals: MoneyDecimals): BalanceRow[] {
  const abs = (t: Thousandths) => moneyToText(Math.abs(t), decimals);
  const side = (t: Thousandths) => (t > 0 ? ' عليه' : t < 0 ? ' له' : '');
  const rows: BalanceRow[] = [{ label: 'الرصيد السابق', value: `${abs(balance)}${side(balance)}` }];
  if (total !== 0) rows.push({ label: 'إجمالي هذه الفاتورة', value: `+${abs(total)}` });
  const after = balance + total;
  rows.push(after > 0
    ? { label: 'الرصيد المطلوب', value: abs(after), strong: true }
    : { label: 'الرصيد بعد الفاتورة', value: `${abs(after)}${after < 0 ? ' له' : ''}`, strong: true });
  return rows;
}

/** The proforma receipt of a held snapshot. */
export function proformaReceipt(s: HeldSnapshot, reference: string, decimals: MoneyDecimals, balance: BalanceRow[] | null, now: Date): ReceiptRecord {
  const items = (s.lines ?? []).map((l) => ({
    name: String(l.product_name ?? ''), quantity: Number(l.quantity) || 0, price: l.price, total: l.total, unitName: l.unit?.unit_name ?? l.base_unit ?? null,
  }));
  const subtotal = (s.lines ?? []).reduce((t, l) => t + toThousandthsOr(l.total) + toThousandthsOr(l.amount_adjustment ?? 0), 0);
  return {
    invoiceNumber: reference, date: now.toISOString(), clientName: isCashClient(s.client_id) ? null : s.client_name, items,
    subtotal: moneyToText(subtotal, decimals), discount: s.discount ? String(s.discount) : null, total: s.total, paymentType: null,
    notes: s.notes || null, balanceRows: balance ?? undefined, decimals,
  };
}

/** "فاتورة مبدئية <client>.pdf", or the statement's name. */
export function shareFileName(form: ShareForm, clientName: string | null): string {
  const base = form === 'statement' ? 'كشف وفاتورة مبدئية' : 'فاتورة مبدئية';
  return `${base}${clientName ? ` ${clientName}` : ''}.pdf`;
}
