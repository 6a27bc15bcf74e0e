'use strict';

const { HttpError, paginate } = require('../http-util');
const { keepMedia, safeName } = require('../media');
const jobs = require('./jobs');
const { checkFund } = require('./payments');
const { inDateRange } = require('./party-common');
const { settledOf } = require('../party-ledger');

// Purchase invoices and purchase returns around the outbox's job endpoints:
// the checks the shop's server makes (supplier, amounts, payment funds that
// hold the money, stock for a return), serials, the paid and remaining
// amounts from the invoice's parts and its linked supplier payments, edits
// with the supplier's linked payments moved or unlinked, cancellations that
// leave a reversal entry, review ticks, the held purchases store and the
// lists with their summaries. Stock, funds and supplier balances follow from
// the stored documents (documents.js).

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createPurchaseJob = jobRoute('POST', 'purchases/');
const createReturnJob = jobRoute('POST', 'purchases/returns/');

/** Thousandths of a decimal text, exactly; null when it is not one. */
function milli(v) {
  const m = /^(-?)(\d+)(?:\.(\d+))?$/.exec(String(v ?? '0').trim());
  if (!m) return null;
  const frac = (m[3] ?? '').padEnd(4, '0');
  let n = Number(m[2]) * 1000 + Number(frac.slice(0, 3));
  if (Number(frac[3]) >= 5) n += 1;
  return m[1] ? -n : n;
}
const num = (v) => milli(v) ?? 0;
/** The decimals an amount text was written with (2 at least, 3 at most). */
const placesOf = (v) => Math.min(3, Math.max(2, (String(v ?? '').split('.')[1] ?? '').length));
const fmt = (m, places = 2) => {
  const step = places === 3 ? 1 : 10;
  const r = Math.sign(m) * Math.floor((Math.abs(m) + step / 2) / step) * step;
  return `${r < 0 ? '-' : ''}${Math.floor(Math.abs(r) / 1000)}.${String(Math.abs(r) % 1000).padStart(3, '0').slice(0, places)}`;
};

/** The fields of a JSON or multipart body (lists and objects read from their text), without what is known of its files. */
function fields(ctx) {
  const { attachments: _files, ...body } = jobs.bodyOf(ctx) ?? {};
  return body;
}

const imageOf = (ctx) => ctx.form?.parts.find((p) => p.name === 'invoice_image' && p.filename !== undefined) ?? null;

function nextSerial(ctx, key, prefix) {
  ctx.shop.purchaseSerials ??= {};
  ctx.shop.purchaseSerials[key] = (ctx.shop.purchaseSerials[key] ?? 0) + 1;
  return `${prefix}-${String(ctx.shop.purchaseSerials[key]).padStart(5, '0')}`;
}

const isReversal = (p) => !!p.reversed_purchase;
const linkedPayments = (store, p) => store.list('supplier_payments').filter((v) => String(v.purchase) === String(p.id) && !v.is_cancelled);
const linkedReturns = (store, p) => store.list('purchase_returns').filter((r) => String(r.purchase) === String(p.id) && !r.is_cancelled && !r.reversed_return);

/** An invoice as the screens read it: names, the paid and remaining amounts, lines with ids, linked payments. */
function view(store, p) {
  const places = placesOf(p.amount);
  const payments = linkedPayments(store, p);
  const upfront = p.payment_type === 'cash' || p.payment_type === 'bank' ? num(p.amount) : num(p.paid_cash) + num(p.paid_bank);
  const paid = upfront + payments.reduce((s, v) => s + num(settledOf(v)) + num(v.discount), 0);
  const returns = linkedReturns(store, p);
  return {
    ...p,
    supplier_name: store.find('suppliers', p.supplier)?.supplier_name ?? p.supplier_name ?? '',
    fund_name: store.find('funds', p.fund)?.fund_name ?? null,
    warehouse_name: p.warehouse ? `مخزن ${p.warehouse}` : 'المعرض',
    paid_amount: fmt(paid, places),
    remaining_amount: fmt(Math.max(0, num(p.amount) - paid), places),
    payments: payments.map((v) => ({ id: v.id, serial: v.serial ?? null, amount: v.amount, payment_method: v.payment_method, fund_name: store.find('funds', v.fund)?.fund_name ?? null,
      payment_date: v.payment_date ?? v.created_at, notes: v.notes ?? '', is_cancelled: false, receipt_image: v.receipt_image ?? null })),
    supplier_reassign_info: {
      active_payments_count: payments.length, active_payments_total: fmt(payments.reduce((s, v) => s + num(v.amount), 0), places),
      active_payments_discount_total: fmt(payments.reduce((s, v) => s + num(v.discount), 0), places),
      can_move_payments: payments.every((v) => v.payment_method !== 'clearing'), move_payments_block_reason: null, clears_bank_account_count: 0,
      active_returns_count: returns.length, active_returns_total: fmt(returns.reduce((s, r) => s + num(r.total_amount), 0), places),
      can_move_returns: true, move_returns_block_reason: null,
    },
  };
}

function invoiceOr404(ctx) {
  const doc = storeOf(ctx).find('purchases', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

/** The stale edit refusal with the document as it is now. */
function checkVersion(ctx, doc, current) {
  const expected = ctx.req.headers['x-expected-updated-at'];
  if (expected && expected.trim() !== doc.updated_at) {
    throw new HttpError(409, { code: 'STALE_VERSION', detail: 'تم تعديل هذا المستند من جهاز آخر.', current });
  }
}

/** The lines of a body: each a product that exists, a quantity above 0 and prices that are amounts. */
function readItems(store, raw) {
  const items = raw === undefined || raw === null || raw === '' ? [] : raw;
  if (!Array.isArray(items)) throw new HttpError(400, { items: 'قائمة الأصناف غير صالحة.' });
  const errors = items.map((i) => {
    const e = {};
    if (!store.find('products', i.product)) e.product = ['الصنف غير موجود.'];
    if (!(Number(i.quantity) > 0)) e.quantity = ['الكمية يجب أن تكون أكبر من صفر.'];
    if (milli(i.price) === null || num(i.price) < 0) e.price = ['سعر غير صالح.'];
    return e;
  });
  if (errors.some((e) => Object.keys(e).length)) throw new HttpError(400, { items: errors });
  let next = 1;
  return items.map((i) => ({ ...i, id: i.id && !String(i.id).includes('-') ? i.id : `${Date.now().toString(36)}${next++}`, is_checked: i.is_checked === true || i.is_checked === 'true' }));
}

/** The payment part of a body: funds that exist and hold the money, split parts within the net. */
function checkPayment(ctx, body, amount) {
  const type = body.payment_type ?? 'credit';
  if (!['cash', 'bank', 'credit'].includes(type)) throw new HttpError(400, { payment_type: ['طريقة دفع غير صالحة.'] });
  if (type === 'cash' || type === 'bank') {
    if (!body.fund) throw new HttpError(400, { fund: ['اختر الصندوق.'] });
    checkFund(ctx, body, amount);
    return;
  }
  const cash = num(body.paid_cash);
  const bank = num(body.paid_bank);
  if (cash < 0 || bank < 0) throw new HttpError(400, { paid_cash: ['المبلغ المدفوع لا يكون سالباً.'] });
  if (cash + bank > amount) throw new HttpError(400, { paid_cash: ['مجموع المدفوع أكبر من صافي الفاتورة.'] });
  if (cash > 0) checkFund(ctx, { ...body, fund: body.paid_cash_fund }, cash);
  if (bank > 0) checkFund(ctx, { ...body, fund: body.paid_bank_fund }, bank);
}

function readHeader(ctx, body) {
  const store = storeOf(ctx);
  if (!store.find('suppliers', body.supplier)) throw new HttpError(400, { supplier: ['المورد غير موجود.'] });
  if (milli(body.amount) === null || num(body.amount) < 0) throw new HttpError(400, { amount: ['قيمة غير صالحة.'] });
  if (body.discount_amount !== undefined && milli(body.discount_amount) === null) throw new HttpError(400, { discount_amount: ['قيمة غير صالحة.'] });
  if (body.due_date && body.purchase_date && body.due_date < body.purchase_date) throw new HttpError(400, { due_date: ['تاريخ الاستحقاق لا يسبق تاريخ الفاتورة.'] });
  if (body.exchange_rate !== undefined && !(Number(body.exchange_rate) > 0)) throw new HttpError(400, { exchange_rate: ['سعر الصرف يجب أن يكون أكبر من صفر.'] });
}

/** Closes the server held purchase a saved invoice came from. */
function closeDraft(ctx, id) {
  if (!id) return;
  const draft = drafts(ctx).find((d) => String(d.id) === String(id));
  if (draft) draft.closed = true;
}

function create(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const body = fields(ctx);
  readHeader(ctx, body);
  const items = readItems(store, body.items);
  checkPayment(ctx, body, num(body.amount));
  const reply = createPurchaseJob(ctx);
  const doc = store.find('purchases', reply.body.id);
  const image = imageOf(ctx);
  const draft = doc.draft;
  for (const k of ['attachments', 'auto_feed', 'draft']) delete doc[k];
  store.update(doc, {
    items, serial: doc.serial ?? nextSerial(ctx, 'purchase', 'PUR'), payment_type: body.payment_type ?? 'credit',
    purchase_date: body.purchase_date ?? body.date ?? new Date(ctx.server.clock.now()).toISOString().slice(0, 10),
    invoice_image: image ? keepMedia(ctx.shop, 'purchases', `${doc.id}-${safeName(image.filename)}`, image) : null, created_by_name: ctx.user().username ?? '',
  });
  closeDraft(ctx, draft);
  return { status: 201, body: view(store, doc) };
}

const ROW_STATUS = { cash: (p) => p.payment_type === 'cash', bank: (p) => p.payment_type === 'bank', credit: (p) => p.payment_type === 'credit' };

function matches(p, q, searchFields) {
  const status = q.get('status') ?? 'all';
  if (status === 'cancelled' ? !(p.is_cancelled || isReversal(p)) : status !== 'all' && ROW_STATUS[status] && (p.is_cancelled || isReversal(p) || !ROW_STATUS[status](p))) return false;
  if (q.get('supplier') && String(p.supplier) !== q.get('supplier')) return false;
  const search = (q.get('search') ?? '').trim().toLowerCase();
  if (search && !searchFields.some((f) => String(p[f] ?? '').toLowerCase().includes(search))) return false;
  return true;
}

const byDateDesc = (field) => (a, b) => String(b[field] ?? b.created_at).localeCompare(String(a[field] ?? a.created_at)) || b.id - a.id;

function invoiceRows(ctx) {
  const store = storeOf(ctx);
  const q = ctx.url.searchParams;
  return store.list('purchases').map((p) => view(store, p))
    .filter((p) => inDateRange(p.purchase_date ?? p.created_at, q.get('start_date'), q.get('end_date')))
    .filter((p) => matches(p, q, ['supplier_name', 'serial', 'invoice_number', 'note']))
    .sort(byDateDesc('purchase_date'));
}

function list(ctx) {
  ctx.user();
  const rows = invoiceRows(ctx);
  if (!ctx.url.searchParams.has('page')) return { body: rows };
  return { body: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 30 }) };
}

function summary(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const q = ctx.url.searchParams;
  const rows = invoiceRows(ctx).filter((p) => !p.is_cancelled && !isReversal(p));
  const returns = store.list('purchase_returns').filter((r) => !r.is_cancelled && !r.reversed_return
    && inDateRange(r.return_date ?? r.created_at, q.get('start_date'), q.get('end_date')) && (!q.get('supplier') || String(r.supplier) === q.get('supplier')));
  return { body: {
    count: rows.length, total: fmt(rows.reduce((s, p) => s + num(p.amount), 0)),
    credit_outstanding: fmt(rows.filter((p) => p.payment_type === 'credit').reduce((s, p) => s + num(p.remaining_amount), 0)),
    returns: { count: returns.length, total: fmt(returns.reduce((s, r) => s + num(r.total_amount), 0)) },
  } };
}

function one(ctx) {
  ctx.user();
  return { body: view(storeOf(ctx), invoiceOr404(ctx)) };
}

/** An edit: the version checked, the supplier's links moved or unlinked, the net not below what was paid. */
function edit(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = invoiceOr404(ctx);
  if (doc.is_cancelled) throw new HttpError(400, { error: 'لا يمكن تعديل الفواتير الملغية' });
  if (isReversal(doc)) throw new HttpError(400, { error: 'لا يمكن تعديل القيود العكسية' });
  checkVersion(ctx, doc, view(store, doc));
  const { entity_id: _e, linked_payments_action: paymentsAction, linked_returns_action: returnsAction, auto_feed: _f, attachments: _a, draft, ...patch } = fields(ctx);
  const next = { ...doc, ...patch };
  readHeader(ctx, next);
  if (patch.items !== undefined) next.items = patch.items = readItems(store, patch.items);
  const supplierChanged = patch.supplier !== undefined && String(patch.supplier) !== String(doc.supplier);
  const payments = linkedPayments(store, doc);
  const returns = linkedReturns(store, doc);
  if (supplierChanged && payments.length && !['move', 'unlink'].includes(paymentsAction)) {
    throw new HttpError(400, { linked_payments_action: ['اختر نقل سندات الصرف المرتبطة أو فصلها.'] });
  }
  if (supplierChanged && returns.length && !['move', 'unlink'].includes(returnsAction)) {
    throw new HttpError(400, { linked_returns_action: ['اختر نقل المرتجعات المرتبطة أو فصلها.'] });
  }
  const keptPayments = supplierChanged && paymentsAction === 'unlink' ? [] : payments;
  const paidLater = keptPayments.reduce((s, v) => s + num(v.amount) + num(v.discount), 0);
  if (next.payment_type === 'credit' && num(next.amount) < paidLater + num(next.paid_cash) + num(next.paid_bank)) {
    throw new HttpError(400, { amount: [`سُدِّد على الفاتورة ${fmt(paidLater + num(next.paid_cash) + num(next.paid_bank))} — لا يمكن خفض صافي الفاتورة دونه.`] });
  }
  if (next.payment_type === 'cash' || next.payment_type === 'bank') {
    const wasPaid = doc.payment_type === next.payment_type && String(doc.fund) === String(next.fund) ? num(doc.amount) : 0;
    checkPayment(ctx, { ...next, fund: next.fund }, Math.max(0, num(next.amount) - wasPaid));
  }
  if (supplierChanged) {
    for (const v of payments) store.update(v, paymentsAction === 'move' ? { supplier: patch.supplier } : { purchase: null });
    for (const r of returns) store.update(r, returnsAction === 'move' ? { supplier: patch.supplier } : { purchase: null });
  }
  if (next.payment_type === 'credit') patch.fund = null;
  const image = imageOf(ctx);
  if (image) patch.invoice_image = keepMedia(ctx.shop, 'purchases', `${doc.id}-${safeName(image.filename)}`, image);
  store.update(doc, patch);
  closeDraft(ctx, draft);
  return { body: view(store, doc) };
}

/** A cancellation: the invoice stops counting and a reversal entry records it. */
function cancel(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = invoiceOr404(ctx);
  if (doc.is_cancelled || isReversal(doc)) throw new HttpError(400, { error: 'الفاتورة ملغاة مسبقاً.' });
  if (linkedPayments(store, doc).length) throw new HttpError(400, { error: 'ألغِ سندات الصرف المرتبطة بالفاتورة أولاً.' });
  store.update(doc, { is_cancelled: true });
  store.insert('purchases', {
    supplier: doc.supplier, amount: doc.amount, payment_type: doc.payment_type, fund: doc.fund ?? null, purchase_date: doc.purchase_date,
    serial: `${doc.serial}-R`, reversed_purchase: doc.id, is_cancelled: true, items: [], note: `قيد عكسي لفاتورة ${doc.serial}`,
  });
  return { body: view(store, doc) };
}

function toggleCheck(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = invoiceOr404(ctx);
  if (doc.is_cancelled || isReversal(doc)) throw new HttpError(400, { error: 'لا يمكن مراجعة بنود فاتورة ملغاة.' });
  const body = ctx.body ?? {};
  const items = (doc.items ?? []).map((i) => (String(i.id) === String(body.item_id) ? { ...i, is_checked: body.is_checked === true } : i));
  if (!items.some((i) => String(i.id) === String(body.item_id))) throw new HttpError(404, { detail: 'البند غير موجود.' });
  store.update(doc, { items });
  return { body: { item_id: body.item_id, is_checked: body.is_checked === true } };
}

/** Received lots with an expiry date: "attention" keeps those expired or due within the shop's alert days. */
function expiry(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const store = storeOf(ctx);
  // Days counted from the shop's today, not the server's UTC date.
  const today = new Intl.DateTimeFormat('en-CA', { timeZone: ctx.shop.settings.timezone || 'UTC' }).format(ctx.server.clock.now());
  const days = (d) => Math.round((Date.parse(`${String(d).slice(0, 10)}T00:00:00Z`) - Date.parse(`${today}T00:00:00Z`)) / 86_400_000);
  const alert = Number(ctx.shop.settings.expiry_alert_days ?? 30) || 30;
  const wanted = { attention: (n) => n <= alert, expired: (n) => n < 0, near: (n) => n >= 0 && n <= alert, all: () => true }[q.get('status') ?? 'attention'] ?? (() => true);
  const stock = store.balances().stock;
  const rows = [];
  for (const p of store.list('purchases').filter((x) => !x.is_cancelled && !isReversal(x))) {
    for (const i of p.items ?? []) {
      if (!i.expiry_date || (q.get('product') && String(i.product) !== q.get('product'))) continue;
      const left = days(i.expiry_date);
      if (!wanted(left)) continue;
      const onShelf = Math.max(0, Math.min(Number(i.quantity) || 0, Number(stock[String(i.product)] ?? 0)));
      rows.push({ purchase: p.id, purchase_serial: p.serial, product: i.product, product_name: i.product_name, quantity: i.quantity, remaining_quantity: String(onShelf),
        supplier_name: store.find('suppliers', p.supplier)?.supplier_name ?? '', warehouse_name: i.warehouse ?? p.warehouse ? `مخزن ${i.warehouse ?? p.warehouse}` : 'المعرض',
        expiry_date: i.expiry_date, days_left: left });
    }
  }
  return { body: rows.sort((a, b) => a.expiry_date.localeCompare(b.expiry_date)) };
}

// ---- held purchases ----

function drafts(ctx) {
  ctx.shop.purchaseDrafts ??= [];
  return ctx.shop.purchaseDrafts;
}

const openDrafts = (ctx) => drafts(ctx).filter((d) => !d.closed);

function draftOr404(ctx) {
  const d = openDrafts(ctx).find((x) => String(x.id) === ctx.params[0]);
  if (!d) throw new HttpError(404, { detail: 'Not found.' });
  return d;
}

function saveDraft(ctx, existing) {
  ctx.user();
  const body = ctx.body ?? {};
  const now = new Date(ctx.server.clock.now()).toISOString();
  if (existing) {
    Object.assign(existing, body, { id: existing.id, number: existing.number, updated_at: now });
    return { body: existing };
  }
  const same = body.client_uuid && drafts(ctx).find((d) => d.client_uuid === body.client_uuid);
  if (same) return { status: 201, body: same };
  ctx.shop.purchaseDraftNumber = (ctx.shop.purchaseDraftNumber ?? 0) + 1;
  const draft = { ...body, id: ctx.shop.purchaseDraftNumber, number: ctx.shop.purchaseDraftNumber, created_at: now, updated_at: now, is_offline: false };
  drafts(ctx).push(draft);
  return { status: 201, body: draft };
}

// ---- returns ----

const returnState = (r) => (r.reversed_return ? 'reversal' : r.is_cancelled ? 'cancelled' : 'active');

function returnView(store, r) {
  return { ...r, supplier_name: store.find('suppliers', r.supplier)?.supplier_name ?? '', purchase_serial: r.purchase ? store.find('purchases', r.purchase)?.serial ?? null : null,
    warehouse_name: r.warehouse ? `مخزن ${r.warehouse}` : 'المعرض' };
}

function returnOr404(ctx) {
  const doc = storeOf(ctx).find('purchase_returns', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

/** Return lines: products that exist, in stock for the quantity taken out (the return's own earlier lines given back). */
function checkReturn(ctx, body, previous = null) {
  const store = storeOf(ctx);
  if (!store.find('suppliers', body.supplier)) throw new HttpError(400, { supplier: ['المورد غير موجود.'] });
  // A return without lines is the form's to refuse; the server books what it is given.
  const items = Array.isArray(body.items) ? body.items : [];
  if (milli(body.total_amount) === null) throw new HttpError(400, { total_amount: ['قيمة غير صالحة.'] });
  const stock = store.balances().stock;
  const wanted = new Map();
  for (const i of items) {
    const product = store.find('products', i.product);
    if (!product) throw new HttpError(400, { error: ['الصنف غير موجود.'] });
    wanted.set(String(i.product), (wanted.get(String(i.product)) ?? 0) + Number(i.quantity));
  }
  for (const i of previous?.items ?? []) if (wanted.has(String(i.product))) wanted.set(String(i.product), wanted.get(String(i.product)) - Number(i.quantity));
  for (const [id, q] of wanted) {
    const product = store.find('products', id);
    if (product.track_stock !== false && q > (stock[id] ?? 0)) {
      throw new HttpError(400, { error: [`الكمية المرتجعة من «${product.product_name}» (${q}) تتجاوز المخزون المتاح (${stock[id] ?? 0}).`] });
    }
  }
}

function createReturn(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  checkReturn(ctx, ctx.body ?? {});
  const reply = createReturnJob(ctx);
  const doc = store.find('purchase_returns', reply.body.id);
  ctx.shop.purchaseReturnNumber = (ctx.shop.purchaseReturnNumber ?? 0) + 1;
  store.update(doc, { return_number: ctx.shop.purchaseReturnNumber, serial: doc.serial ?? `PRET-${ctx.shop.purchaseReturnNumber}` });
  return { status: 201, body: returnView(store, doc) };
}

function returnRows(ctx, withStatus) {
  const store = storeOf(ctx);
  const q = ctx.url.searchParams;
  const status = q.get('status');
  const search = (q.get('search') ?? '').trim().toLowerCase();
  return store.list('purchase_returns').map((r) => returnView(store, r))
    .filter((r) => inDateRange(r.return_date ?? r.created_at, q.get('start_date'), q.get('end_date')) && (!q.get('supplier') || String(r.supplier) === q.get('supplier')))
    .filter((r) => !withStatus || !status || status === 'all' || returnState(r) === status)
    .filter((r) => !search || ['serial', 'supplier_name', 'reason', 'note', 'purchase_serial'].some((f) => String(r[f] ?? '').toLowerCase().includes(search)))
    .sort(byDateDesc('return_date'));
}

function listReturns(ctx) {
  ctx.user();
  return { body: paginate(returnRows(ctx, true), ctx.url, ctx.req.headers.host) };
}

function returnsSummary(ctx) {
  ctx.user();
  const rows = returnRows(ctx, false).filter((r) => returnState(r) !== 'reversal');
  const part = (state) => {
    const of = rows.filter((r) => returnState(r) === state);
    return { count: of.length, total: fmt(of.reduce((s, r) => s + num(r.total_amount), 0)) };
  };
  return { body: { active: part('active'), cancelled: part('cancelled') } };
}

function editReturn(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = returnOr404(ctx);
  if (returnState(doc) !== 'active') throw new HttpError(400, { error: ['هذا المرتجع ملغى ولا يُعدَّل بعد إلغائه'] });
  checkVersion(ctx, doc, returnView(store, doc));
  const { entity_id: _e, ...patch } = ctx.body ?? {};
  checkReturn(ctx, { ...doc, ...patch }, doc);
  store.update(doc, patch);
  return { body: returnView(store, doc) };
}

function cancelReturn(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = returnOr404(ctx);
  if (returnState(doc) !== 'active') throw new HttpError(400, { error: ['المرتجع ملغى مسبقاً.'] });
  store.update(doc, { is_cancelled: true });
  const reversal = store.insert('purchase_returns', {
    supplier: doc.supplier, total_amount: doc.total_amount, return_date: doc.return_date, serial: `${doc.serial}-R`, reversed_return: doc.id, is_cancelled: true, items: [],
  });
  return { body: { ...returnView(store, doc), reversal: reversal.id } };
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
const byId = (prefix, suffix = '') => new RegExp(`^${escape(prefix)}([^/]+)/${suffix ? escape(suffix) + '/' : ''}$`);

module.exports = [
  ['GET', 'purchases/', list],
  ['POST', 'purchases/', create],
  ['GET', 'purchases/summary/', summary],
  ['GET', 'purchases/expiry/', expiry],
  ['GET', 'purchases/drafts/', (ctx) => (ctx.user(), { body: openDrafts(ctx) })],
  ['POST', 'purchases/drafts/', (ctx) => saveDraft(ctx, null)],
  ['GET', byId('purchases/drafts/'), (ctx) => (ctx.user(), { body: draftOr404(ctx) })],
  ['PATCH', byId('purchases/drafts/'), (ctx) => saveDraft(ctx, draftOr404(ctx))],
  ['DELETE', byId('purchases/drafts/'), (ctx) => {
    ctx.user();
    draftOr404(ctx).closed = true;
    return { status: 204, body: null };
  }],
  ['GET', 'purchases/returns/', listReturns],
  ['POST', 'purchases/returns/', createReturn],
  ['GET', 'purchases/returns/summary/', returnsSummary],
  ['GET', byId('purchases/returns/'), (ctx) => (ctx.user(), { body: returnView(storeOf(ctx), returnOr404(ctx)) })],
  ['PUT', byId('purchases/returns/'), editReturn],
  ['PATCH', byId('purchases/returns/'), editReturn],
  ['POST', byId('purchases/returns/', 'cancel'), cancelReturn],
  ['GET', byId('purchases/'), one],
  ['PATCH', byId('purchases/'), edit],
  ['POST', byId('purchases/', 'cancel'), cancel],
  ['POST', byId('purchases/', 'toggle-item-check'), toggleCheck],
];
