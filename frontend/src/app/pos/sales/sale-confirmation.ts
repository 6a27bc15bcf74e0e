import { Thousandths, addMoney, fromText } from '../../core/money';
import { ConfirmRequest, ConfirmRow } from '../../core/notices/confirm.service';
import { PaymentLine } from '../../domain/payment/payment-line';

const METHOD_LABELS: Record<string, string> = {
  cash: 'نقدي', bank_transfer: 'حوالة بنكية', bank: 'بنكي', card: 'بطاقة', check: 'شيك', cheque: 'شيك', wallet: 'محفظة',
  credit: 'على الحساب', offset: 'مقاصّة', clearing: 'مقاصة',
};

/** A payment method as the cashier reads it; an unknown one shows its own text, none shows cash. */
export function methodLabel(method: string | null | undefined): string {
  if (!method) return 'نقدي';
  return METHOD_LABELS[method] ?? method;
}

/** A client's balance in words: who owes whom, without a sign. */
export function clientBalanceText(balance: Thousandths, format: (t: Thousandths) => string): string {
  if (balance === 0) return 'صفر — الحساب مُصفّى';
  return `${format(Math.abs(balance))} ${balance > 0 ? 'عليه' : 'له'}`;
}

export interface ConfirmedLine {
  name: string;
  quantity: number;
  unit?: string | null;
  total: Thousandths;
}

export interface SaleConfirmationInput {
  total: Thousandths;
  lines: readonly ConfirmedLine[];
  client: { name: string; balance: Thousandths } | null;
  discount: Thousandths;
  payments: readonly PaymentLine[];
  /** The name shown for a part's fund (a clearing part: its supplier's, else its account's). */
  fundName: (line: PaymentLine) => string | null;
  received: Thousandths;
  change: Thousandths;
  note: string;
  internalNote: string;
  /** A server draft being approved rather than a new sale. */
  approving?: boolean;
  format: (t: Thousandths) => string;
}

const SHOWN_LINES = 8;
const quantityText = (q: number) => String(Math.round(q * 1000) / 1000);

/** The question before a sale is saved: a headline and the sale's rows in the cashier's reading order. */
export function saleConfirmation(i: SaleConfirmationInput): ConfirmRequest {
  const f = i.format;
  const n = i.lines.length;
  const headline = `بيع بـ ${f(i.total)} — ${n} ${n === 1 ? 'صنف' : 'أصناف'}${i.client ? ` إلى ${i.client.name}` : ' نقداً'}`;
  const rows: ConfirmRow[] = [{ label: 'الزبون', value: i.client?.name ?? 'بيع نقدي مباشر' }];
  for (const l of i.lines.slice(0, SHOWN_LINES)) {
    rows.push({ label: l.name, value: `${quantityText(l.quantity)}${l.unit ? ` ${l.unit}` : ''} · ${f(l.total)}` });
  }
  const rest = i.lines.slice(SHOWN_LINES);
  if (rest.length) {
    rows.push({ label: rest.length === 1 ? 'و1 صنف آخر' : `و${rest.length} أصناف أخرى`, value: f(addMoney(...rest.map((l) => l.total))) });
  }
  if (i.discount !== 0) rows.push({ label: 'الخصم', value: f(i.discount) });
  rows.push({ label: 'المجموع', value: f(i.total), strong: true });
  const parts = i.payments.filter((p) => fromText(p.amount) !== 0);
  const fundOf = (p: PaymentLine) => (p.method === 'credit' ? null : p.method === 'clearing' ? (i.fundName(p) ?? 'مورد') : i.fundName(p));
  if (parts.length === 1) {
    const fund = fundOf(parts[0]);
    rows.push({ label: 'الطريقة', value: methodLabel(parts[0].method) + (fund ? ` ← ${fund}` : '') });
  } else {
    for (const p of parts) {
      const fund = fundOf(p);
      rows.push({ label: methodLabel(p.method), value: (fund ? `${fund} · ` : '') + f(fromText(p.amount)) });
    }
  }
  if (i.received !== 0) rows.push({ label: 'المستلَم', value: f(i.received) });
  if (i.change !== 0) rows.push({ label: 'الباقي للزبون', value: f(i.change), strong: true });
  if (i.note.trim()) rows.push({ label: 'ملاحظات', value: i.note.trim() });
  if (i.internalNote.trim()) rows.push({ label: 'ملاحظات داخلية', value: i.internalNote.trim() });
  if (i.client) {
    const credit = addMoney(...parts.filter((p) => p.method === 'credit').map((p) => fromText(p.amount)));
    rows.push({ label: 'الرصيد قبل', value: clientBalanceText(i.client.balance, f) });
    rows.push({ label: 'الرصيد بعد', value: clientBalanceText(addMoney(i.client.balance, credit), f), strong: true });
  }
  return {
    title: i.approving ? 'تأكيد اعتماد الفاتورة' : 'تأكيد فاتورة البيع', message: headline, rows, type: 'info',
    confirmLabel: i.approving ? 'تأكيد الاعتماد' : 'تأكيد الحفظ', cancelLabel: 'رجوع للتعديل',
  };
}
