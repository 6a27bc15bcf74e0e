import { Thousandths } from '../../core/money';
import { paymentsOf } from '../effects/effect';
import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import {
  DateRange, PendingContext, Row, hydrateSalesWithPayments, idOf, inRange, isRowInactive, m, minus, normalizeDateOnly, plus, shopToday, text, timestampOf, units,
} from './projection-rows';

export interface FundStatementInput {
  fund?: Row | null;
  fundId?: unknown;
  funds?: Row[];
  clientPayments?: Row[];
  supplierPayments?: Row[];
  sales?: Row[];
  salePayments?: Row[];
  saleReturns?: Row[];
  purchases?: Row[];
  expenses?: Row[];
  fundTransfers?: Row[];
  fundDeposits?: Row[];
  clients?: Row[];
  suppliers?: Row[];
  pendingJobs?: OutboxJob[];
  overlayOptions?: OverlayOptions;
  baseIncludesPendingCreates?: boolean;
  timeZone?: string;
  range?: DateRange | null;
  page?: number;
  pageSize?: number;
  nowIso?: string;
}

const CASH_LIKE = new Set(['cash', 'bank', 'card', 'bank_transfer']);
const pos = (v: unknown) => m(v) > 0;

interface Entry {
  row: Row;
  signed: Thousandths;
  order: number;
}

/** A fund's statement from the device's rows and the pending jobs. */
export function buildLocalFundStatement(input: FundStatementInput): Row {
  const zone = input.timeZone;
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const fund = input.fund ? ctx.patch('fund', input.fund) : null;
  const id = idOf(input.fundId) || idOf(fund?.['id']);
  const names = new Map<string, string>();
  for (const f of [...(input.funds ?? []), ...(fund ? [fund] : [])]) if (idOf(f['id'])) names.set(idOf(f['id']), text(f['fund_name'] ?? f['name']));
  const partyName = (rows: Row[] | undefined, key: unknown, field: string) => text(rows?.find((r) => idOf(r['id']) === idOf(key))?.[field]);
  const touches = (d: Row) => idOf(d['fund']) === id && !isRowInactive(d);

  const entries: Entry[] = [];
  const add = (doc: Row, type: string, label: string, signed: Thousandths, date: unknown, notes: unknown, extra: Row = {}) => {
    if (signed === 0) return;
    entries.push({
      signed, order: entries.length,
      row: { id: doc['id'], type, type_label: label, date, amount: units(Math.abs(signed)), signed_amount: units(signed), notes: notes ?? null,
        is_pending_sync: !!doc['is_pending_sync'], sync_status: doc['sync_status'] ?? null, ...extra },
    });
  };
  const skipMethod = (d: Row) => ['clearing', 'offset'].includes(text(d['payment_method']));

  for (const v of ctx.project('payment', input.clientPayments ?? [], 'payment', 'payment_date')) {
    if (!touches(v) || skipMethod(v) || !pos(v['amount'])) continue;
    const receipt = !v['transaction_type'] || v['transaction_type'] === 'receipt';
    const name = text(v['client_name']) || partyName(input.clients, v['client'], 'client_name') || 'عميل';
    add(v, 'client_payment', receipt ? `دفعة من عميل (${name})` : `سند صرف لعميل (${name})`, receipt ? m(v['amount']) : -m(v['amount']), v['payment_date'] ?? v['created_at'], v['notes'] ?? v['note']);
  }
  for (const v of ctx.project('supplier_payment', input.supplierPayments ?? [], 'supplier_payment', 'payment_date')) {
    if (!touches(v) || skipMethod(v) || !pos(v['amount'])) continue;
    const name = text(v['supplier_name']) || partyName(input.suppliers, v['supplier'], 'supplier_name') || 'مورد';
    add(v, 'supplier_payment', `دفعة لمورد (${name})`, -m(v['amount']), v['payment_date'] ?? v['created_at'], v['notes'] ?? v['note']);
  }
  const sales = ctx.project('sale', hydrateSalesWithPayments(input.sales ?? [], input.salePayments ?? []), 'sale', 'sale_date');
  for (const s of sales) {
    if (isRowInactive(s)) continue;
    const client = text(s['client_name']) || partyName(input.clients, s['client'], 'client_name');
    const saleLabel = 'بيع نقدي/بنكي' + (idOf(s['client']) ? ` لعميل ${client || 'عميل'}` : '');
    const lines = paymentsOf(s);
    if (lines.length) {
      let net = 0;
      for (const p of lines) {
        const method = text(p['method'] ?? p['payment_method']);
        const returned = pos(p['foreign_return_amount']) ? m(p['foreign_return_amount']) : m(p['return_amount']);
        if (idOf(p['fund'] ?? s['fund']) === id && CASH_LIKE.has(method)) {
          net = plus(net, pos(p['foreign_amount']) ? m(p['foreign_amount']) : m(p['amount']));
          if (!idOf(p['return_fund'])) net = minus(net, returned);
        }
        if (idOf(p['return_fund']) === id && returned > 0) net = minus(net, returned);
      }
      add(s, net > 0 ? 'quick_sale' : 'sale_return', net > 0 ? saleLabel : 'رد فكة من فاتورة بيع', net, s['sale_date'] ?? s['created_at'], s['note'] ?? s['notes']);
    } else if (touches(s) && CASH_LIKE.has(text(s['payment_type']))) {
      add(s, 'quick_sale', saleLabel, m(s['amount']), s['sale_date'] ?? s['created_at'], s['note'] ?? s['notes']);
    }
  }
  for (const r of ctx.project('sale_return', input.saleReturns ?? [], 'sale_return', 'return_date')) {
    if (touches(r) && CASH_LIKE.has(text(r['refund_method']))) add(r, 'sale_return', 'مرتجع بيع', -m(r['total_amount'] ?? r['amount']), r['return_date'] ?? r['created_at'], r['reason'] ?? r['notes']);
  }
  for (const p of ctx.project('purchase', input.purchases ?? [], 'purchase', 'purchase_date')) {
    if (isRowInactive(p)) continue;
    const name = text(p['supplier_name']) || partyName(input.suppliers, p['supplier'], 'supplier_name') || 'مورد';
    const type = text(p['payment_type']) || 'credit';
    if (CASH_LIKE.has(type)) {
      if (touches(p)) add(p, 'quick_purchase', `شراء نقدي/بنكي من (${name})`, -m(p['amount']), p['purchase_date'] ?? p['created_at'], p['notes'] ?? p['note']);
      continue;
    }
    let paid = 0;
    if (idOf(p['cash_fund'] ?? p['fund']) === id) paid = plus(paid, m(p['paid_cash']));
    if (idOf(p['bank_fund'] ?? p['fund']) === id) paid = plus(paid, m(p['paid_bank']));
    if (paid > 0) add(p, 'quick_purchase', `شراء من (${name})`, -paid, p['purchase_date'] ?? p['created_at'], p['notes'] ?? p['note']);
  }
  for (const t of ctx.project('fund_transfer', input.fundTransfers ?? [], 'fund_transfer', 'created_at')) {
    if (isRowInactive(t)) continue;
    const extra: Row = {};
    for (const k of ['source_currency', 'dest_currency', 'exchange_rate', 'dest_amount', 'base_amount']) if (t[k] !== undefined && t[k] !== null) extra[k] = t[k];
    if (idOf(t['dest_fund']) === id) {
      add(t, 'transfer_in', `تحويل وارد من (${names.get(idOf(t['source_fund'])) || 'صندوق'})`, pos(t['dest_amount']) ? m(t['dest_amount']) : m(t['amount']), t['created_at'], t['notes'] ?? t['note'], extra);
    }
    if (idOf(t['source_fund']) === id) {
      add(t, 'transfer_out', `تحويل صادر إلى (${names.get(idOf(t['dest_fund'])) || 'صندوق'})`, -m(t['amount']), t['created_at'], t['notes'] ?? t['note'], extra);
    }
  }
  for (const e of ctx.project('expense', input.expenses ?? [], 'expense', 'expense_date')) {
    if (!touches(e) || skipMethod(e)) continue;
    add(e, 'expense', `مصروف (${text(e['category_name']) || 'مصروف'})`, -m(e['amount']), e['expense_date'] ?? e['created_at'], e['description'] ?? e['notes']);
  }
  for (const d of ctx.project('fund_deposit', input.fundDeposits ?? [], 'fund_deposit', 'created_at')) {
    if (touches(d)) add(d, 'deposit', d['deposit_type'] === 'auto_feed' ? 'تغذية تلقائية' : 'إيداع', m(d['amount']), d['created_at'], d['source_description'] ?? d['notes']);
  }

  entries.sort((a, b) => timestampOf(a.row['date']) - timestampOf(b.row['date']) || a.order - b.order);
  const current = plus(m(fund?.['balance']), ctx.delta('funds', id, !!input.baseIncludesPendingCreates));
  const nowMs = input.nowIso ? Date.parse(input.nowIso) : Date.now();
  const today = shopToday(zone, Number.isNaN(nowMs) ? Date.now() : nowMs);
  let running = current;
  let totalIn = 0;
  let totalOut = 0;
  const daily: Record<string, { in: Thousandths; out: Thousandths }> = {};
  const newestFirst: Row[] = [];
  for (let i = entries.length - 1; i >= 0; i--) {
    const e = entries[i];
    const after = running;
    running = minus(running, e.signed);
    const day = normalizeDateOnly(e.row['date'], zone) ?? text(e.row['date']).slice(0, 10);
    const slot = (daily[day] ??= { in: 0, out: 0 });
    if (e.signed > 0) { totalIn = plus(totalIn, e.signed); slot.in = plus(slot.in, e.signed); }
    else { totalOut = plus(totalOut, -e.signed); slot.out = plus(slot.out, -e.signed); }
    newestFirst.push({ ...e.row, balance_before: units(running), balance_after: units(after) });
  }
  const kept = newestFirst.filter((r) => inRange(r['date'], input.range, zone));
  const page = Math.max(1, Math.floor(Number(input.page) || 1));
  const size = input.pageSize === 0 ? 0 : Math.max(1, Math.floor(Number(input.pageSize) || 30));
  const shown = size === 0 ? kept : kept.slice((page - 1) * size, (page - 1) * size + size);
  const totalPages = size === 0 ? 1 : Math.max(1, Math.ceil(kept.length / size));
  const out: Row = {
    fund_id: id || null, fund_name: fund?.['fund_name'] ?? names.get(id) ?? '', fund_type: fund?.['fund_type'] || 'cash',
    current_balance: units(current), calculated_balance: units(current), total_in: units(totalIn), total_out: units(totalOut),
    today_date: today, today_in: units(daily[today]?.in ?? 0), today_out: units(daily[today]?.out ?? 0),
    daily_totals: Object.fromEntries(Object.entries(daily).map(([d, v]) => [d, { in: units(v.in), out: units(v.out) }])), warning: null,
    reconciliation: { is_matching: true, difference: 0, stored_balance: units(current), calculated_balance: units(current), total_in: units(totalIn), total_out: units(totalOut), transactions_count: kept.length },
    pagination: { page, page_size: size, total_count: kept.length, total_pages: totalPages, has_next: size !== 0 && page < totalPages },
    transactions: shown, offline_estimate: true,
  };
  if (fund?.['currency_code']) out['currency_code'] = fund['currency_code'];
  return out;
}
