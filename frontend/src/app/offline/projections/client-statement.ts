import { Thousandths } from '../../core/money';
import { paymentsOf } from '../effects/effect';
import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import {
  DateRange, PendingContext, Row, currencyFields, extractKnownPurchasersAndNotes, flag, hydrateSalesWithPayments, idOf, inRange,
  isRowInactive, m, minus, plus, text, timestampOf, units,
} from './projection-rows';
import { balanceWalk } from './statement-walk';

export interface ClientStatementInput {
  client?: Row | null;
  clientId?: unknown;
  sales?: Row[];
  salePayments?: Row[];
  payments?: Row[];
  saleReturns?: Row[];
  saleItems?: Row[];
  pendingJobs?: OutboxJob[];
  overlayOptions?: OverlayOptions;
  baseIncludesPendingCreates?: boolean;
  baseCurrency?: string;
  regional?: { currency_code?: string; timezone?: string };
  currencyCode?: string;
  timeZone?: string;
  range?: DateRange | null;
  nowIso?: string;
}

interface Line {
  row: Row;
  effect: Thousandths;
  affects: boolean;
  order: number;
}

function creditPart(sale: Row): Thousandths {
  const lines = paymentsOf(sale);
  if (lines.length) return lines.reduce<Thousandths>((s, p) => (text(p['method'] ?? p['payment_method']) === 'credit' ? plus(s, m(p['amount'])) : s), 0);
  return text(sale['payment_type']) === 'credit' ? m(sale['amount']) : 0;
}

function itemOf(i: Row): Row {
  return {
    product_name: i['product_name'], quantity: i['quantity'], price: i['price'], total_price: i['total_price'],
    total_cost: i['total_cost'] ?? null, unit_name: i['unit_name'], conversion_factor: i['conversion_factor'] ?? 1, base_unit: i['base_unit'],
  };
}

/** A client's statement from the device's rows and the pending jobs: the same rows and balances the server gives. */
export function buildLocalClientStatement(input: ClientStatementInput): Row {
  const zone = input.timeZone ?? input.regional?.timezone;
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const client = input.client ? ctx.patch('client', input.client) : null;
  const clientId = idOf(input.clientId) || idOf(client?.['id']);

  const sales = ctx.project('sale', hydrateSalesWithPayments(input.sales ?? [], input.salePayments ?? []), 'sale', 'sale_date');
  const vouchers = ctx.project('payment', input.payments ?? [], 'payment', 'payment_date');
  const returns = ctx.project('sale_return', input.saleReturns ?? [], 'sale_return', 'return_date');

  const mine = sales.filter((s) => idOf(s['client']) === clientId);
  const saleKeys = new Set(mine.flatMap((s) => [idOf(s['id']), idOf(s['client_uuid'])]).filter(Boolean));
  const belongs = (d: Row) => idOf(d['client']) === clientId || (!idOf(d['client']) && saleKeys.has(idOf(d['sale'])));

  const itemsBySale = new Map<string, Row[]>();
  for (const i of input.saleItems ?? []) {
    if (flag(i['is_deleted'])) continue;
    const k = idOf(i['sale']);
    if (k) itemsBySale.set(k, [...(itemsBySale.get(k) ?? []), i]);
  }

  const lines: Line[] = [];
  let order = 0;
  const mineActive = mine.filter((s) => !isRowInactive(s));
  for (const s of mineActive) {
    const credit = creditPart(s);
    const own = Array.isArray(s['items']) ? (s['items'] as Row[]) : [];
    const items = (own.length ? own : itemsBySale.get(idOf(s['id'])) ?? []).map(itemOf);
    lines.push({
      effect: credit, affects: credit !== 0, order: order++,
      row: {
        id: s['id'], type: 'sale', type_label: 'فاتورة بيع', date: s['sale_date'] ?? s['created_at'], amount: units(m(s['amount'])),
        discount: units(m(s['discount'])), invoice_discount: units(m(s['discount'])), rounding: units(m(s['rounding'])), credit_amount: units(credit),
        payment_type: s['payment_type'] || 'cash', purchaser: s['purchaser'] ?? null, notes: s['note'] ?? s['notes'] ?? null,
        internal_note: s['internal_note'] ?? null, items, is_affecting_balance: credit !== 0,
        is_pending_sync: !!s['is_pending_sync'], sync_status: s['sync_status'] ?? null, ...currencyFields(s),
      },
    });
  }
  for (const v of vouchers.filter((d) => belongs(d) && !isRowInactive(d))) {
    const receipt = !v['transaction_type'] || v['transaction_type'] === 'receipt';
    const amount = m(v['amount']);
    const discount = receipt ? m(v['discount']) : 0;
    const method = text(v['payment_method']) || 'cash';
    const label = method === 'clearing' ? 'دفعة مقاصة' : method === 'offset' ? 'مقاصّة' : receipt ? 'سند قبض' : 'سند صرف';
    const info = typeof v['clearing_info'] === 'string' ? safeJson(v['clearing_info']) : v['clearing_info'] ?? null;
    lines.push({
      effect: receipt ? -plus(amount, discount) : amount, affects: true, order: order++,
      row: {
        id: v['id'], type: 'payment', transaction_type: receipt ? 'receipt' : 'payment', type_label: label, date: v['payment_date'] ?? v['created_at'],
        amount: units(amount), discount: units(discount), payment_type: method, notes: v['notes'] ?? null, clearing_info: info, items: [],
        is_affecting_balance: true, is_pending_sync: !!v['is_pending_sync'], sync_status: v['sync_status'] ?? null, ...currencyFields(v),
      },
    });
  }
  for (const r of returns.filter((d) => belongs(d) && !isRowInactive(d))) {
    const amount = m(r['total_amount'] ?? r['amount']);
    const method = text(r['refund_method']) || 'credit';
    const effect = method === 'credit' ? -amount : 0;
    lines.push({
      effect, affects: effect !== 0, order: order++,
      row: {
        id: r['id'], type: 'sale_return', type_label: 'مرتجع بيع', date: r['return_date'] ?? r['created_at'], amount: units(amount), discount: 0,
        payment_type: method, notes: r['reason'] ?? r['note'] ?? null, items: [], is_affecting_balance: effect !== 0,
        is_pending_sync: !!r['is_pending_sync'], sync_status: r['sync_status'] ?? null, ...currencyFields(r),
      },
    });
  }

  const baseCurrency = (input.baseCurrency ?? input.regional?.currency_code ?? '').toUpperCase();
  const opening = plus(m(client?.['balance']), ctx.delta('clients', clientId, !!input.baseIncludesPendingCreates));
  const walked = balanceWalk(lines, { baseCurrency, currencyCode: input.currencyCode, opening });

  const kept = walked.rows.filter((r) => inRange(r['date'], input.range, zone));
  let totalSales = 0;
  let totalPayments = 0;
  for (const r of kept) {
    const a = m(r['amount']);
    if (r['type'] === 'sale') totalSales = plus(totalSales, a);
    else if (r['type'] === 'payment') totalPayments = r['transaction_type'] === 'receipt' ? plus(totalPayments, a) : minus(totalPayments, a);
  }
  const known = extractKnownPurchasersAndNotes(mine, 50);
  const out: Row = {
    client_id: clientId || null, client_name: client?.['client_name'] ?? client?.['name'] ?? '', phone: client?.['phone'] ?? '',
    current_balance: units(walked.closing), scope: 'lifetime', reset_date: null, total_sales: units(totalSales), total_payments: units(totalPayments),
    transactions: kept, known_purchasers: known.known_purchasers, known_notes: known.known_notes, generated_at: input.nowIso ?? new Date().toISOString(),
    offline_estimate: true,
  };
  if (walked.byCurrency) out['balance_by_currency'] = walked.byCurrency;
  if (input.currencyCode) out['currency_code'] = input.currencyCode.toUpperCase();
  return out;
}

function safeJson(v: unknown): unknown {
  try { return JSON.parse(String(v)); } catch { return null; }
}
