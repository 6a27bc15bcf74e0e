import { MoneyDecimals, Thousandths, moneyToText } from '../../../core/money';
import { BalanceRow } from '../../../printing/receipt/receipt-record';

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

/** "فاتورة مبدئية <client>.pdf", or the statement's name. */
export function shareFileName(form: ShareForm, clientName: string | null): string {
  const base = form === 'statement' ? 'كشف وفاتورة مبدئية' : 'فاتورة مبدئية';
  return `${base}${clientName ? ` ${clientName}` : ''}.pdf`;
}
