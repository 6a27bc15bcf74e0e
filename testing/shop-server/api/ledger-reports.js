'use strict';

const { storeOf } = require('./jobs');
const { toMilli } = require('../party-ledger');
const { shopDay } = require('../fund-ledger');
const { ledger } = require('./accounting');
const { warehousesOf, defaultWarehouse } = require('./inventory');

// The reports that read more than the trial balance: the cash flow from the
// entries that move the cash accounts, the ages of what clients and
// suppliers owe from their documents, and each warehouse's gross profit
// from its sales and returns.

const CASH = new Set(['1101', '1102', '1103', '1105']);
const OPERATING_LABELS = {
  'sales.QuickSale': 'تحصيلات المبيعات', 'sales.SaleReturn': 'مردودات المبيعات', 'purchases.QuickPurchase': 'مدفوعات المشتريات',
  'purchases.PurchaseReturn': 'مردودات المشتريات', 'payments.ClientPayment': 'مقبوضات الزبائن', 'payments.SupplierPayment': 'مدفوعات الموردين',
  'expenses.Expense': 'المصروفات التشغيلية', 'hr.SalaryPayment': 'الرواتب', 'hr.EmployeeAdvance': 'سلف الموظفين',
};
const OTHER_LABELS = { 'ledger.OpeningEntry': 'القيد الافتتاحي', 'ledger.ManualEntry': 'قيود يدوية', 'ledger.FxRevaluation': 'فروق العملة' };

const day = (ctx, at) => shopDay(at, ledger.zoneOf(ctx));
const todayOf = (ctx) => day(ctx, new Date(ctx.server.clock.now()).toISOString());

/** Where an entry's cash movement belongs, by what it was posted against. */
function sectionOf(e, counterCodes) {
  if (counterCodes.includes('1103') || e.cashCodes.includes('1103')) return 'unsourced_cash';
  if (!e.source_type || OTHER_LABELS[e.source_type] || e.reference_type === 'manual' || e.reference_type === 'reversal') return 'other_activities';
  if (counterCodes.some((c) => c.startsWith('12'))) return 'investing_activities';
  if (counterCodes.some((c) => c.startsWith('3')) || e.source_type === 'partners.PartnerTransaction') return 'financing_activities';
  return 'operating_activities';
}

function cashFlow(ctx, q) {
  const { posted, money } = ledger;
  const all = posted(ctx);
  const cashOf = (e) => e.lines.filter((l) => CASH.has(l.account_code)).reduce((t, l) => t + toMilli(l.debit) - toMilli(l.credit), 0);
  const opening = all.filter((e) => q.from_date && day(ctx, e.entry_date ?? e.created_at) < q.from_date).reduce((t, e) => t + cashOf(e), 0);
  const sections = { operating_activities: new Map(), investing_activities: new Map(), financing_activities: new Map(), unsourced_cash: new Map(), other_activities: new Map() };
  let net = 0;
  for (const e of posted(ctx, { from: q.from_date, to: q.to_date })) {
    const moved = cashOf(e);
    if (moved === 0) continue;
    const counter = e.lines.filter((l) => !CASH.has(l.account_code)).map((l) => l.account_code);
    const section = sectionOf({ ...e, cashCodes: e.lines.filter((l) => CASH.has(l.account_code)).map((l) => l.account_code) }, counter);
    const label = (section === 'other_activities' ? OTHER_LABELS[e.source_type] : OPERATING_LABELS[e.source_type])
      ?? (section === 'unsourced_cash' ? 'إيداعات غير مثبتة المصدر' : e.reference_type === 'reversal' ? 'قيود عكسية' : e.description);
    sections[section].set(label, (sections[section].get(label) ?? 0) + moved);
    net += moved;
  }
  const rows = (m) => [...m].map(([label, amount]) => ({ label, amount: money(ctx, amount) }));
  const total = (m) => money(ctx, [...m.values()].reduce((t, v) => t + v, 0));
  return {
    from_date: q.from_date ?? null, to_date: q.to_date ?? null,
    ...Object.fromEntries(Object.entries(sections).map(([k, m]) => [k, rows(m)])),
    ...Object.fromEntries(Object.entries(sections).map(([k, m]) => [`${k}_total`, total(m)])),
    opening_cash: money(ctx, opening), net_change: money(ctx, net), closing_cash: money(ctx, opening + net),
  };
}

const BUCKETS = [['0_30', 30], ['31_60', 60], ['61_90', 90], ['over_90', Infinity]];
const daysBetween = (from, to) => Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000);

/**
 * What a party owes, spread over the documents that made the debt, newest
 * first (what was paid settled the oldest), each part aged from its date to
 * `asOf`; a debt older than every document counts as over 90 days.
 */
function ageOf(balance, debts, asOf) {
  const out = Object.fromEntries(BUCKETS.map(([k]) => [k, 0]));
  let left = balance;
  for (const d of [...debts].sort((a, b) => b.date.localeCompare(a.date))) {
    if (left <= 0) break;
    const part = Math.min(left, d.amount);
    const age = Math.max(0, daysBetween(d.date, asOf));
    out[BUCKETS.find(([, limit]) => age <= limit)[0]] += part;
    left -= part;
  }
  if (left > 0) out.over_90 += left;
  return out;
}

function aged(kind) {
  return (ctx, q) => {
    const { money } = ledger;
    const store = storeOf(ctx);
    const asOf = q.as_of || todayOf(ctx);
    const live = (name) => store.list(name).filter((d) => !d.is_cancelled);
    const balances = store.balances()[kind === 'receivables' ? 'clients' : 'suppliers'];
    const parties = store.list(kind === 'receivables' ? 'clients' : 'suppliers');
    const dateOf = (d, field) => String(d[field] ?? day(ctx, d.created_at)).slice(0, 10);
    const debtsOf = (p) => {
      const opening = toMilli(p.opening_balance) > 0 ? [{ amount: toMilli(p.opening_balance), date: dateOf(p, 'opening_balance_date') }] : [];
      if (kind === 'receivables') {
        return [...opening, ...live('sales').filter((s) => String(s.client) === String(p.id)).map((s) => ({
          amount: (Array.isArray(s.payments) && s.payments.length ? s.payments.filter((x) => x.method === 'credit').reduce((t, x) => t + toMilli(x.amount), 0)
            : s.payment_type === 'credit' ? toMilli(s.amount) : 0), date: dateOf(s, 'sale_date') }))];
      }
      return [...opening, ...live('purchases').filter((x) => String(x.supplier) === String(p.id)).map((x) => ({
        amount: x.payment_type === 'credit' ? toMilli(x.amount) - toMilli(x.paid_cash) - toMilli(x.paid_bank) : 0, date: dateOf(x, 'purchase_date') }))];
    };
    const totals = Object.fromEntries(BUCKETS.map(([k]) => [k, 0]));
    const rows = [];
    for (const p of parties) {
      const balance = toMilli(balances[String(p.id)]);
      if (balance <= 0) continue;
      const ages = ageOf(balance, debtsOf(p).filter((d) => d.amount > 0 && d.date <= asOf), asOf);
      for (const [k] of BUCKETS) totals[k] += ages[k];
      rows.push({ party_id: p.id, name: p.client_name ?? p.supplier_name, balance: money(ctx, balance), ...Object.fromEntries(BUCKETS.map(([k]) => [k, money(ctx, ages[k])])) });
    }
    rows.sort((a, b) => toMilli(b.balance) - toMilli(a.balance));
    return { as_of: asOf, kind, buckets: Object.fromEntries(BUCKETS.map(([k]) => [k, money(ctx, totals[k])])),
      total: money(ctx, Object.values(totals).reduce((t, v) => t + v, 0)), rows };
  };
}

/** Each warehouse's sales less returns and their cost (the line's cost, else the product's purchase price), in the dates. */
function branches(ctx, q) {
  const { money } = ledger;
  const store = storeOf(ctx);
  const products = new Map(store.list('products').map((p) => [String(p.id), p]));
  const inRange = (d, field) => { const at = day(ctx, d[field] ?? d.created_at); return (!q.from_date || at >= q.from_date) && (!q.to_date || at <= q.to_date); };
  const costOf = (items) => (items ?? []).reduce((t, i) => {
    const unit = i.unit_cost ?? i.cost_price ?? products.get(String(i.product))?.purchase_price ?? 0;
    return t + Math.round(toMilli(unit) * Number(i.base_quantity ?? i.quantity ?? 0));
  }, 0);
  const fallback = defaultWarehouse(ctx).id;
  const figures = new Map(warehousesOf(ctx).map((w) => [String(w.id), { revenue: 0, cost: 0, count: 0 }]));
  const add = (warehouse, revenue, cost) => {
    const f = figures.get(String(warehouse ?? fallback)) ?? figures.get(String(fallback));
    f.revenue += revenue;
    f.cost += cost;
    f.count += 1;
  };
  for (const s of store.list('sales').filter((d) => !d.is_cancelled && inRange(d, 'sale_date'))) add(s.warehouse, toMilli(s.amount), costOf(s.items));
  for (const r of store.list('sale_returns').filter((d) => !d.is_cancelled && inRange(d, 'return_date'))) add(r.warehouse, -toMilli(r.total_amount ?? r.amount), -costOf(r.items));
  const rows = warehousesOf(ctx).map((w) => {
    const f = figures.get(String(w.id));
    return { warehouse: w.id, name: w.name, documents: f.count, revenue: money(ctx, f.revenue), cost: money(ctx, f.cost), profit: money(ctx, f.revenue - f.cost) };
  });
  const sum = (k) => money(ctx, rows.reduce((t, r) => t + toMilli(r[k]), 0));
  return { from_date: q.from_date ?? null, to_date: q.to_date ?? null, branches: rows, total_revenue: sum('revenue'), total_cost: sum('cost'), total_profit: sum('profit') };
}

/** The capital report's party charts: the largest debts of clients and to suppliers, and the clients' debt by age. */
function partyCharts(ctx, asOf) {
  const receivables = aged('receivables')(ctx, { as_of: asOf });
  const payables = aged('payables')(ctx, { as_of: asOf });
  const top = (rows, key) => rows.slice(0, 5).map((r) => ({ key, label: r.name, value: r.balance }));
  return { top_clients: top(receivables.rows, 'receivables'), top_suppliers: top(payables.rows, 'payables'), aging: receivables.buckets };
}

/** The capital report's expense charts: by category in the dates, the last six months of the shop, and their average. */
function expenseCharts(ctx, q) {
  const { money } = ledger;
  const expenses = storeOf(ctx).list('expenses').filter((e) => !e.is_cancelled);
  const dayOf = (e) => day(ctx, e.expense_date ?? e.created_at);
  const byCategory = new Map();
  for (const e of expenses.filter((x) => (!q.from_date || dayOf(x) >= q.from_date) && (!q.to_date || dayOf(x) <= q.to_date))) {
    const label = e.category_name || 'بلا تصنيف';
    byCategory.set(label, (byCategory.get(label) ?? 0) + toMilli(e.amount));
  }
  const [y, m] = (q.to_date || todayOf(ctx)).split('-').map(Number);
  const months = Array.from({ length: 6 }, (_, i) => { const d = new Date(Date.UTC(y, m - 6 + i, 1)); return d.toISOString().slice(0, 7); });
  const monthly = months.map((month) => ({ label: month, value: expenses.filter((e) => dayOf(e).startsWith(month)).reduce((t, e) => t + toMilli(e.amount), 0) }));
  const average = Math.round(monthly.reduce((t, x) => t + x.value, 0) / months.length);
  return {
    expenses_by_category: [...byCategory].sort((a, b) => b[1] - a[1]).map(([label, value]) => ({ key: 'expenses', label, value: money(ctx, value) })),
    expenses_monthly: monthly.map((x) => ({ label: x.label, value: money(ctx, x.value) })), expenses_monthly_average: money(ctx, average),
  };
}

const { report, READ_REPORTS } = ledger;

module.exports = [
  ['GET', 'accounting/reports/cash-flow/', report(READ_REPORTS, cashFlow)],
  ['GET', 'accounting/reports/aged-receivables/', report(READ_REPORTS, aged('receivables'))],
  ['GET', 'accounting/reports/aged-payables/', report(READ_REPORTS, aged('payables'))],
  ['GET', 'accounting/reports/branch-profitability/', report(READ_REPORTS, branches)],
];
Object.assign(module.exports, { ageOf, partyCharts, expenseCharts });
