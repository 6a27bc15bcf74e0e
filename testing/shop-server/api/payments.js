'use strict';

const { HttpError, paginate } = require('../http-util');
const jobs = require('./jobs');
const { toMilli, text } = require('../party-ledger');
const { inDateRange } = require('./party-common');

// Client vouchers (receipts and payments out) and supplier payment vouchers
// around the outbox's job endpoints: checks of the amounts, the serial, the
// balance before and after, and a fund that lacks the money refused (with
// `auto_feed` the server tops the fund up first, as the real one feeds it
// from the main fund). Lists page by date, newest first.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createClientVoucher = jobRoute('POST', 'payments/');
const createSupplierVoucher = jobRoute('POST', 'payments/supplier-payments/');
const createMixedClientVoucher = jobRoute('POST', 'payments/mixed/');
const supplierVoucherPath = jobs.find(([m, p]) => m === 'PATCH' && p instanceof RegExp && p.test('payments/supplier-payments/1/'))[1];
const editSupplierVoucher = jobRoute('PATCH', supplierVoucherPath);

/** Money leaving a fund that does not hold it: refused, unless the user accepted an automatic feed. */
function checkFund(ctx, body, amount) {
  if (amount <= 0 || body.fund === undefined || body.fund === null || body.fund === '') return;
  const store = storeOf(ctx);
  const fund = store.find('funds', body.fund);
  if (!fund) throw new HttpError(400, { fund: ['الصندوق غير موجود.'] });
  const held = toMilli(store.balances().funds[String(fund.id)]);
  if (held >= amount || fund.allow_negative_balance === true) return;
  if (body.auto_feed === true || body.auto_feed === 'true') {
    // The feed covers what the fund lacks, so that it ends at zero.
    const feed = amount - held;
    store.insert('fund_deposits', { fund: fund.id, amount: text(feed), notes: 'تغذية تلقائية', source_description: 'تغذية تلقائية', deposit_type: 'auto_feed', requires_review: true,
      date: body.payment_date ?? body.expense_date ?? body.purchase_date ?? new Date(ctx.server.clock.now()).toISOString(), related_entity_type: ctx.collection ?? null });
    return;
  }
  throw new HttpError(400, { fund: [`رصيد الصندوق «${fund.fund_name}» غير كافٍ: المتاح ${text(held)} والمطلوب ${text(amount)}.`], shortfall: text(amount - held), fund_id: fund.id });
}

/** Money out of a fund kept in another currency than the shop's needs the rate or the amount it settles. */
function checkFundCurrency(ctx, body) {
  const fund = body.fund === undefined || body.fund === null || body.fund === '' ? null : storeOf(ctx).find('funds', body.fund);
  const code = String(fund?.currency_code ?? '').toUpperCase();
  if (!code || code === String(ctx.shop.settings.currency_code ?? '').toUpperCase() || !(toMilli(body.amount) > 0)) return;
  if (String(body.currency_code ?? '').toUpperCase() !== code) throw new HttpError(400, { currency_code: [`الصندوق «${fund.fund_name}» بعملة ${code}: أرسل عملة السند وسعر صرفها.`] });
  if (!(toMilli(body.settled_amount) > 0) && !(Number(body.exchange_rate) > 0)) throw new HttpError(400, { exchange_rate: ['أدخل سعر الصرف أو المبلغ المسوّى لعملة الدين.'] });
}

const isAmount = (v) => /^\d+(\.\d+)?$/.test(String(v ?? '0').trim());

function nextSerial(ctx, key, prefix) {
  ctx.shop.voucherSerials ??= {};
  ctx.shop.voucherSerials[key] = (ctx.shop.voucherSerials[key] ?? 0) + 1;
  return `${prefix}-${String(ctx.shop.voucherSerials[key]).padStart(5, '0')}`;
}

function bodyFields(ctx) {
  if (!ctx.form) return ctx.body ?? {};
  return Object.fromEntries(Object.entries(ctx.form.fields));
}

/** The supplier a clearing receipt pays: one that exists, is active and, when the shop's scope is "selected", takes clearing. */
function clearingSupplierOf(ctx, line) {
  if (line.payment_method !== 'clearing') return null;
  const supplier = storeOf(ctx).find('suppliers', line.clearing_supplier);
  const selected = ctx.shop.settings.clearing_supplier_scope === 'selected';
  if (!supplier || supplier.is_active === false || (selected && supplier.allow_clearing !== true)) {
    throw new HttpError(400, { clearing_supplier: ['اختر المورد المستفيد للمقاصة.'] });
  }
  if (ctx.shop.settings.clearing_require_supplier_account === true && !line.supplier_bank_account) {
    throw new HttpError(400, { supplier_bank_account: ['يُلزم المتجر اختيار حساب أو صندوق للمورد لإتمام المقاصة'] });
  }
  if (toMilli(line.amount) <= 0) throw new HttpError(400, { amount: ['سند المقاصة يتطلب مبلغاً أكبر من صفر.'] });
  return supplier;
}

/**
 * The client paid one of the shop's suppliers: the shop owes that supplier
 * less, recorded as the supplier's clearing voucher that the receipt links to.
 */
function recordClearing(ctx, receipt, supplier, client) {
  const store = storeOf(ctx);
  const voucher = store.insert('supplier_payments', {
    supplier: supplier.id, supplier_name: supplier.supplier_name, amount: receipt.amount, discount: '0', payment_method: 'clearing', fund: null,
    payment_date: receipt.payment_date, reference_number: receipt.reference_number ?? null, customer_paid_via: receipt.customer_paid_via ?? null,
    supplier_bank_account: receipt.supplier_bank_account ?? null, serial: nextSerial(ctx, 'supplier', 'SPAY'),
    clearing_info: { is_clearing: true, source_type: 'client_payment', source_id: receipt.id, payer_name: client.client_name, customer_paid_via: receipt.customer_paid_via ?? null },
  });
  return store.update(receipt, {
    clearing_supplier_name: supplier.supplier_name,
    clearing_info: { is_clearing: true, supplier_payment_id: voucher.id, supplier_payment_serial: voucher.serial, supplier_id: supplier.id, supplier_name: supplier.supplier_name },
  });
}

function createClient(ctx) {
  ctx.user();
  const body = bodyFields(ctx);
  const store = storeOf(ctx);
  const client = store.find('clients', body.client);
  if (!client) throw new HttpError(400, { client: ['الزبون غير موجود.'] });
  if (!isAmount(body.amount) || !isAmount(body.discount)) throw new HttpError(400, { amount: ['مبلغ غير صالح.'] });
  const receipt = (body.transaction_type ?? 'receipt') !== 'payment';
  const amount = toMilli(body.amount);
  if (receipt ? amount + toMilli(body.discount) <= 0 : amount <= 0) throw new HttpError(400, { amount: ['يجب أن يكون المبلغ أكبر من صفر.'] });
  if (!receipt) checkFund(ctx, body, amount);
  const supplier = receipt ? clearingSupplierOf(ctx, body) : null;
  const before = store.balances().clients[String(client.id)];
  const reply = createClientVoucher(ctx);
  const doc = store.find('payments', reply.body.id);
  if (supplier && !doc.clearing_info) recordClearing(ctx, doc, supplier, client);
  store.update(doc, { serial: nextSerial(ctx, 'client', receipt ? 'REC' : 'PAY'), balance_before: before, balance_after: store.balances().clients[String(client.id)] });
  return { status: 201, body: { ...doc } };
}

/** A receipt of several methods: each clearing line also pays its supplier. */
function createMixedClient(ctx) {
  ctx.user();
  const body = jobs.bodyOf(ctx) ?? {};
  const store = storeOf(ctx);
  const client = store.find('clients', body.client);
  if (!client) throw new HttpError(400, { client: ['الزبون غير موجود.'] });
  const lines = Array.isArray(body.lines) ? body.lines : [];
  const suppliers = lines.map((l) => clearingSupplierOf(ctx, l));
  const reply = createMixedClientVoucher(ctx);
  const made = (reply.body.payments ?? []).map((p, i) => {
    const doc = store.find('payments', p.id);
    if (suppliers[i] && !doc.clearing_info) recordClearing(ctx, doc, suppliers[i], client);
    return { ...doc };
  });
  return { ...reply, body: { ...reply.body, payments: made } };
}

function createSupplier(ctx) {
  ctx.user();
  const body = bodyFields(ctx);
  const store = storeOf(ctx);
  const supplier = store.find('suppliers', body.supplier);
  if (!supplier) throw new HttpError(400, { supplier: ['المورد غير موجود.'] });
  if (!isAmount(body.amount) || !isAmount(body.discount)) throw new HttpError(400, { amount: ['مبلغ غير صالح.'] });
  if (toMilli(body.amount) + toMilli(body.discount) <= 0) throw new HttpError(400, { amount: ['يجب أن يكون المبلغ أكبر من صفر.'] });
  checkFundCurrency(ctx, body);
  checkFund(ctx, body, toMilli(body.amount));
  const before = store.balances().suppliers[String(supplier.id)];
  const reply = createSupplierVoucher(ctx);
  const doc = store.find('supplier_payments', reply.body.id);
  const fund = store.find('funds', doc.fund);
  store.update(doc, {
    serial: nextSerial(ctx, 'supplier', 'SPAY'), supplier_name: supplier.supplier_name, fund_name: fund?.fund_name ?? null,
    balance_before: before, balance_after: store.balances().suppliers[String(supplier.id)],
    check_status: doc.payment_method === 'check' ? doc.check_status ?? 'pending' : null,
  });
  return { status: 201, body: { ...doc } };
}

const newestFirst = (a, b) => String(b.payment_date ?? b.created_at).localeCompare(String(a.payment_date ?? a.created_at)) || b.id - a.id;

function listClient(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const rows = storeOf(ctx).list('payments').filter((p) => inDateRange(p.payment_date ?? p.created_at, q.get('start_date'), q.get('end_date'))
    && (!q.get('client') || String(p.client) === q.get('client'))).sort(newestFirst);
  if (!q.has('page') && !q.has('page_size')) return { body: rows };
  return { body: paginate(rows, ctx.url, ctx.req.headers.host) };
}

function listSupplier(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const eq = (field, value) => !value || String(field ?? '') === value;
  const rows = storeOf(ctx).list('supplier_payments').filter((p) => inDateRange(p.payment_date ?? p.created_at, q.get('start_date'), q.get('end_date'))
    && eq(p.supplier, q.get('supplier')) && eq(p.payment_method, q.get('payment_method')) && eq(p.check_status, q.get('check_status'))
    && (!(q.get('due_from') || q.get('due_to')) || (p.due_date && inDateRange(p.due_date, q.get('due_from'), q.get('due_to'))))
    && !(q.get('exclude_reversals') === '1' && p.reversed_payment)).sort(newestFirst);
  // Each voucher names its supplier, as it is now called.
  const named = rows.map((p) => ({ ...p, supplier_name: storeOf(ctx).find('suppliers', p.supplier)?.supplier_name ?? p.supplier_name ?? null }));
  return { body: paginate(named, ctx.url, ctx.req.headers.host) };
}

const oneOf = (collection) => (ctx) => {
  ctx.user();
  const doc = storeOf(ctx).find(collection, ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return { body: doc };
};

const CHECK_STATUSES = new Set(['pending', 'cleared', 'bounced']);

function checkStatus(ctx) {
  ctx.user();
  const doc = storeOf(ctx).find('supplier_payments', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  if (!CHECK_STATUSES.has(ctx.body?.check_status)) throw new HttpError(400, { check_status: ['حالة غير صالحة.'] });
  return { body: storeOf(ctx).update(doc, { check_status: ctx.body.check_status }) };
}

/** The payment's notice picture: attached once the voucher exists, kept as sent, read back with the user's session. */
function attachReceiptImage(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = store.find('supplier_payments', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  const file = ctx.form?.parts.find((p) => p.name === 'receipt_image' && p.filename !== undefined);
  if (!file) throw new HttpError(400, { receipt_image: ['لم تُرفق صورة.'] });
  if (!/^image\//.test(file.type ?? '')) throw new HttpError(400, { receipt_image: ['الملف المرفق ليس صورة.'] });
  ctx.shop.receiptImages ??= new Map();
  ctx.shop.receiptImages.set(String(doc.id), { type: file.type, data: file.data });
  return { body: { ...store.update(doc, { receipt_image: `/api/payments/supplier-payments/${doc.id}/receipt-image/` }) } };
}

/** An edit may bring a new notice picture, or take the stored one away (`receipt_image` empty). */
function editSupplier(ctx) {
  const reply = editSupplierVoucher(ctx);
  const doc = storeOf(ctx).find('supplier_payments', reply.body.id);
  const file = ctx.form?.parts.find((p) => p.name === 'receipt_image' && p.filename !== undefined);
  const fields = ctx.form ? ctx.form.fields : ctx.body ?? {};
  ctx.shop.receiptImages ??= new Map();
  if (file) {
    ctx.shop.receiptImages.set(String(doc.id), { type: file.type, data: file.data });
    storeOf(ctx).update(doc, { receipt_image: `/api/payments/supplier-payments/${doc.id}/receipt-image/`, attachments: undefined });
  } else if ('receipt_image' in fields && !fields.receipt_image) {
    ctx.shop.receiptImages.delete(String(doc.id));
    storeOf(ctx).update(doc, { receipt_image: null });
  }
  return { ...reply, body: { ...doc } };
}

function readReceiptImage(ctx) {
  ctx.user();
  const image = ctx.shop.receiptImages?.get(String(ctx.params[0]));
  if (!image) throw new HttpError(404, { detail: 'Not found.' });
  return { body: image.data, headers: { 'Content-Type': image.type } };
}

module.exports = [
  ['GET', 'payments/', listClient],
  ['POST', 'payments/', createClient],
  ['POST', 'payments/mixed/', createMixedClient],
  ['GET', /^payments\/([^/]+)\/$/, oneOf('payments')],
  ['GET', 'payments/supplier-payments/', listSupplier],
  ['POST', 'payments/supplier-payments/', createSupplier],
  ['GET', /^payments\/supplier-payments\/([^/]+)\/$/, oneOf('supplier_payments')],
  ['POST', /^payments\/supplier-payments\/([^/]+)\/check-status\/$/, checkStatus],
  ['PATCH', supplierVoucherPath, editSupplier],
  ['POST', /^payments\/supplier-payments\/([^/]+)\/receipt-image\/$/, attachReceiptImage],
  ['GET', /^payments\/supplier-payments\/([^/]+)\/receipt-image\/$/, readReceiptImage],
];
module.exports.checkFund = checkFund;
