'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { ledger, statementRow, toMilli, text, dayOf } = require('../party-ledger');
const { fileReply } = require('./clients');
const { checkFund } = require('./payments');
const { directory, allParties, storedParty, withBalance, flag, searchFold, collator, sumPositive } = require('./party-common');

// The supplier directory, statements (alone or with the same person's client
// account), open invoices, aging, the daily settlement, statement import,
// bank accounts, and the link between a client and a supplier with its
// offsets; every balance from the stored purchases, returns and vouchers.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createSupplier = jobRoute('POST', 'suppliers/');

const BALANCE_STATUS = { creditor: (m) => m > 0, debtor: (m) => m < 0, zero: (m) => m === 0 };
const ORDERINGS = {
  'debt-asc': (a, b) => toMilli(a.balance) - toMilli(b.balance),
  alphabetical: (a, b) => collator.compare(a.supplier_name ?? '', b.supplier_name ?? ''),
  newest: (a, b) => String(b.created_at).localeCompare(String(a.created_at)) || b.id - a.id,
};

const decorate = (s) => ({ ...s, serial: s.serial ?? `SUP-${String(s.id).padStart(4, '0')}`, bank_accounts: (s.bank_accounts ?? []).filter((a) => a.is_active !== false) });

function filtered(ctx) {
  const q = ctx.url.searchParams;
  const showDeleted = q.get('show_deleted') === 'true';
  const needle = searchFold((q.get('q') ?? q.get('search') ?? '').trim());
  const status = BALANCE_STATUS[q.get('balance_status')];
  const bank = flag(q.get('has_bank_account'));
  const active = flag(q.get('is_active'));
  // A wiped supplier is gone for good: not even in the deleted list.
  const rows = allParties(ctx, 'suppliers').filter((s) => s.is_deleted === showDeleted && !s.wiped).map(decorate).filter((s) => {
    if (needle && ![s.supplier_name, s.phone, s.serial].some((v) => searchFold(v).includes(needle))) return false;
    if (status && !status(toMilli(s.balance))) return false;
    if (bank !== null && (s.bank_accounts.length > 0) !== bank) return false;
    if (active !== null && (s.is_active !== false) !== active) return false;
    return true;
  });
  const order = ORDERINGS[q.get('ordering') ?? q.get('order_by')] ?? ((a, b) => toMilli(b.balance) - toMilli(a.balance));
  return rows.sort(order);
}

const { list, filterSummary } = directory(filtered, ['total_payable', 'total_receivable']);

function kpis(ctx) {
  ctx.user();
  const rows = allParties(ctx, 'suppliers').filter((s) => !s.is_deleted);
  const m = (s) => toMilli(s.balance);
  return {
    body: {
      total_payables: text(sumPositive(rows)), creditor_count: rows.filter((s) => m(s) > 0).length, active_count: rows.filter((s) => s.is_active !== false).length,
      total_count: rows.length, zero_balance_count: rows.filter((s) => m(s) === 0).length, debtor_count: rows.filter((s) => m(s) < 0).length,
    },
  };
}

const one = (ctx) => (ctx.user(), { body: decorate(withBalance(ctx, 'suppliers', storedParty(ctx, 'suppliers'))) });

function create(ctx) {
  if (!String(ctx.body?.supplier_name ?? '').trim()) throw new HttpError(400, { supplier_name: ['هذا الحقل مطلوب.'] });
  const reply = createSupplier(ctx);
  return { ...reply, body: decorate(reply.body) };
}

function remove(ctx) {
  ctx.user();
  storeOf(ctx).update(storedParty(ctx, 'suppliers'), { is_deleted: true });
  return { status: 204, body: Buffer.alloc(0) };
}

function restore(ctx) {
  ctx.user();
  storeOf(ctx).update(storedParty(ctx, 'suppliers'), { is_deleted: false });
  return { body: { restored: true } };
}

function setOpening(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  if (!/^\d+(\.\d+)?$/.test(String(body.amount ?? ''))) throw new HttpError(400, { error: 'المبلغ غير صالح.' });
  const signed = body.opening_balance_type === 'debit' ? -toMilli(body.amount) : toMilli(body.amount);
  const doc = storeOf(ctx).update(storedParty(ctx, 'suppliers'), { opening_balance: text(signed), opening_balance_date: body.opening_balance_date ?? null });
  return { body: decorate(withBalance(ctx, 'suppliers', doc)) };
}

function safeWipe(ctx) {
  ctx.user();
  const supplier = storedParty(ctx, 'suppliers');
  const store = storeOf(ctx);
  for (const c of ['purchases', 'purchase_returns', 'supplier_payments']) {
    for (const d of store.list(c).filter((x) => String(x.supplier) === String(supplier.id))) store.update(d, { is_deleted: true });
  }
  store.update(supplier, { is_deleted: true, wiped: true });
  return { body: { wiped: true } };
}

// ---- statements ----

const CLIENT_TYPES = { opening_balance: 'client_opening_balance', sale: 'client_sale', sale_return: 'client_sale_return', payment: 'client_payment' };

/** The supplier's ledger, with the linked client's rows (their effect negated: what he owes us lowers what we owe him) when combined. */
function combinedRows(ctx, supplier, combined) {
  const store = storeOf(ctx);
  const own = ledger(store, 'supplier', supplier).map((r) => ({ ...r }));
  const client = combined && supplier.linked_client ? store.find('clients', supplier.linked_client) : null;
  if (!client) return { rows: own, combined: false };
  const theirs = ledger(store, 'client', client).map((r) => ({ ...r, id: `client-${r.id}`, type: CLIENT_TYPES[r.type], effect: -r.effect }));
  const rows = [...own, ...theirs].sort((a, b) => dayOf(a.date).localeCompare(dayOf(b.date)) || String(a.date).localeCompare(String(b.date)));
  let balance = 0;
  for (const r of rows) {
    balance += r.effect;
    r.balance = balance;
  }
  return { rows, combined: true };
}

function supplierStatement(ctx, supplier, q) {
  const { rows, combined } = combinedRows(ctx, supplier, q.get('include_linked') === '1');
  const start = q.get('start_date');
  const end = q.get('end_date');
  const before = start ? rows.filter((r) => dayOf(r.date) < start) : [];
  const shown = rows.filter((r) => (!start || dayOf(r.date) >= start) && (!end || dayOf(r.date) <= end));
  const carried = before.length ? before[before.length - 1].balance : 0;
  const out = shown.map((r) => statementRow(r, 'supplier'));
  if (start) out.unshift({ id: 'carried-forward', type: 'carried_forward', date: start, amount: text(Math.abs(carried)), debit: '0.00', credit: '0.00', balance_after: text(carried) });
  const total = (f) => text(out.filter((r) => r.type !== 'carried_forward').reduce((s, r) => s + toMilli(r[f]), 0));
  const balance = rows.length ? rows[rows.length - 1].balance : 0;
  return {
    supplier_id: supplier.id, supplier_name: supplier.supplier_name, supplier_serial: decorate(supplier).serial, contact_person: supplier.contact_person ?? '',
    phone: supplier.phone ?? '', current_balance: balance / 1000, supplier_balance: toMilli(withBalance(ctx, 'suppliers', supplier).balance) / 1000,
    balance_by_currency: null, total_debit: total('debit'), total_credit: total('credit'), carried_forward: text(carried), combined,
    can_combine: Boolean(supplier.linked_client), transactions: out.reverse(),
  };
}

function statement(ctx) {
  ctx.user();
  const supplier = storedParty(ctx, 'suppliers');
  const q = ctx.url.searchParams;
  const format = q.get('export');
  if (format) return fileReply(`${q.get('include_linked') === '1' ? 'كشف_حساب_موحد_' : 'كشف_حساب_مورد_'}${String(supplier.supplier_name).replace(/\s+/g, '_')}`, format);
  return { body: supplierStatement(ctx, supplier, q) };
}

/** The supplier's full profile: the record with its balance, totals, and its purchases, payments and returns, newest first. */
function profile(ctx) {
  ctx.user();
  const supplier = storedParty(ctx, 'suppliers');
  const store = storeOf(ctx);
  const mine = (collection) => store.list(collection).filter((d) => String(d.supplier) === String(supplier.id));
  const newest = (field) => (a, b) => String(b[field] ?? b.created_at).localeCompare(String(a[field] ?? a.created_at)) || b.id - a.id;
  const sum = (rows, field) => text(rows.filter((r) => !r.is_cancelled).reduce((t, r) => t + toMilli(r[field]), 0));
  const purchases = mine('purchases').sort(newest('purchase_date'));
  const payments = mine('supplier_payments').filter((p) => !p.reversed_payment).sort(newest('payment_date'))
    .map((p) => ({ ...p, fund_name: p.fund_name ?? store.find('funds', p.fund)?.fund_name ?? null }));
  const returns = mine('purchase_returns').sort(newest('return_date'));
  return {
    body: {
      supplier: decorate(withBalance(ctx, 'suppliers', supplier)),
      totals: { purchases: sum(purchases, 'amount'), payments: sum(payments, 'amount'), returns: sum(returns, 'total_amount'), purchases_count: purchases.length },
      purchases: purchases.map((p) => ({ id: p.id, serial: p.serial ?? null, purchase_date: p.purchase_date ?? p.created_at, amount: p.amount, payment_type: p.payment_type ?? 'credit', is_cancelled: p.is_cancelled === true })),
      payments,
      returns: returns.map((r) => ({ id: r.id, serial: r.serial ?? null, return_date: r.return_date ?? r.created_at, total_amount: r.total_amount ?? r.amount, is_cancelled: r.is_cancelled === true })),
    },
  };
}

// ---- invoices, aging, settlement ----

/** The supplier's purchases with what is still unpaid, oldest debt paid first by every payment not tied to an invoice. */
function openInvoices(ctx, supplier) {
  const store = storeOf(ctx);
  const purchases = store.list('purchases').filter((p) => String(p.supplier) === String(supplier.id) && !p.is_cancelled)
    .sort((a, b) => dayOf(a.purchase_date ?? a.created_at).localeCompare(dayOf(b.purchase_date ?? b.created_at)));
  const remaining = new Map(purchases.map((p) => [String(p.id), toMilli(p.amount) - (p.payment_type === 'credit' || !p.payment_type ? toMilli(p.paid_cash) + toMilli(p.paid_bank) : toMilli(p.amount))]));
  let free = 0;
  for (const pay of store.list('supplier_payments').filter((x) => String(x.supplier) === String(supplier.id) && !x.is_cancelled)) {
    const sum = toMilli(pay.amount) + toMilli(pay.discount);
    if (pay.purchase && remaining.has(String(pay.purchase))) remaining.set(String(pay.purchase), remaining.get(String(pay.purchase)) - sum);
    else free += sum;
  }
  free += store.list('purchase_returns').filter((r) => String(r.supplier) === String(supplier.id) && !r.is_cancelled).reduce((s, r) => s + toMilli(r.total_amount ?? r.amount), 0);
  for (const p of purchases) {
    const left = remaining.get(String(p.id));
    const taken = Math.min(Math.max(left, 0), free);
    remaining.set(String(p.id), left - taken);
    free -= taken;
  }
  return purchases.map((p) => ({
    id: p.id, kind: 'purchase', reference: p.serial ?? `#${p.id}`, date: dayOf(p.purchase_date ?? p.created_at), due_date: p.due_date ?? null,
    amount: text(toMilli(p.amount)), remaining: text(remaining.get(String(p.id))),
  }));
}

function openInvoicesRoute(ctx) {
  ctx.user();
  const all = openInvoices(ctx, storedParty(ctx, 'suppliers'));
  return { body: { invoices: ctx.url.searchParams.get('include_paid') === '1' ? all : all.filter((i) => toMilli(i.remaining) > 0) } };
}

const shopToday = (ctx) => new Intl.DateTimeFormat('en-CA', { timeZone: ctx.shop.settings.timezone || 'UTC' }).format(ctx.server.clock.now());
const daysBetween = (a, b) => Math.round((Date.parse(b) - Date.parse(a)) / 86_400_000);
const addDays = (day, n) => new Date(Date.parse(day) + n * 86_400_000).toISOString().slice(0, 10);

function aging(ctx) {
  ctx.user();
  const asOf = ctx.url.searchParams.get('as_of') || shopToday(ctx);
  const rows = [];
  for (const s of allParties(ctx, 'suppliers').filter((x) => !x.is_deleted && toMilli(x.balance) > 0)) {
    const buckets = { current: 0, d1_30: 0, d31_60: 0, d61_90: 0, d90_plus: 0 };
    let oldest = 0;
    const open = openInvoices(ctx, s).filter((i) => toMilli(i.remaining) > 0 && i.date <= asOf);
    for (const inv of open) {
      const due = inv.due_date ?? addDays(inv.date, Number(s.payment_terms_days ?? 0));
      const late = daysBetween(due, asOf);
      oldest = Math.max(oldest, late);
      const key = late <= 0 ? 'current' : late <= 30 ? 'd1_30' : late <= 60 ? 'd31_60' : late <= 90 ? 'd61_90' : 'd90_plus';
      buckets[key] += toMilli(inv.remaining);
    }
    if (!open.length) continue;
    rows.push({
      supplier_id: s.id, supplier_name: s.supplier_name, payment_terms_days: Number(s.payment_terms_days ?? 0), open_invoices: open.length,
      oldest_days: Math.max(0, oldest), total: text(Object.values(buckets).reduce((a, b) => a + b, 0)),
      ...Object.fromEntries(Object.entries(buckets).map(([k, v]) => [k, text(v)])),
    });
  }
  rows.sort((a, b) => toMilli(b.total) - toMilli(a.total));
  return { body: { as_of: asOf, suppliers: rows, total: text(rows.reduce((a, r) => a + toMilli(r.total), 0)) } };
}

function dailySettlement(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const date = ctx.url.searchParams.get('date') || shopToday(ctx);
  const funds = store.balances().funds;
  const kindSum = (kind) => store.list('funds').filter((f) => (f.fund_type ?? 'cash') === kind && (f.currency_code ?? 'ILS') === (ctx.shop.settings.currency_code ?? 'ILS')).reduce((s, f) => s + toMilli(funds[String(f.id)]), 0);
  const onDay = (c, field) => store.list(c).filter((d) => dayOf(d[field] ?? d.created_at) === date && !d.is_cancelled);
  const salesCash = onDay('sales', 'sale_date').filter((s) => s.payment_type === 'cash').reduce((s, d) => s + toMilli(d.amount), 0);
  const salesBank = onDay('sales', 'sale_date').filter((s) => ['card', 'bank', 'bank_transfer'].includes(s.payment_type)).reduce((s, d) => s + toMilli(d.amount), 0);
  const paid = onDay('supplier_payments', 'payment_date');
  const creditors = allParties(ctx, 'suppliers').filter((s) => !s.is_deleted && toMilli(s.balance) > 0).map(decorate).map((s) => {
    const account = s.bank_accounts.find((a) => String(a.id) === String(s.default_bank_account)) ?? s.bank_accounts.find((a) => a.is_default) ?? null;
    return { id: s.id, supplier_name: s.supplier_name, phone: s.phone ?? '', balance: s.balance, default_bank_account: account, suggested_pay: s.balance };
  });
  return {
    body: {
      date, today_sales_cash: text(salesCash), today_sales_bank: text(salesBank),
      today_payments_cash: text(paid.filter((p) => p.payment_method === 'cash').reduce((s, p) => s + toMilli(p.amount), 0)),
      today_payments_bank: text(paid.filter((p) => p.payment_method !== 'cash').reduce((s, p) => s + toMilli(p.amount), 0)),
      available_cash: text(kindSum('cash')), available_bank: text(kindSum('bank')), creditors,
    },
  };
}

function executeSettlement(ctx) {
  const user = ctx.user();
  const body = ctx.body ?? {};
  const store = storeOf(ctx);
  const fund = store.find('funds', body.fund_id);
  if (!fund) throw new HttpError(400, { detail: 'اختر صندوقاً صالحاً.' });
  const payments = Array.isArray(body.payments) ? body.payments : [];
  if (!payments.length) throw new HttpError(400, { detail: 'لا توجد مبالغ للصرف.' });
  checkFund(ctx, { fund: fund.id }, payments.reduce((s, p) => s + toMilli(p.amount), 0));
  const made = payments.map((p) => {
    if (!store.find('suppliers', p.supplier_id) || !(toMilli(p.amount) > 0)) throw new HttpError(400, { detail: 'دفعة غير صالحة في الدفعة الجماعية.' });
    return store.insert('supplier_payments', {
      supplier: p.supplier_id, amount: text(toMilli(p.amount)), discount: '0.00', payment_method: p.payment_method ?? 'cash', fund: fund.id,
      notes: p.notes ?? '', payment_date: shopToday(ctx), created_by: user.id, serial: null,
    });
  });
  return { body: { payments: made } };
}

function importStatement(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  const store = storeOf(ctx);
  const supplier = store.find('suppliers', body.supplier_id);
  if (!supplier) throw new HttpError(400, { detail: 'المورد غير موجود.' });
  const rows = Array.isArray(body.transactions) ? body.transactions : null;
  if (!rows || !rows.length) throw new HttpError(400, { detail: 'لا توجد حركات.' });
  let invoices = 0;
  let payments = 0;
  let products = 0;
  for (const r of rows) {
    if ((r.type ?? 'purchase') === 'payment') {
      store.insert('supplier_payments', { supplier: supplier.id, amount: text(toMilli(r.debit)), discount: '0.00', payment_method: 'cash', fund: body.fund_id ?? null, payment_date: r.date, reference_number: r.reference_number ?? '', notes: r.notes ?? '' });
      payments += 1;
      continue;
    }
    const items = (Array.isArray(r.items) ? r.items : []).map((i) => {
      let product = store.list('products').find((p) => (i.barcode && p.barcode === i.barcode) || p.product_name === i.product_name);
      if (!product && body.auto_create_products !== false) {
        product = store.insert('products', { product_name: i.product_name, barcode: i.barcode ?? '', sale_price: String(i.price ?? 0), purchase_price: String(i.price ?? 0), opening_stock: 0 });
        products += 1;
      }
      return { product: product?.id ?? null, quantity: Number(i.quantity ?? 0), price: String(i.price ?? 0) };
    });
    store.insert('purchases', { supplier: supplier.id, amount: text(toMilli(r.credit)), payment_type: 'credit', purchase_date: r.date, supplier_invoice_number: r.reference_number ?? '', notes: r.notes ?? '', items });
    invoices += 1;
  }
  return { body: { invoices_created: invoices, payments_created: payments, products_created: products } };
}

// ---- bank accounts ----

function accounts(ctx) {
  ctx.user();
  const supplier = storedParty(ctx, 'suppliers');
  if (ctx.req.method === 'GET') return { body: decorate(supplier).bank_accounts };
  const body = ctx.body ?? {};
  if (!String(body.bank_name ?? '').trim() || !String(body.account_holder_name ?? '').trim()) throw new HttpError(400, { bank_name: ['هذا الحقل مطلوب.'] });
  ctx.shop.bankAccountId = (ctx.shop.bankAccountId ?? 100) + 1;
  const list = [...(supplier.bank_accounts ?? [])];
  const account = { ...body, id: ctx.shop.bankAccountId, is_active: true };
  if (account.is_default || !list.length) list.forEach((a) => (a.is_default = false)), (account.is_default = true);
  list.push(account);
  storeOf(ctx).update(supplier, { bank_accounts: list, default_bank_account: list.find((a) => a.is_default)?.id ?? null });
  return { status: 201, body: account };
}

function accountOwner(ctx) {
  const supplier = (storeOf(ctx).collections.suppliers ?? []).find((s) => (s.bank_accounts ?? []).some((a) => String(a.id) === ctx.params[0]));
  if (!supplier) throw new HttpError(404, { detail: 'Not found.' });
  return { supplier, list: supplier.bank_accounts.map((a) => ({ ...a })) };
}

function account(ctx) {
  ctx.user();
  const { supplier, list } = accountOwner(ctx);
  const index = list.findIndex((a) => String(a.id) === ctx.params[0]);
  if (ctx.req.method === 'DELETE') {
    const used = storeOf(ctx).list('supplier_payments').some((p) => String(p.supplier_bank_account) === ctx.params[0]);
    if (used) list[index].is_active = false;
    else list.splice(index, 1);
    storeOf(ctx).update(supplier, { bank_accounts: list });
    return used ? { body: { status: 'deactivated', message: 'الحساب مستخدم في سندات سابقة، فأُوقف بدل حذفه.' } } : { status: 204, body: Buffer.alloc(0) };
  }
  list[index] = { ...list[index], ...(ctx.body ?? {}), id: list[index].id };
  storeOf(ctx).update(supplier, { bank_accounts: list });
  return { body: list[index] };
}

function setDefaultAccount(ctx) {
  ctx.user();
  const { supplier, list } = accountOwner(ctx);
  for (const a of list) a.is_default = String(a.id) === ctx.params[0];
  storeOf(ctx).update(supplier, { bank_accounts: list, default_bank_account: Number(ctx.params[0]) });
  return { body: { ok: true } };
}

// ---- linked accounts and offsets ----

const OTHER = { clients: ['suppliers', 'linked_supplier', 'linked_client'], suppliers: ['clients', 'linked_client', 'linked_supplier'] };

function pair(ctx, party) {
  const store = storeOf(ctx);
  const self = storedParty(ctx, party);
  const [otherCollection, link] = OTHER[party];
  const other = self[link] ? store.find(otherCollection, self[link]) : null;
  const client = party === 'clients' ? self : other;
  const supplier = party === 'suppliers' ? self : other;
  return { store, self, other, client, supplier };
}

/** Parties of the other kind with this one's phone or name: suggestions to link. */
function candidates(ctx, party) {
  const { store, self } = pair(ctx, party);
  const [otherCollection, , back] = OTHER[party];
  const nameOf = (p) => p.client_name ?? p.supplier_name ?? '';
  const balances = store.balances()[otherCollection];
  return store.list(otherCollection).filter((o) => !o.is_deleted).flatMap((o) => {
    const reason = self.phone && o.phone === self.phone ? 'phone' : nameOf(o) === nameOf(self) ? 'name' : null;
    return reason ? [{ id: o.id, name: nameOf(o), phone: o.phone ?? '', balance: balances[String(o.id)] ?? '0.00', reason, linked: !!o[back] }] : [];
  });
}

function summary(party) {
  return (ctx) => {
    ctx.user();
    const { store, client, supplier } = pair(ctx, party);
    if (!client || !supplier) {
      return {
        body: {
          linked: false, client: client ? { id: client.id, name: client.client_name } : null, supplier: supplier ? { id: supplier.id, name: supplier.supplier_name } : null,
          candidates: candidates(ctx, party),
        },
      };
    }
    const receivable = Math.max(0, toMilli(store.balances().clients[String(client.id)]));
    const payable = Math.max(0, toMilli(store.balances().suppliers[String(supplier.id)]));
    const offsets = store.list('payments').filter((p) => p.payment_method === 'offset' && String(p.client) === String(client.id) && !p.is_cancelled)
      .map((p) => ({ id: p.offset_id, amount: p.amount, payment_date: p.payment_date, client_serial: p.serial, supplier_serial: p.offset_supplier_serial }));
    return {
      body: {
        linked: true, client: { id: client.id, name: client.client_name }, supplier: { id: supplier.id, name: supplier.supplier_name },
        receivable: text(receivable), payable: text(payable), offset_limit: text(Math.min(receivable, payable)), offsets, can_cancel_offset: true,
      },
    };
  };
}

function link(party) {
  return (ctx) => {
    ctx.user();
    const store = storeOf(ctx);
    const self = storedParty(ctx, party);
    const [otherCollection, link, back] = OTHER[party];
    const body = ctx.body ?? {};
    let other;
    if (body.create === true) {
      const name = party === 'clients' ? self.client_name : self.supplier_name;
      const nameField = otherCollection === 'clients' ? 'client_name' : 'supplier_name';
      const existing = store.list(otherCollection).find((o) => o[nameField] === name);
      if (existing && body.force !== true) throw new HttpError(400, { error: 'يوجد حسابٌ بالاسم نفسه', [otherCollection === 'clients' ? 'existing_client' : 'existing_supplier']: { id: existing.id, name } });
      other = store.insert(otherCollection, { [nameField]: name, phone: self.phone ?? '', opening_balance: '0.00', is_active: true });
    } else {
      other = store.find(otherCollection, body[otherCollection === 'clients' ? 'client' : 'supplier']);
      if (!other) throw new HttpError(400, { error: 'الحساب الآخر غير موجود.' });
    }
    store.update(self, { [link]: other.id });
    store.update(other, { [back]: self.id });
    return { body: { linked: true, other: { id: other.id } } };
  };
}

function unlink(party) {
  return (ctx) => {
    ctx.user();
    const { store, self, other } = pair(ctx, party);
    const [, link, back] = OTHER[party];
    store.update(self, { [link]: null });
    if (other) store.update(other, { [back]: null });
    return { body: { linked: false } };
  };
}

function offset(party) {
  return (ctx) => {
    ctx.user();
    const { store, client, supplier } = pair(ctx, party);
    if (!client || !supplier) throw new HttpError(400, { error: 'الحسابان غير مرتبطين.' });
    const body = ctx.body ?? {};
    if (!/^\d+(\.\d{1,3})?$/.test(String(body.amount ?? ''))) throw new HttpError(400, { amount: ['مبلغ غير صالح.'] });
    const amount = toMilli(body.amount);
    const limit = Math.min(Math.max(0, toMilli(store.balances().clients[String(client.id)])), Math.max(0, toMilli(store.balances().suppliers[String(supplier.id)])));
    if (amount <= 0 || amount > limit) throw new HttpError(400, { amount: [`أقصى ما يمكن مقاصّته ${text(limit)}.`] });
    ctx.shop.offsetSerial = (ctx.shop.offsetSerial ?? 0) + 1;
    const id = ctx.shop.offsetSerial;
    const common = { amount: text(amount), discount: '0.00', payment_method: 'offset', fund: null, payment_date: body.payment_date, notes: body.notes ?? '', offset_id: id, client_uuid: body.client_uuid ?? null };
    const sp = store.insert('supplier_payments', { ...common, supplier: supplier.id, serial: `OFS-S-${id}` });
    const cp = store.insert('payments', { ...common, client: client.id, transaction_type: 'receipt', serial: `OFS-C-${id}`, offset_supplier_serial: sp.serial });
    return { status: 201, body: { id, client_payment: cp.id, supplier_payment: sp.id } };
  };
}

const routes = [
  ['GET', 'suppliers/', list],
  ['POST', 'suppliers/', create],
  ['GET', 'suppliers/filter-summary/', filterSummary],
  ['GET', 'suppliers/kpis/', kpis],
  ['GET', 'suppliers/aging/', aging],
  ['GET', 'suppliers/daily-settlement/', dailySettlement],
  ['POST', 'suppliers/execute-daily-settlement/', executeSettlement],
  ['POST', 'suppliers/import-statement/', importStatement],
  ['GET', /^suppliers\/([^/]+)\/$/, one],
  ['DELETE', /^suppliers\/([^/]+)\/$/, remove],
  ['POST', /^suppliers\/([^/]+)\/restore\/$/, restore],
  ['POST', /^suppliers\/([^/]+)\/set-opening-balance\/$/, setOpening],
  ['POST', /^suppliers\/([^/]+)\/safe-wipe\/$/, safeWipe],
  ['GET', /^suppliers\/([^/]+)\/statement\/$/, statement],
  ['GET', /^suppliers\/([^/]+)\/summary_360\/$/, profile],
  ['GET', /^suppliers\/([^/]+)\/open-invoices\/$/, openInvoicesRoute],
  ['GET', /^suppliers\/([^/]+)\/bank_accounts\/$/, accounts],
  ['POST', /^suppliers\/([^/]+)\/bank_accounts\/$/, accounts],
  ['PATCH', /^suppliers\/bank-accounts\/([^/]+)\/$/, account],
  ['DELETE', /^suppliers\/bank-accounts\/([^/]+)\/$/, account],
  ['POST', /^suppliers\/bank-accounts\/([^/]+)\/set_default\/$/, setDefaultAccount],
];
for (const party of ['clients', 'suppliers']) {
  const other = party === 'clients' ? 'supplier' : 'client';
  routes.push(
    ['GET', new RegExp(`^${party}\\/([^/]+)\\/linked-account\\/$`), summary(party)],
    ['POST', new RegExp(`^${party}\\/([^/]+)\\/link-${other}\\/$`), link(party)],
    ['POST', new RegExp(`^${party}\\/([^/]+)\\/unlink-${other}\\/$`), unlink(party)],
    ['POST', new RegExp(`^${party}\\/([^/]+)\\/offset\\/$`), offset(party)],
  );
}

module.exports = routes;
