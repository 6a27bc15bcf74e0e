import { Thousandths, moneyToText } from '../../core/money';
import { paymentsOf } from '../effects/effect';
import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import {
  PendingContext, Row, addDays, flag, hydrateSalesWithPayments, idOf, inRange, isRowInactive, m, minus, normalizeDateOnly, plus, shopToday, text, timestampOf,
} from './projection-rows';

export interface DashboardInput {
  sales?: Row[];
  salePayments?: Row[];
  purchases?: Row[];
  expenses?: Row[];
  clientPayments?: Row[];
  supplierPayments?: Row[];
  clients?: Row[];
  suppliers?: Row[];
  funds?: Row[];
  products?: Row[];
  pendingJobs?: OutboxJob[];
  overlayOptions?: OverlayOptions;
  baseIncludesPendingCreates?: boolean;
  startDate?: string | null;
  endDate?: string | null;
  todayIso?: string | null;
  timeZone?: string | null;
  now?: number;
}

const SUNDAY_FIRST = ['الأحد', 'الإثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];
const t2 = (v: Thousandths) => moneyToText(v, 2);
const BANK = new Set(['bank', 'card', 'bank_transfer']);

interface Split { total: Thousandths; cash: Thousandths; bank: Thousandths; credit: Thousandths }

function saleSplit(s: Row): Split {
  const out: Split = { total: m(s['amount']), cash: 0, bank: 0, credit: 0 };
  const lines = paymentsOf(s);
  const put = (method: string, a: Thousandths) => {
    if (method === 'cash') out.cash = plus(out.cash, a);
    else if (BANK.has(method)) out.bank = plus(out.bank, a);
    else if (method === 'credit') out.credit = plus(out.credit, a);
  };
  if (lines.length) for (const p of lines) { const a = m(p['amount']); if (a > 0) put(text(p['method'] ?? p['payment_method']), a); }
  else put(text(s['payment_type']) || 'cash', out.total);
  return out;
}

function purchaseSplit(p: Row): Split {
  const total = m(p['amount']);
  const type = text(p['payment_type']) || 'credit';
  if (type === 'cash') return { total, cash: total, bank: 0, credit: 0 };
  if (type === 'bank') return { total, cash: 0, bank: total, credit: 0 };
  const cash = m(p['paid_cash']);
  const bank = m(p['paid_bank']);
  const left = minus(total, plus(cash, bank));
  return { total, cash, bank, credit: left > 0 ? left : 0 };
}

const dateOf = (r: Row) => r['sale_date'] ?? r['purchase_date'] ?? r['expense_date'] ?? r['payment_date'] ?? r['created_at'];
const receiptSigned = (v: Row) => (!v['transaction_type'] || v['transaction_type'] === 'receipt' ? m(v['amount']) : -m(v['amount']));
const offsetLike = (v: Row) => ['offset', 'clearing'].includes(text(v['payment_method']));

/** The dashboard's figures for a period from the device's rows and the pending jobs; amounts as texts with two decimals. */
export function buildLocalDashboardSummary(input: DashboardInput): Row {
  const zone = input.timeZone ?? null;
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const base = !!input.baseIncludesPendingCreates;
  const start = normalizeDateOnly(input.startDate);
  const end = normalizeDateOnly(input.endDate);
  const range = start || end ? { start, end } : null;
  const today = normalizeDateOnly(input.todayIso) ?? shopToday(zone, input.now ?? Date.now());
  const active = (rows: Row[]) => rows.filter((r) => !isRowInactive(r));

  const sales = active(ctx.project('sale', hydrateSalesWithPayments(input.sales ?? [], input.salePayments ?? []), 'sale', 'sale_date'));
  const purchases = active(ctx.project('purchase', input.purchases ?? [], 'purchase', 'purchase_date'));
  const expenses = active(ctx.project('expense', input.expenses ?? [], 'expense', 'expense_date'));
  const vouchers = active(ctx.project('payment', input.clientPayments ?? [], 'payment', 'payment_date'));
  const supplierVouchers = active(ctx.project('supplier_payment', input.supplierPayments ?? [], 'supplier_payment', 'payment_date'));
  const within = (r: Row) => inRange(dateOf(r), range, zone);
  const day = (r: Row) => normalizeDateOnly(dateOf(r), zone);

  type Totals = Split & { count: number };
  const split = (rows: Row[], f: (r: Row) => Split) => rows.reduce<Totals>((s, r) => {
    const x = f(r);
    return { count: s.count + 1, total: plus(s.total, x.total), cash: plus(s.cash, x.cash), bank: plus(s.bank, x.bank), credit: plus(s.credit, x.credit) };
  }, { count: 0, total: 0, cash: 0, bank: 0, credit: 0 });
  const S = split(sales.filter(within), saleSplit);
  const P = split(purchases.filter(within), purchaseSplit);
  const inExpenses = expenses.filter(within);
  const E = inExpenses.reduce((s, e) => plus(s, m(e['amount'])), 0);
  const inVouchers = vouchers.filter((v) => within(v) && !offsetLike(v));
  const CV = inVouchers.reduce((s, v) => plus(s, receiptSigned(v)), 0);
  const inSupplier = supplierVouchers.filter((v) => within(v) && !offsetLike(v));
  const SV = inSupplier.reduce((s, v) => plus(s, m(v['amount'])), 0);

  const parties = (rows: Row[], kind: 'client' | 'supplier', part: 'clients' | 'suppliers') => rows
    .map((r) => ctx.patch(kind, r))
    .filter((r) => !flag(r['is_deleted']) && r['is_active'] !== false && r['is_active'] !== 0)
    .map((r) => ({ r, balance: plus(m(r['balance']), ctx.delta(part, r['id'], base)) }))
    .filter((x) => x.balance > 0)
    .sort((a, b) => b.balance - a.balance);
  const debtors = parties(input.clients ?? [], 'client', 'clients');
  const owed = parties(input.suppliers ?? [], 'supplier', 'suppliers');
  const sumOf = (xs: { balance: Thousandths }[]) => xs.reduce((s, x) => plus(s, x.balance), 0);
  const top = (xs: { r: Row; balance: Thousandths }[], nameField: string) => xs.slice(0, 5).map(({ r, balance }) => ({ id: r['id'], name: r[nameField] ?? r['name'] ?? '', phone: r['phone'] ?? '', balance: t2(balance) }));

  const funds = (input.funds ?? []).map((f) => ctx.patch('fund', f)).filter((f) => !flag(f['is_deleted'])).map((f) => ({ f, balance: plus(m(f['balance']), ctx.delta('funds', f['id'], base)) }));
  const isActive = (f: Row) => f['is_active'] !== false && f['is_active'] !== 0;
  const totalCash = funds.filter(({ f }) => isActive(f)).reduce((s, x) => plus(s, x.balance), 0);

  const products = (input.products ?? []).map((p) => ctx.patch('product', p)).filter((p) => !flag(p['is_deleted']) && p['is_active'] !== false && p['is_active'] !== 0);
  let stockValue = 0;
  const low: { p: Row; qty: number }[] = [];
  for (const p of products) {
    const qty = Math.round(((Number(p['stock_quantity']) || 0) + ctx.stock(p['id'], base)) * 1e6) / 1e6;
    const price = m(p['purchase_price']);
    if (price > 0 && qty > 0) stockValue = plus(stockValue, Math.round(price * qty));
    const min = p['min_stock_alert'];
    if (min !== null && min !== undefined && min !== '' && Number.isFinite(Number(min)) && qty <= Number(min)) low.push({ p, qty });
  }
  low.sort((a, b) => a.qty - b.qty);

  const inflow = plus(S.cash, S.bank, CV);
  const outflow = plus(P.cash, P.bank, SV, E);
  const surplus = minus(S.total, P.total);
  const operating = minus(surplus, E);
  const salesOn = (from: string, to: string) => sales.filter((s) => { const d = day(s); return d !== null && d >= from && d <= to; });
  const purchasesOn = (from: string, to: string) => purchases.filter((p) => { const d = day(p); return d !== null && d >= from && d <= to; }).reduce((s, p) => plus(s, m(p['amount'])), 0);
  const todayVouchers = vouchers.filter((v) => day(v) === today && !offsetLike(v)).reduce((s, v) => plus(s, receiptSigned(v)), 0);
  const todayCredit = salesOn(today, today).reduce((s, x) => plus(s, saleSplit(x).credit), 0);

  const chartDates = Array.from({ length: 7 }, (_, i) => addDays(today, i - 6));
  const recent: Row[] = [
    ...sales.filter(within).map((s) => ({ id: s['id'], serial: s['serial'] ?? s['local_receipt_number'] ?? s['id'], type: 'sale', type_label: 'فاتورة مبيعات', date: s['sale_date'] ?? s['created_at'], amount: t2(m(s['amount'])), payment_type: s['payment_type'] ?? null, name: s['client_name'] || 'زبون نقدي', details: s['note'] ?? null })),
    ...purchases.filter(within).map((p) => ({ id: p['id'], serial: p['serial'] ?? p['invoice_number'] ?? p['id'], type: 'purchase', type_label: 'فاتورة شراء', date: p['purchase_date'] ?? p['created_at'], amount: t2(m(p['amount'])), payment_type: p['payment_type'] ?? null, name: p['supplier_name'] || 'مورد عام', details: p['note'] ?? null })),
    ...inVouchers.map((v) => ({ id: v['id'], serial: v['serial'] ?? v['id'], type: 'client_payment', type_label: 'سند قبض زبون', date: v['payment_date'] ?? v['created_at'], amount: t2(m(v['amount'])), payment_type: v['payment_method'] ?? null, name: v['client_name'] || 'زبون', details: v['notes'] ?? null })),
    ...inSupplier.map((v) => ({ id: v['id'], serial: v['serial'] ?? v['id'], type: 'supplier_payment', type_label: 'دفعة سداد مورد', date: v['payment_date'] ?? v['created_at'], amount: t2(m(v['amount'])), payment_type: v['payment_method'] ?? null, name: v['supplier_name'] || 'مورد', details: v['notes'] ?? null })),
    ...inExpenses.map((e) => ({ id: e['id'], serial: e['serial'] ?? e['id'], type: 'expense', type_label: 'سند مصروفات', date: e['expense_date'] ?? e['created_at'], amount: t2(m(e['amount'])), payment_type: e['payment_method'] ?? null, name: e['category_name'] || 'نثريات عامة', details: e['description'] ?? null })),
  ].map((r, i) => ({ r, i })).sort((a, b) => timestampOf(b.r['date']) - timestampOf(a.r['date']) || a.i - b.i).slice(0, 10).map((x) => x.r);

  const splitText = (x: Totals) => ({ count: x.count, total: t2(x.total), cash: t2(x.cash), bank: t2(x.bank), credit: t2(x.credit) });
  return {
    period: { start_date: start, end_date: end },
    sales: splitText(S),
    purchases: splitText(P),
    expenses: { count: inExpenses.length, total: t2(E) },
    client_payments: { count: inVouchers.length, total: t2(CV) },
    supplier_payments: { count: inSupplier.length, total: t2(SV) },
    debts: { clients: { count: debtors.length, total: t2(sumOf(debtors)) }, suppliers: { count: owed.length, total: t2(sumOf(owed)) } },
    funds: {
      total_cash: t2(totalCash),
      list: funds.map(({ f, balance }) => ({ id: f['id'], fund_name: f['fund_name'] ?? f['name'] ?? '', fund_type: f['fund_type'] || 'cash', balance: t2(balance), is_active: isActive(f), is_default: flag(f['is_default']) })),
    },
    inventory: {
      products_count: products.length, total_value: t2(stockValue), low_stock_count: low.length,
      low_stock: low.slice(0, 6).map(({ p, qty }) => ({ id: p['id'], product_name: p['product_name'] ?? p['name'] ?? '', barcode: p['barcode'] ? String(p['barcode']) : null, stock_quantity: Math.round(qty * 100) / 100, min_stock_alert: Math.round(Number(p['min_stock_alert']) * 100) / 100, purchase_price: p['purchase_price'] ?? null })),
    },
    cash_flow: { inflow: t2(inflow), outflow: t2(outflow), net: t2(minus(inflow, outflow)) },
    profit: { net_surplus: t2(surplus), operating: t2(operating), gross_margin_pct: S.total > 0 ? Math.trunc((operating * 100) / S.total) : 0 },
    trends: {
      daily_client_payments: t2(todayVouchers), daily_client_debts: t2(todayCredit), daily_purchases: t2(purchasesOn(today, today)),
      weekly_purchases: t2(purchasesOn(addDays(today, -6), today)), monthly_purchases: t2(purchasesOn(addDays(today, -30), today)),
    },
    top_debtors: top(debtors, 'client_name'),
    top_suppliers: top(owed, 'supplier_name'),
    recent_operations: recent,
    chart: {
      labels: chartDates.map((d) => SUNDAY_FIRST[new Date(`${d}T00:00:00Z`).getUTCDay()]),
      dates: chartDates,
      sales: chartDates.map((d) => Number(t2(salesOn(d, d).reduce((s, x) => plus(s, m(x['amount'])), 0)))),
      purchases: chartDates.map((d) => Number(t2(purchasesOn(d, d)))),
    },
    offline_estimate: true,
  };
}
