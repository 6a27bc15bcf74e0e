'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { toMilli, text } = require('../party-ledger');
const { baseEquivalent, baseOf } = require('../fund-ledger');
const { xlsx } = require('../xlsx');

// The shop's read side, computed from the stored documents: the operations
// log (rows, filters, summary; a cancel leaves a reversal row that can be
// undone), the dashboard, peak hours, the sales report with its audit and
// delivery marks, and the variant groups' allocation report.

const { storeOf } = jobs;
const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const cancelPattern = (path) => new RegExp(`^${escape(path)}([^/]+)/cancel/$`);
const jobRoute = (method, re) => jobs.find(([m, p]) => m === method && p instanceof RegExp && p.source === re.source)?.[2];

// [collection, type, label, direction, party kind, date field, cancel path]
const KINDS = [
  ['sales', 'sale', 'بيعة', 'in', 'client', 'sale_date', 'sales/'],
  ['payments', 'payment', null, null, 'client', 'payment_date', 'payments/'],
  ['sale_returns', 'sale_return', 'مرتجع مبيعات', 'out', 'client', 'return_date', 'sales/returns/'],
  ['purchases', 'purchase', 'فاتورة شراء', 'out', 'supplier', 'purchase_date', 'purchases/'],
  ['purchase_returns', 'purchase_return', 'مرتجع مشتريات', 'in', 'supplier', 'return_date', 'purchases/returns/'],
  ['supplier_payments', 'supplier_payment', 'سند صرف مورد', 'out', 'supplier', 'payment_date', 'payments/supplier-payments/'],
  ['expenses', 'expense', 'مصروف', 'out', 'category', 'expense_date', 'expenses/'],
  ['fund_transfers', 'transfer', 'تحويل بين صندوقين', 'internal', null, 'transfer_date', 'funds/transfers/'],
];

const METHOD_LABELS = { cash: 'كاش', card: 'بطاقة', bank: 'تحويل بنكي', bank_transfer: 'تحويل بنكي', credit: 'آجل (ذمم)', clearing: 'مقاصة', mixed: 'متعدد', transfer: 'تحويل' };

function zoneOf(ctx) {
  return ctx.shop.settings?.timezone || 'UTC';
}

// One formatter per zone: making one per row took seconds over a large shop.
const dayFormats = new Map();
function dayIn(zone, ms) {
  if (!dayFormats.has(zone)) dayFormats.set(zone, new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' }));
  return dayFormats.get(zone).format(ms);
}

/** The shop's calendar date of a stored date: as written when it is a bare date, else the instant in the shop's zone. */
function shopDay(ctx, v) {
  const s = String(v ?? '');
  if (/^\d{4}-\d{2}-\d{2}$/.test(s)) return s;
  const ms = Date.parse(s);
  return Number.isFinite(ms) ? dayIn(zoneOf(ctx), ms) : s.slice(0, 10);
}

function shopHour(ctx, v) {
  const ms = Date.parse(String(v ?? ''));
  if (!Number.isFinite(ms)) return null;
  const h = new Intl.DateTimeFormat('en-GB', { timeZone: zoneOf(ctx), hour: '2-digit', hourCycle: 'h23' }).format(ms);
  return Number(h) % 24;
}

function shopWeekday(day) {
  // 0 Saturday .. 6 Friday.
  return (new Date(`${day}T00:00:00Z`).getUTCDay() + 1) % 7;
}

const today = (ctx) => dayIn(zoneOf(ctx), ctx.server.clock.now());
const addDays = (day, n) => new Date(Date.parse(`${day}T00:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);

function reversalsOf(ctx) {
  ctx.shop.reversals ??= [];
  return ctx.shop.reversals;
}

function operationRows(ctx) {
  const store = storeOf(ctx);
  const names = (c, f) => new Map(store.list(c).map((d) => [String(d.id), d[f]]));
  const clients = names('clients', 'client_name');
  const suppliers = names('suppliers', 'supplier_name');
  const funds = names('funds', 'fund_name');
  const fundCurrency = new Map(store.list('funds').map((f) => [String(f.id), String(f.currency_code || baseOf(ctx)).toUpperCase()]));
  const categories = names('expense_categories', 'name');
  const out = [];
  for (const [collection, type, label, direction, kind, dateField] of KINDS) {
    for (const d of store.list(collection)) {
      const receipt = type !== 'payment' || (d.transaction_type ?? 'receipt') === 'receipt';
      const partyId = kind === 'client' ? d.client : kind === 'supplier' ? d.supplier : kind === 'category' ? d.category : null;
      const counterparty = kind === 'client' ? clients.get(String(partyId)) ?? d.client_name ?? 'زبون نقدي'
        : kind === 'supplier' ? suppliers.get(String(partyId)) ?? d.supplier_name ?? 'مورّد'
          : kind === 'category' ? categories.get(String(partyId)) ?? d.category_name ?? d.description ?? 'مصروف عام'
            : `${funds.get(String(d.source_fund)) ?? ''} ← ${funds.get(String(d.dest_fund)) ?? ''}`;
      const method = type === 'purchase_return' ? d.refund_method ?? 'credit' : type === 'transfer' ? 'transfer' : d.payment_type ?? d.payment_method ?? d.refund_method ?? 'cash';
      out.push({
        id: d.id, serial: d.serial ?? d.reference_number ?? d.return_number ?? d.invoice_number ?? null, client_uuid: d.client_uuid ?? null, group_id: d.group_id ?? null,
        type, typeLabel: label ?? (receipt ? 'سند قبض' : 'سند صرف'), direction: direction ?? (receipt ? 'in' : 'out'),
        counterparty, counterpartyKind: kind, counterpartyId: partyId ?? null, recipient: d.purchaser ?? d.recipient ?? '',
        amount: toMilli(d.total_amount ?? d.amount) / 1000,
        // A transfer moves the source fund's money: its amount is in that fund's currency.
        ...(type === 'transfer' && fundCurrency.get(String(d.source_fund)) !== baseOf(ctx) ? { currency_code: fundCurrency.get(String(d.source_fund)) } : {}),
        discount: toMilli(d.discount ?? d.discount_amount) / 1000,
        paymentMethod: type === 'purchase_return' ? 'على الحساب' : method ? METHOD_LABELS[method] ?? method : '—', paymentMethodRaw: method, fundName: funds.get(String(d.fund ?? d.source_fund)) ?? '',
        note: d.notes ?? d.note ?? d.description ?? '', internal_note: d.internal_note ?? '', date: d[dateField] ?? d.date ?? d.created_at,
        is_cancelled: d.is_cancelled === true, reversedOperationId: null, is_pending_sync: false, sync_status: 'synced',
        created_by: d.created_by ?? null, created_by_name: d.created_by_name ?? null,
      });
    }
  }
  for (const r of reversalsOf(ctx)) {
    const original = out.find((o) => o.type === r.type && String(o.id) === String(r.original));
    if (!original) continue;
    out.push({ ...original, id: r.id, serial: `REV-${original.serial ?? original.id}`, typeLabel: `قيد عكسي — ${original.typeLabel}`,
      is_cancelled: false, reversedOperationId: original.id, date: r.date, note: r.reason || original.note });
  }
  // Each instant parsed once and one collator: a large shop's log sorts in a moment.
  const keyed = out.map((r) => ({ r, at: Date.parse(r.date), id: String(r.id) }));
  const ids = new Intl.Collator().compare;
  return keyed.sort((a, b) => b.at - a.at || ids(b.id, a.id)).map((k) => k.r);
}

const contains = (needle, ...fields) => fields.some((f) => f !== null && f !== undefined && String(f).toLowerCase().includes(needle));

function filtered(ctx) {
  const q = ctx.url.searchParams;
  const get = (k) => { const v = (q.get(k) ?? '').trim(); return v && v !== 'all' ? v : null; };
  const search = (q.get('search') ?? '').trim().toLowerCase();
  const type = get('type');
  const method = get('method');
  const status = get('status');
  const user = get('user');
  let from = get('date_from');
  let to = get('date_to');
  if (!from && !to) {
    const range = get('date_range');
    const t = today(ctx);
    if (range === 'today') from = to = t;
    else if (range === 'week') [from, to] = [addDays(t, -7), t];
    else if (range === 'month') [from, to] = [addDays(t, -30), t];
  }
  return operationRows(ctx).filter((r) => {
    if (type && r.type !== type) return false;
    if (method && !(method === 'bank' ? ['bank', 'bank_transfer', 'card'].includes(r.paymentMethodRaw) : r.paymentMethodRaw === method)) return false;
    const inactive = r.is_cancelled || r.reversedOperationId !== null;
    if (status === 'active' && inactive) return false;
    if (status === 'cancelled' && !inactive) return false;
    if (user && String(r.created_by) !== user) return false;
    const day = shopDay(ctx, r.date);
    if (from && day < from) return false;
    if (to && day > to) return false;
    return !search || contains(search, r.counterparty, r.serial, r.note, r.recipient, r.fundName, r.id);
  });
}

function operations(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const list = filtered(ctx);
  if (q.get('export') === 'excel') return exportSheet(ctx, list);
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 30, 1), 200);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const pages = Math.max(1, Math.ceil(list.length / size));
  return { body: { count: list.length, next: page < pages ? `page=${page + 1}` : null, previous: page > 1 ? `page=${page - 1}` : null, results: list.slice((page - 1) * size, page * size), is_offline: false } };
}

const EXPORT_COLUMNS = ['التاريخ', 'النوع', 'الرقم', 'الطرف', 'المبلغ', 'الخصم', 'طريقة الدفع', 'الصندوق', 'الحالة', 'المستخدم', 'ملاحظات'];

/** The filtered rows, every page of them, as the shop's spreadsheet: newest first, times on the shop's clock. */
function exportSheet(ctx, list) {
  const when = new Intl.DateTimeFormat('en-CA', { timeZone: zoneOf(ctx), year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
  const at = (v) => {
    const ms = Date.parse(String(v ?? ''));
    return Number.isFinite(ms) ? when.format(ms).replace(', ', ' ') : String(v ?? '');
  };
  const state = (r) => (r.reversedOperationId !== null ? 'قيد عكسي' : r.is_cancelled ? 'ملغاة' : 'قائمة');
  const rows = list.map((r) => [at(r.date), r.typeLabel, r.serial ?? '', r.counterparty ?? '', r.amount, r.discount, r.paymentMethod, r.fundName,
    state(r), r.created_by_name ?? '', r.note ?? '']);
  return {
    body: xlsx([EXPORT_COLUMNS, ...rows], 'سجل العمليات'),
    headers: {
      'Content-Type': 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent('سجل_العمليات.xlsx')}`,
    },
  };
}

function summary(ctx) {
  ctx.user();
  const sums = { in: 0, out: 0, internal: 0 };
  const byType = new Map();
  const users = new Map();
  let cancelled = 0;
  const list = filtered(ctx);
  for (const r of list) {
    const off = r.is_cancelled || r.reversedOperationId !== null;
    const t = byType.get(r.type) ?? { type: r.type, label: r.typeLabel, direction: r.direction, count: 0, cancelled: 0, total: 0 };
    byType.set(r.type, t);
    t.count += 1;
    if (off) { cancelled += 1; t.cancelled += 1; } else { sums[r.direction] += toMilli(r.amount); t.total += toMilli(r.amount); }
    if (r.created_by !== null) {
      const u = users.get(String(r.created_by)) ?? { id: r.created_by, name: r.created_by_name ?? String(r.created_by), count: 0 };
      users.set(String(r.created_by), u);
      u.count += 1;
    }
  }
  return { body: {
    in: sums.in / 1000, out: sums.out / 1000, net: (sums.in - sums.out) / 1000, internal: sums.internal / 1000, count: list.length, cancelled,
    by_type: [...byType.values()].map((t) => ({ ...t, total: t.total / 1000 })), users: [...users.values()],
  } };
}

/** A cancel of a document leaves a reversal row; cancelling that reversal restores the document. */
function cancelWrapper(collection, type, path) {
  const original = jobRoute('POST', cancelPattern(path));
  return (ctx) => {
    ctx.user();
    const id = ctx.params[0];
    const reversals = reversalsOf(ctx);
    const rev = reversals.find((r) => String(r.id) === String(id) && r.type === type);
    const store = storeOf(ctx);
    if (rev) {
      const doc = store.find(collection, rev.original);
      if (doc) store.update(doc, { is_cancelled: false });
      reversals.splice(reversals.indexOf(rev), 1);
      return { body: { message: 'تمت إعادة تفعيل العملية', id: rev.original } };
    }
    const before = store.find(collection, id);
    if (before?.is_cancelled) throw new HttpError(400, { error: 'العملية ملغاة من قبل' });
    const reply = original(ctx);
    const doc = reply.body;
    reversals.push({ id: `${store.nextId++}`, type, original: doc.id, reason: ctx.body?.reason ?? '', date: new Date(ctx.server.clock.now()).toISOString() });
    return { body: { ...doc, message: 'تم إلغاء العملية وتحديث الأرصدة بنجاح' } };
  };
}

// ---- dashboard ----

function saleSplit(s) {
  const out = { cash: 0, bank: 0, credit: 0 };
  const lines = Array.isArray(s.payments) ? s.payments : [];
  const put = (m, a) => { if (m === 'cash') out.cash += a; else if (['bank', 'card', 'bank_transfer'].includes(m)) out.bank += a; else if (m === 'credit') out.credit += a; };
  if (lines.length) for (const p of lines) { if (toMilli(p.amount) > 0) put(p.method ?? p.payment_method, toMilli(p.amount)); }
  else put(s.payment_type ?? 'cash', toMilli(s.amount));
  return out;
}

function purchaseSplit(p) {
  const total = toMilli(p.amount);
  const type = p.payment_type ?? 'credit';
  if (type === 'cash') return { cash: total, bank: 0, credit: 0 };
  if (type === 'bank') return { cash: 0, bank: total, credit: 0 };
  const cash = toMilli(p.paid_cash);
  const bank = toMilli(p.paid_bank);
  return { cash, bank, credit: Math.max(0, total - cash - bank) };
}

function dashboard(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const q = ctx.url.searchParams;
  const start = q.get('start_date') || null;
  const end = q.get('end_date') || null;
  const t = today(ctx);
  const live = (c) => store.list(c).filter((d) => !d.is_cancelled);
  const dayOf = (d, f) => shopDay(ctx, d[f] ?? d.created_at);
  const inRange = (d, f) => { const day = dayOf(d, f); return (!start || day >= start) && (!end || day <= end); };
  const sales = live('sales');
  const purchases = live('purchases');
  const totals = (rows, f, split) => rows.filter((d) => inRange(d, f)).reduce((s, d) => {
    const x = split(d);
    return { count: s.count + 1, total: s.total + toMilli(d.amount), cash: s.cash + x.cash, bank: s.bank + x.bank, credit: s.credit + x.credit };
  }, { count: 0, total: 0, cash: 0, bank: 0, credit: 0 });
  const S = totals(sales, 'sale_date', saleSplit);
  const P = totals(purchases, 'purchase_date', purchaseSplit);
  const expenses = live('expenses').filter((e) => inRange(e, 'expense_date'));
  const E = expenses.reduce((s, e) => s + toMilli(e.amount), 0);
  const signed = (v) => ((v.transaction_type ?? 'receipt') === 'receipt' ? toMilli(v.amount) : -toMilli(v.amount));
  const vouchers = live('payments').filter((v) => inRange(v, 'payment_date') && !['offset', 'clearing'].includes(v.payment_method));
  const CV = vouchers.reduce((s, v) => s + signed(v), 0);
  const supplierVouchers = live('supplier_payments').filter((v) => inRange(v, 'payment_date') && !['offset', 'clearing'].includes(v.payment_method));
  const SV = supplierVouchers.reduce((s, v) => s + toMilli(v.amount), 0);
  const balances = store.balances();
  const owing = (c, name) => store.list(c).map((p) => ({ id: p.id, name: p[name], phone: p.phone ?? '', b: toMilli(balances[c][String(p.id)]) })).filter((p) => p.b > 0).sort((a, b) => b.b - a.b);
  const debtors = owing('clients', 'client_name');
  const owed = owing('suppliers', 'supplier_name');
  const fundsList = store.list('funds').map((f) => {
    const balance = balances.funds[String(f.id)] ?? '0.00';
    return { id: f.id, fund_name: f.fund_name, fund_type: f.fund_type ?? 'cash', currency_code: String(f.currency_code || baseOf(ctx)).toUpperCase(), balance,
      base_equivalent_balance: baseEquivalent(ctx, f, balance), is_active: f.is_active !== false, is_default: f.is_default === true };
  });
  // Each fund counts in the base currency; one whose currency has no rate cannot be counted.
  const totalCash = fundsList.filter((f) => f.is_active).reduce((s, f) => s + toMilli(f.base_equivalent_balance ?? 0), 0);
  const products = store.list('products').filter((p) => p.is_active !== false);
  const stock = balances.products ?? {};
  let value = 0;
  const low = [];
  for (const p of products) {
    const qty = Number(stock[String(p.id)] ?? p.opening_stock ?? 0);
    if (toMilli(p.purchase_price) > 0 && qty > 0) value += Math.round(toMilli(p.purchase_price) * qty);
    if (p.min_stock_alert !== undefined && p.min_stock_alert !== null && qty <= Number(p.min_stock_alert)) low.push({ id: p.id, product_name: p.product_name, barcode: p.barcode ?? null, stock_quantity: qty, min_stock_alert: Number(p.min_stock_alert), purchase_price: p.purchase_price ?? null });
  }
  low.sort((a, b) => a.stock_quantity - b.stock_quantity);
  const purchasesBetween = (a, b) => purchases.filter((p) => { const d = dayOf(p, 'purchase_date'); return d >= a && d <= b; }).reduce((s, p) => s + toMilli(p.amount), 0);
  const dates = Array.from({ length: 7 }, (_, i) => addDays(t, i - 6));
  const SUNDAY_FIRST = ['الأحد', 'الإثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];
  const recent = [
    ...sales.filter((s) => inRange(s, 'sale_date')).map((s) => ({ id: s.id, serial: s.serial ?? s.id, type: 'sale', type_label: 'فاتورة مبيعات', date: s.sale_date ?? s.created_at, amount: text(toMilli(s.amount)), payment_type: s.payment_type ?? 'cash', name: s.client_name ?? 'زبون نقدي', details: s.note ?? '' })),
    ...vouchers.map((v) => ({ id: v.id, serial: v.serial ?? v.id, type: 'client_payment', type_label: 'سند قبض زبون', date: v.payment_date ?? v.created_at, amount: text(toMilli(v.amount)), payment_type: v.payment_method, name: v.client_name ?? 'زبون', details: v.notes ?? '' })),
  ].sort((a, b) => Date.parse(b.date) - Date.parse(a.date)).slice(0, 10);
  const split = (x) => ({ count: x.count, total: text(x.total), cash: text(x.cash), bank: text(x.bank), credit: text(x.credit) });
  const inflow = S.cash + S.bank + CV;
  const outflow = P.cash + P.bank + SV + E;
  const operating = S.total - P.total - E;
  return { body: {
    period: { start_date: start, end_date: end }, sales: split(S), purchases: split(P), expenses: { count: expenses.length, total: text(E) },
    client_payments: { count: vouchers.length, total: text(CV) }, supplier_payments: { count: supplierVouchers.length, total: text(SV) },
    debts: { clients: { count: debtors.length, total: text(debtors.reduce((s, d) => s + d.b, 0)) }, suppliers: { count: owed.length, total: text(owed.reduce((s, d) => s + d.b, 0)) } },
    funds: { total_cash: text(totalCash), list: fundsList },
    inventory: { products_count: products.length, total_value: text(value), low_stock_count: low.length, low_stock: low.slice(0, 6) },
    cash_flow: { inflow: text(inflow), outflow: text(outflow), net: text(inflow - outflow) },
    profit: { net_surplus: text(S.total - P.total), operating: text(operating), gross_margin_pct: S.total > 0 ? Math.trunc((operating * 100) / S.total) : 0 },
    trends: {
      daily_client_payments: text(live('payments').filter((v) => dayOf(v, 'payment_date') === t && !['offset', 'clearing'].includes(v.payment_method)).reduce((s, v) => s + signed(v), 0)),
      daily_client_debts: text(sales.filter((s) => dayOf(s, 'sale_date') === t).reduce((s, x) => s + saleSplit(x).credit, 0)),
      daily_purchases: text(purchasesBetween(t, t)), weekly_purchases: text(purchasesBetween(addDays(t, -6), t)), monthly_purchases: text(purchasesBetween(addDays(t, -30), t)),
    },
    top_debtors: debtors.slice(0, 5).map((d) => ({ id: d.id, name: d.name, phone: d.phone, balance: text(d.b) })),
    top_suppliers: owed.slice(0, 5).map((d) => ({ id: d.id, name: d.name, phone: d.phone, balance: text(d.b) })),
    recent_operations: recent,
    chart: {
      labels: dates.map((d) => SUNDAY_FIRST[new Date(`${d}T00:00:00Z`).getUTCDay()]), dates,
      sales: dates.map((d) => sales.filter((s) => dayOf(s, 'sale_date') === d).reduce((s, x) => s + toMilli(x.amount), 0) / 1000),
      purchases: dates.map((d) => purchasesBetween(d, d) / 1000),
    },
  } };
}

// ---- peak hours ----

function peakHours(ctx) {
  ctx.user();
  const days = Math.min(Math.max(Number.parseInt(ctx.url.searchParams.get('days'), 10) || 30, 1), 366);
  const from = addDays(today(ctx), -(days - 1));
  const cells = new Map();
  for (const s of storeOf(ctx).list('sales')) {
    if (s.is_cancelled) continue;
    const when = s.sale_date ?? s.created_at;
    const day = shopDay(ctx, when);
    const hour = shopHour(ctx, when);
    if (day < from || hour === null) continue;
    const key = `${shopWeekday(day)}:${hour}`;
    const c = cells.get(key) ?? { day: shopWeekday(day), hour, count: 0, total: 0 };
    cells.set(key, c);
    c.count += 1;
    c.total += toMilli(s.amount);
  }
  return { body: { cells: [...cells.values()].map((c) => ({ ...c, total: c.total / 1000 })) } };
}


// ---- sales report ----

const MONDAY_FIRST = ['الإثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت', 'الأحد'];
const isDay = (v) => /^\d{4}-\d{2}-\d{2}$/.test(String(v ?? ''));
const daysBetween = (a, b) => Math.round((Date.parse(`${b}T00:00:00Z`) - Date.parse(`${a}T00:00:00Z`)) / 86_400_000) + 1;

function salesReport(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const store = storeOf(ctx);
  const t = today(ctx);
  let from = q.get('from');
  let to = q.get('to');
  let period = q.get('period') || 'day';
  if (!isDay(from) && !isDay(to)) {
    from = to = isDay(q.get('date')) ? q.get('date') : t;
    period = 'day';
  } else {
    from = isDay(from) ? from : to;
    to = isDay(to) ? to : from;
    if (from > to) [from, to] = [to, from];
  }
  const type = q.get('type') || 'all';
  const method = q.get('method') || 'all';
  const inWindow = (d, f) => { const day = shopDay(ctx, d[f] ?? d.created_at); return day >= from && day <= to; };
  const clients = new Map(store.list('clients').map((c) => [String(c.id), c.client_name]));
  const users = new Map(ctx.shop.users.map((u) => [String(u.id), u.full_name ?? u.username]));
  const sales = store.list('sales').filter((s) => inWindow(s, 'sale_date'));
  const live = sales.filter((s) => !s.is_cancelled);
  const returns = store.list('sale_returns').filter((r) => !r.is_cancelled && inWindow(r, 'return_date'));
  const collections = store.list('payments').filter((p) => !p.is_cancelled && (p.transaction_type ?? 'receipt') === 'receipt' && !['offset', 'clearing'].includes(p.payment_method) && inWindow(p, 'payment_date'));
  const total = live.reduce((s, x) => s + toMilli(x.amount), 0);
  const returned = returns.reduce((s, r) => s + toMilli(r.total_amount ?? r.amount), 0);
  const timeOf = (v) => { const ms = Date.parse(v); return Number.isFinite(ms) ? new Intl.DateTimeFormat('en-GB', { timeZone: zoneOf(ctx), hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(ms) : null; };
  const feed = [];
  for (const s of sales) {
    const pt = s.payment_type ?? 'cash';
    feed.push({ id: s.id, type: 'sale', type_label: 'فاتورة بيع', serial: s.serial ?? '', date: shopDay(ctx, s.sale_date ?? s.created_at), time: timeOf(s.sale_date ?? s.created_at),
      timestamp: s.sale_date ?? s.created_at, client_name: clients.get(String(s.client)) ?? s.client_name ?? 'زبون عام نقدي', amount: toMilli(s.amount) / 1000, payment_method: pt,
      payment_status: s.is_cancelled ? 'cancelled' : pt === 'credit' ? 'credit' : 'paid', is_cancelled: s.is_cancelled === true, can_cancel: !s.is_cancelled,
      is_audited: s.is_audited === true, audited_by: s.audited_by ?? null, audited_by_name: s.audited_by_name ?? null, audited_at: s.audited_at ?? null,
      delivered_by: s.delivered_by ?? null, delivered_by_name: s.delivered_by ? users.get(String(s.delivered_by)) ?? null : null,
      ...costAttention(s) });
  }
  for (const r of returns) feed.push({ id: r.id, type: 'return', type_label: 'مرتجع بيع', serial: r.return_number ?? '', timestamp: r.return_date ?? r.created_at, amount: -toMilli(r.total_amount ?? r.amount) / 1000, payment_method: r.refund_method ?? 'cash', can_cancel: false });
  for (const p of collections) feed.push({ id: p.id, type: 'debt_payment', type_label: 'سند سداد ذمة', serial: p.serial ?? '', timestamp: p.payment_date ?? p.created_at, amount: toMilli(p.amount) / 1000, payment_method: p.payment_method ?? 'cash', can_cancel: false });
  const shown = feed.filter((f) => (type === 'all' || f.type === type) && (method === 'all' || f.payment_method === method))
    .sort((a, b) => Date.parse(b.timestamp) - Date.parse(a.timestamp));
  const range = from !== to || period !== 'day';
  const daySum = (d) => {
    const s = store.list('sales').filter((x) => !x.is_cancelled && shopDay(ctx, x.sale_date ?? x.created_at) === d);
    const r = store.list('sale_returns').filter((x) => !x.is_cancelled && shopDay(ctx, x.return_date ?? x.created_at) === d);
    return { net: s.reduce((a, x) => a + toMilli(x.amount), 0) - r.reduce((a, x) => a + toMilli(x.total_amount ?? x.amount), 0), count: s.length };
  };
  const hourly = Array.from({ length: 24 }, (_, hour) => ({ hour, amount: 0, count: 0 }));
  for (const s of live) { const h = shopHour(ctx, s.sale_date ?? s.created_at); if (h !== null) { hourly[h].amount += toMilli(s.amount); hourly[h].count += 1; } }
  const dayName = (d) => MONDAY_FIRST[(new Date(`${d}T00:00:00Z`).getUTCDay() + 6) % 7];
  const body = {
    meta: { store_name: ctx.shop.settings.name, date: to, day_name: dayName(to), from, to, period, days: daysBetween(from, to), branch_id: 'all', branch_name: 'كافة الفروع الموحدة',
      available_branches: [{ id: 'all', name: 'كافة الفروع الموحدة', is_default: false }], can_view_profits: true, enable_invoice_audit: ctx.shop.settings.enable_invoice_audit !== false,
      generated_at: new Date(ctx.server.clock.now()).toISOString().replace('T', ' ').slice(0, 19) },
    kpis: { sales_invoices_total: total / 1000, returns_total: returned / 1000, net_sales: (total - returned) / 1000, invoices_count: live.length,
      average_ticket: live.length ? Math.round(total / live.length) / 1000 : 0, debt_collections_total: collections.reduce((s, p) => s + toMilli(p.amount), 0) / 1000,
      cancelled_count: sales.length - live.length, cancelled_total: sales.filter((s) => s.is_cancelled).reduce((a, s) => a + toMilli(s.amount), 0) / 1000, net_profit: null, profit_margin_pct: null },
    hourly: hourly.map((h) => ({ ...h, amount: h.amount / 1000 })),
    unified_feed: range ? shown.slice(0, 300) : shown, feed_total: shown.length,
    delivery_employees: ctx.shop.users.filter((u) => u.is_active !== false).map((u) => ({ id: u.id, name: u.full_name ?? u.username })),
    uncosted_items: [], estimated_cost_items: [], top_products: [], payment_methods: {}, debt_collections: { total_amount: 0, count: collections.length, items: [] },
    daily: range ? Array.from({ length: daysBetween(from, to) }, (_, i) => { const d = addDays(from, i); const x = daySum(d); return { date: d, day_name: dayName(d), net_sales: x.net / 1000, invoices_count: x.count, is_future: d > t }; }) : [],
    history: range ? salesHistory(from, to, period, daySum) : [], period_stats: null, comparison: {}, month_to_date: null,
  };
  return { body };
}

/** A sale's lines without a recorded cost, and those costed from the reference price. */
function costAttention(sale) {
  const out = { uncosted_amount: 0, uncosted_items_count: 0, estimated_cost_amount: 0, estimated_cost_items_count: 0 };
  if (sale.is_cancelled) return out;
  for (const i of sale.items ?? []) {
    const total = toMilli(i.total_price ?? 0);
    if (i.cost_estimated === true) { out.estimated_cost_amount += total; out.estimated_cost_items_count += 1; } else if (i.cost_price === undefined || i.cost_price === null || i.cost_price === '') { out.uncosted_amount += total; out.uncosted_items_count += 1; }
  }
  return { ...out, uncosted_amount: out.uncosted_amount / 1000, estimated_cost_amount: out.estimated_cost_amount / 1000 };
}

/** The five windows before a range and the range itself, oldest first: whole months step by month, other ranges by their length. */
function salesHistory(from, to, period, daySum) {
  const days = daysBetween(from, to);
  const lastDay = (first) => { const [y, m] = first.split('-').map(Number); return new Date(Date.UTC(y, m, 0)).toISOString().slice(0, 10); };
  const wholeMonth = period === 'month' && from.endsWith('-01') && to === lastDay(from);
  const windows = [];
  for (let k = 5; k >= 0; k--) {
    if (wholeMonth) {
      const [y, m] = from.split('-').map(Number);
      const first = new Date(Date.UTC(y, m - 1 - k, 1)).toISOString().slice(0, 10);
      windows.push([first, lastDay(first), k === 0]);
    } else windows.push([addDays(from, -days * k), addDays(to, -days * k), k === 0]);
  }
  return windows.map(([a, b, current]) => {
    let net = 0;
    let count = 0;
    for (let d = a; d <= b; d = addDays(d, 1)) { const x = daySum(d); net += x.net; count += x.count; }
    return { from: a, to: b, label: a === b ? a : `${a} ← ${b}`, net_sales: net / 1000, invoices_count: count, is_current: current, is_partial: false };
  });
}

function saleOf(ctx) {
  const sale = storeOf(ctx).find('sales', ctx.params[0]);
  if (!sale) throw new HttpError(404, { detail: 'Not found.' });
  return sale;
}

function audit(ctx) {
  const user = ctx.user();
  const sale = saleOf(ctx);
  const on = ctx.body?.audited === true;
  storeOf(ctx).update(sale, { is_audited: on, audited_by: on ? user.id : null, audited_by_name: on ? user.full_name ?? user.username : null, audited_at: on ? new Date(ctx.server.clock.now()).toISOString() : null });
  return { body: { is_audited: sale.is_audited, audited_by: sale.audited_by, audited_by_name: sale.audited_by_name, audited_at: sale.audited_at } };
}

function setDelivery(ctx) {
  ctx.user();
  const sale = saleOf(ctx);
  const id = ctx.body?.delivered_by ?? null;
  const who = id === null ? null : ctx.shop.users.find((u) => String(u.id) === String(id));
  if (id !== null && !who) throw new HttpError(400, { delivered_by: ['موظف غير معروف.'] });
  storeOf(ctx).update(sale, { delivered_by: who ? who.id : null });
  return { body: { delivered_by: who ? who.id : null, delivered_by_name: who ? who.full_name ?? who.username : null } };
}

// ---- variant groups ----

/**
 * Per variant group, over the window's live sales: what was sold of its
 * children, what the till allocated by itself (`auto_allocated` lines), and
 * what a scan or a hand corrected afterwards (`allocation_corrected` "scan"
 * or "manual"); accuracy = the share of automatic lines left as they were.
 */
function variantAllocation(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const store = storeOf(ctx);
  const from = q.get('date_from') || '0000-00-00';
  const to = q.get('date_to') || '9999-99-99';
  const products = new Map(store.list('products').map((p) => [String(p.id), p]));
  const groups = new Map();
  for (const s of store.list('sales')) {
    if (s.is_cancelled) continue;
    const day = shopDay(ctx, s.sale_date ?? s.created_at);
    if (day < from || day > to) continue;
    for (const item of Array.isArray(s.items) ? s.items : []) {
      const child = products.get(String(item.product));
      const parent = child?.parent_product !== undefined ? products.get(String(child.parent_product)) : null;
      if (!parent) continue;
      const g = groups.get(parent.id) ?? { parent: parent.id, parent_name: parent.product_name, config: { variant_sale_mode: parent.variant_sale_mode ?? 'ask', variant_allocation_strategy: parent.variant_allocation_strategy ?? 'largest_stock' },
        sold_quantity: 0, sold_total: 0, children: new Map(), auto_quantity: 0, auto_lines: 0, scan_corrected: 0, manual_corrected: 0 };
      groups.set(parent.id, g);
      const qty = Number(item.quantity) || 0;
      g.sold_quantity += qty;
      g.sold_total += toMilli(item.total_price ?? (Number(item.price) || 0) * qty);
      const c = g.children.get(child.id) ?? { id: child.id, label: child.variant_label ?? child.product_name, quantity: 0 };
      g.children.set(child.id, c);
      c.quantity += qty;
      if (item.auto_allocated) { g.auto_quantity += qty; g.auto_lines += 1; }
      if (item.allocation_corrected === 'scan') g.scan_corrected += 1;
      if (item.allocation_corrected === 'manual') g.manual_corrected += 1;
    }
  }
  return { body: [...groups.values()].map((g) => ({ ...g, sold_total: text(g.sold_total), children: [...g.children.values()],
    accuracy: g.auto_lines ? Math.max(0, g.auto_lines - g.scan_corrected - g.manual_corrected) / g.auto_lines : null })) };
}

module.exports = [
  ['GET', 'products/variant-allocation-report/', variantAllocation],
  ['GET', 'reports/daily-sales/', salesReport],
  ['POST', /^sales\/([^/]+)\/audit\/$/, audit],
  ['POST', /^sales\/([^/]+)\/set-delivery\/$/, setDelivery],
  ['GET', 'audit/operations/', operations],
  ['GET', 'audit/operations/summary/', summary],
  ['GET', 'audit/dashboard-summary/', dashboard],
  ['GET', 'audit/peak-hours/', peakHours],
  // After the job endpoints: a cancel here also leaves its reversal row.
  ...KINDS.map(([collection, type, , , , , path]) => ['POST', cancelPattern(path), cancelWrapper(collection, type, path)]),
];
module.exports.operationRows = operationRows;
module.exports.shopDay = shopDay;
module.exports.today = today;
