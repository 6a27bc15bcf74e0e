import { Thousandths, toThousandthsOr } from '../../core/money';
import { METHOD_LABELS } from '../parties/funds';

type Row = Record<string, unknown>;

export interface StatementLine {
  id: string;
  date: string;
  label: string;
  detail: string;
  debit: Thousandths | null;
  credit: Thousandths | null;
  balance: Thousandths | null;
  pending: boolean;
  reversal: boolean;
}

/** The label of a client statement row. */
export function clientRowLabel(t: Row): string {
  const type = String(t['type'] ?? '');
  if (type === 'opening_balance') return 'رصيد افتتاحي';
  if (type === 'sale') return `بيع ${METHOD_LABELS[String(t['payment_type'] ?? '')] ?? ''}`.trim();
  if (type === 'sale_return') return t['is_affecting_balance'] === false ? 'مرتجع نقدي' : 'مرتجع على الحساب';
  if (type === 'payment') {
    const method = String(t['payment_type'] ?? t['payment_method'] ?? '');
    if (method === 'clearing') return 'دفعة مقاصة';
    if (method === 'offset') return 'مقاصّة';
    if (t['is_write_off'] === true) return 'شطب دين';
    if (t['transaction_type'] === 'payment') return 'سند صرف (إرجاع)';
    return 'سند قبض';
  }
  return String(t['type_label'] ?? type);
}

/** The row's effect on the balance: sales and payments out raise it, receipts and returns on the account lower it. */
function effectOf(t: Row): Thousandths {
  const type = String(t['type'] ?? '');
  const amount = toThousandthsOr(t['amount'], 0);
  const discount = toThousandthsOr(t['discount'], 0);
  if (type === 'opening_balance') return amount;
  if (type === 'sale') return t['credit_amount'] !== undefined && t['credit_amount'] !== null ? toThousandthsOr(t['credit_amount'], amount) : t['is_affecting_balance'] === false ? 0 : amount;
  if (type === 'sale_return') return t['is_affecting_balance'] === false ? 0 : -amount;
  if (type === 'payment') return t['transaction_type'] === 'payment' ? amount : -(amount + discount);
  return 0;
}

/** The client statement's rows as the screen shows them: debit when the row raises the balance, credit when it lowers it. */
export function clientStatementLines(transactions: readonly Row[], hideReversals: boolean): { lines: StatementLine[]; hiddenReversals: number } {
  const shown = hideReversals ? transactions.filter((t) => t['is_reversal'] !== true) : [...transactions];
  const lines = shown.map((t) => {
    const effect = effectOf(t);
    const amount = toThousandthsOr(t['amount'], 0);
    const discount = toThousandthsOr(t['discount'], 0);
    const details: string[] = [];
    if (t['type'] === 'sale' && effect !== amount) details.push(`من فاتورة ${amount / 1000}`);
    if (t['type'] === 'payment' && discount > 0) details.push(t['is_write_off'] === true ? `شطب ${discount / 1000}` : `خصم ${discount / 1000}`);
    if (t['notes']) details.push(String(t['notes']));
    return {
      id: String(t['id'] ?? ''), date: String(t['date'] ?? '').slice(0, 10), label: clientRowLabel(t), detail: details.join(' — '),
      debit: effect > 0 ? effect : null, credit: effect < 0 ? -effect : null,
      balance: t['balance_after'] === undefined || t['balance_after'] === null ? null : toThousandthsOr(t['balance_after'], 0),
      pending: t['is_pending_sync'] === true, reversal: t['is_reversal'] === true,
    };
  });
  return { lines, hiddenReversals: transactions.length - shown.length };
}

/**
 * The balance the statement's card shows: the statement's own closing balance,
 * so that the card agrees with the rows under it (a saved or device-built
 * statement and the client record can differ); the client record's only when
 * the statement gives none.
 */
export function statementBalance(statement: Row, client: Row | null): Thousandths {
  const closing = statement['current_balance'];
  return toThousandthsOr(closing !== undefined && closing !== null && closing !== '' ? closing : client?.['balance'], 0);
}
