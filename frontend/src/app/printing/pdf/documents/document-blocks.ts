import { findCurrency } from '../../../core/regional/currency-table';
import { Content, TotalRow } from './a4-page';
import { amountOf, DocRecord, DocumentContext, list, money, text } from './document-context';

/** Money without its sign. */
function unsigned(ctx: DocumentContext, value: number): string {
  return money(ctx, Math.abs(value));
}

function balanceSide(value: number): string {
  return value > 0 ? ' عليه' : value < 0 ? ' له' : '';
}

/** What part of a sale went on the client's account. */
function onAccount(sale: DocRecord): number {
  const type = text(sale, 'payment_type');
  if (type === 'credit') return amountOf(sale['amount']);
  return list(sale, 'payments').filter((p) => text(p, 'payment_method', 'method') === 'credit')
    .reduce((s, p) => s + amountOf(p['amount']), 0);
}

/** One line of a sale's client balance block: its label, its amount without sign, the sign it is printed with. */
export interface ClientBalanceLine {
  label: string;
  amount: number;
  sign: '' | '+' | '-';
  final: boolean;
}

/** The client balance block of a sale that carries the balance before it; none otherwise. */
export function clientBalanceLines(sale: DocRecord): ClientBalanceLine[] {
  const raw = sale['client_balance_before'];
  if (raw === null || raw === undefined || raw === '' || !Number.isFinite(Number(raw))) return [];
  const before = Number(raw);
  const credit = onAccount(sale);
  const paidOn = amountOf(sale['account_payment']);
  const after = before + credit - paidOn;
  const lines: ClientBalanceLine[] = [{ label: 'الرصيد السابق' + balanceSide(before), amount: Math.abs(before), sign: '', final: false }];
  if (credit > 0) {
    const whole = Math.abs(credit - amountOf(sale['amount'])) < 1e-9;
    lines.push({ label: whole ? 'إجمالي هذه الفاتورة' : 'على الحساب من هذه الفاتورة', amount: credit, sign: '+', final: false });
  }
  if (paidOn > 0) lines.push({ label: 'دفعة على الحساب', amount: paidOn, sign: '-', final: false });
  lines.push({ label: after > 0 ? 'الرصيد المطلوب' : 'الرصيد بعد الفاتورة' + (after < 0 ? ' له' : ''), amount: Math.abs(after), sign: '', final: true });
  return lines;
}

/** The client balance rows of a sale that carries the balance before it; none otherwise. */
export function clientBalanceRows(ctx: DocumentContext, sale: DocRecord): TotalRow[] {
  return clientBalanceLines(sale).map((line) => ({
    label: line.label, value: line.sign + unsigned(ctx, line.amount), ...(line.final ? { final: true } : {}),
  }));
}

/** The note of a document in another currency than the shop's; empty otherwise. */
export function foreignCurrencyNote(ctx: DocumentContext, record: DocRecord): string {
  const code = text(record, 'currency_code').toUpperCase();
  const local = ctx.branding.regional.currency_code;
  if (!code || code === local) return '';
  const name = findCurrency(code)?.nameAr ?? code;
  const parts = [`العملة: ${name} (${code})`];
  const rate = text(record, 'exchange_rate');
  if (rate) parts.push(`سعر الصرف: 1 ${code} = ${rate} ${local}`);
  if (text(record, 'base_amount')) parts.push('المقابل: ' + money(ctx, record['base_amount'], local));
  return parts.join(' · ');
}

/** One line per payment made in a foreign currency. */
export function foreignTenderNotes(ctx: DocumentContext, record: DocRecord): string[] {
  return list(record, 'payments').filter((p) => text(p, 'payment_currency')).map((p) => {
    const code = text(p, 'payment_currency').toUpperCase();
    const parts = [`${text(p, 'foreign_amount') || '0'} ${code}`];
    if (text(p, 'exchange_rate')) parts.push(`سعر الصرف: ${text(p, 'exchange_rate')}`);
    if (amountOf(p['foreign_return_amount']) > 0) parts.push(`الباقي: ${text(p, 'foreign_return_amount')} ${text(p, 'return_currency') || code}`);
    parts.push('المقابل: ' + money(ctx, p['amount']));
    return 'سداد بعملة أجنبية: ' + parts.join(' · ');
  });
}

/** Sum of the lines' totals. */
export function linesSum(items: DocRecord[]): number {
  return items.reduce((s, i) => s + amountOf(i['total_price']), 0);
}

export function differs(a: number, b: number): boolean {
  return Math.abs(a - b) > 1e-9;
}

export function paragraph(value: string, options: Record<string, unknown> = {}): Content {
  return value ? { text: value, alignment: 'right', ...options } : null;
}
