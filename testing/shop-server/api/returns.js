'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { checkFund } = require('./payments');
const { toMilli } = require('../party-ledger');
const { fold } = require('./catalog');

// Sale returns around the outbox's job endpoints: a return is checked against
// what its sale still allows (by sale line, in base units), gets its serial
// "RET-<year>-<n>" and its `total_amount`, and a fund that lacks the money is
// refused unless it may go negative or the user accepted a feed. Also the
// lists the return screens read (the client's invoices with what is left of
// each line, a client's history of some products), linking a return to the
// exchange sale, and ticking a sale line as reviewed.

const { storeOf } = jobs;
const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && String(p) === String(path))[2];
const createReturn = jobRoute('POST', 'sales/returns/');
const oneId = /^sales\/returns\/([^/]+)\/$/;
const editReturn = jobRoute('PATCH', oneId);
const readOne = require('./printing').find(([m, p]) => m === 'GET' && String(p) === String(oneId))[2];

const EPS = 0.0005;
const num = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const factorOf = (line) => (num(line.conversion_factor) > 0 ? num(line.conversion_factor) : 1);
const fixed = (n, places = 3) => String(Math.round(n * 10 ** places) / 10 ** places);

/** The shop's amounts as text at its decimals (0, 2 or 3). */
function moneyText(ctx, milli) {
  const places = ctx.shop.settings.currency_decimals ?? (['JOD', 'KWD', 'BHD', 'OMR', 'TND'].includes(ctx.shop.settings.currency_code) ? 3 : 2);
  return (Math.round(milli / 10 ** (3 - places)) / 10 ** places).toFixed(places);
}

/** The sale a return names: by server id, or by the client uuid of a sale sent after it was queued. */
function saleOf(ctx, body) {
  const store = storeOf(ctx);
  const key = body.sale ?? body.sale_client_uuid;
  if (key === undefined || key === null || key === '') return null;
  const text = String(key);
  return store.list('sales').find((s) => String(s.id) === text || s.client_uuid === text || s.local_id === text) ?? null;
}

/** Base quantity of each sale line already returned, outside one return (the one being edited); free returns' linked lines count too. */
function returnedBase(ctx, sale, skipId = null) {
  const out = new Map();
  const lines = new Set((sale.items ?? []).map((i) => String(i.id)));
  for (const r of storeOf(ctx).list('sale_returns')) {
    const free = r.sale === null || r.sale === undefined;
    if (r.is_cancelled || (!free && String(r.sale) !== String(sale.id)) || (skipId !== null && String(r.id) === String(skipId))) continue;
    for (const l of r.items ?? []) {
      if (l.sale_item === undefined || l.sale_item === null || (free && !lines.has(String(l.sale_item)))) continue;
      out.set(String(l.sale_item), (out.get(String(l.sale_item)) ?? 0) + num(l.quantity) * factorOf(l));
    }
  }
  return out;
}

/** A sale line with what was returned of it and what is left, in its own unit. */
function lineState(line, returned) {
  const f = factorOf(line);
  const back = (returned.get(String(line.id)) ?? 0) / f;
  return {
    returned_quantity: fixed(back),
    remaining_quantity: fixed(Math.max(0, num(line.quantity) - back)),
    refundable_unit_price: String(line.refundable_unit_price ?? line.price ?? '0'),
  };
}

/** The standing sale one of whose lines is this id. */
function saleHolding(ctx, saleItem) {
  return storeOf(ctx).list('sales').find((x) => !x.is_cancelled && (x.items ?? []).some((i) => String(i.id) === String(saleItem))) ?? null;
}

/** Refuses lines past what the sale still allows and prices past what was paid; answers the total in thousandths. */
function checkReturn(ctx, body, skipId = null) {
  const items = Array.isArray(body.items) ? body.items : [];
  if (!items.length) throw new HttpError(400, { items: ['المرتجع بلا أصناف.'] });
  const sale = saleOf(ctx, body);
  if ((body.sale ?? body.sale_client_uuid) && !sale) throw new HttpError(400, { sale: ['الفاتورة الأصلية غير موجودة.'] });
  if (sale?.is_cancelled) throw new HttpError(400, { error: 'الفاتورة الأصلية ملغاة — لا يُرتجَع منها.' });
  // A free return's line may still name the sale line it came from, in any of the client's sales.
  const lineSale = (l) => sale ?? saleHolding(ctx, l.sale_item);
  const returnedOf = new Map();
  const returnedIn = (x) => {
    if (!returnedOf.has(x.id)) returnedOf.set(x.id, returnedBase(ctx, x, skipId));
    return returnedOf.get(x.id);
  };
  const asked = new Map();
  let total = 0;
  for (const l of items) {
    const q = num(l.quantity);
    const price = num(l.price);
    if (!(q > 0)) throw new HttpError(400, { items: ['كمية غير صالحة في أحد الأسطر.'] });
    if (price < 0) throw new HttpError(400, { items: ['سعر الردّ لا يكون سالباً.'] });
    if (num(l.discount) < 0 || num(l.discount) > price * q + EPS) throw new HttpError(400, { items: ['خصم السطر أكبر من إجماليه.'] });
    total += toMilli(l.total_price ?? price * q - num(l.discount));
    if (l.sale_item === undefined || l.sale_item === null || l.sale_item === '') continue;
    const from = lineSale(l);
    const line = (from?.items ?? []).find((i) => String(i.id) === String(l.sale_item));
    if (!line) throw new HttpError(400, { items: ['سطر الفاتورة غير موجود.'] });
    const returned = returnedIn(from);
    const f = factorOf(l);
    const key = String(line.id);
    asked.set(key, (asked.get(key) ?? 0) + q * f);
    const left = num(line.quantity) * factorOf(line) - (returned.get(key) ?? 0);
    if (asked.get(key) > left + EPS) throw new HttpError(400, { error: `الكمية المرتجعة من «${line.product_name}» تتجاوز المتاح (${fixed(Math.max(0, left) / f)}).` });
    const ceiling = (num(line.refundable_unit_price ?? line.price) / factorOf(line)) * f;
    if (price > ceiling + 0.0001) throw new HttpError(400, { error: 'سعر الردّ أعلى ممّا دفعه الزبون.' });
  }
  return { sale, total };
}

function nextSerial(ctx) {
  ctx.shop.returnSerial = (ctx.shop.returnSerial ?? 0) + 1;
  return `RET-${new Date(ctx.server.clock.now()).getUTCFullYear()}-${String(ctx.shop.returnSerial).padStart(5, '0')}`;
}

function create(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  const { sale, total } = checkReturn(ctx, body);
  if (body.refund_method !== 'credit') checkFund(ctx, body, total);
  const reply = createReturn(ctx);
  const store = storeOf(ctx);
  const doc = store.find('sale_returns', reply.body.id);
  store.update(doc, {
    return_serial: nextSerial(ctx), total_amount: moneyText(ctx, total), sale: sale?.id ?? null,
    client: body.client ?? sale?.client ?? null, is_offline: false, reversed_return: null, is_cancelled: false,
  });
  return { status: 201, body: doc };
}

function edit(ctx) {
  ctx.user();
  const current = storeOf(ctx).find('sale_returns', ctx.params[0]);
  if (!current) throw new HttpError(404, { detail: 'Not found.' });
  if (current.is_cancelled) throw new HttpError(400, { error: 'هذا المرتجع ملغى — لا يُعدَّل.' });
  const merged = { ...current, ...(ctx.body ?? {}) };
  const { sale, total } = checkReturn(ctx, merged, current.id);
  if (merged.refund_method !== 'credit') checkFund(ctx, { ...merged, fund: merged.fund }, total - (current.refund_method !== 'credit' && String(current.fund) === String(merged.fund) ? toMilli(current.total_amount) : 0));
  const reply = editReturn(ctx);
  return { body: storeOf(ctx).update(storeOf(ctx).find('sale_returns', reply.body.id), { total_amount: moneyText(ctx, total), sale: sale?.id ?? null }) };
}

function list(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const store = storeOf(ctx);
  let rows = store.list('sale_returns');
  if (q.get('sale')) {
    const sale = saleOf(ctx, { sale: q.get('sale') });
    rows = rows.filter((r) => (sale && String(r.sale) === String(sale.id)) || r.sale_client_uuid === q.get('sale'));
  }
  if (q.get('client')) rows = rows.filter((r) => String(r.client) === q.get('client'));
  rows = [...rows].reverse();
  if (!q.has('page') && !q.has('page_size')) return { body: rows };
  return { body: paged(rows, q) };
}

function paged(rows, q, defaultSize = 20) {
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || defaultSize, 1), 200);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const link = (n) => (n >= 1 && n <= pages && rows.length ? `?page=${n}&page_size=${size}` : null);
  return { count: rows.length, next: link(page + 1), previous: page > 1 ? link(page - 1) : null, page, page_size: size, total_pages: pages, results: rows.slice((page - 1) * size, page * size) };
}

/** One return; its lines tell what their sale line sold, what is back and the refundable price (a free return's linked lines too). */
function one(ctx) {
  const reply = readOne(ctx);
  const doc = reply.body;
  const sale = saleOf(ctx, doc);
  const items = (doc.items ?? []).map((l) => {
    const from = sale ?? (l.sale_item ? saleHolding(ctx, l.sale_item) : null);
    const line = (from?.items ?? []).find((i) => String(i.id) === String(l.sale_item));
    if (!line) return l;
    const returned = returnedBase(ctx, from);
    return {
      ...l, sale_item_sold: String(line.quantity), sale_item_returned_quantity: fixed((returned.get(String(line.id)) ?? 0) / factorOf(line)),
      sale_item_conversion_factor: String(factorOf(line)), sale_item_refundable_unit_price: String(line.refundable_unit_price ?? line.price),
      sale_item_unit_name: line.unit_name ?? null, sale_id: from.id, sale_serial: from.serial ?? null, sale_date: from.sale_date ?? null,
    };
  });
  const balance = ctx.url.searchParams.get('with_balance') === '1' && doc.client !== null && doc.client !== undefined
    ? storeOf(ctx).balances().clients[String(doc.client)] ?? null : undefined;
  return { body: { ...doc, items, ...(balance !== undefined ? { client_balance: balance } : {}) } };
}

/** The client's live sales, newest first, each line with what is left to return. */
function clientInvoices(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const client = q.get('client');
  if (!client) throw new HttpError(400, { client: ['الزبون مطلوب.'] });
  const text = fold(q.get('q') ?? '');
  const rows = storeOf(ctx).list('sales')
    .filter((s) => !s.is_cancelled && String(s.client) === client)
    .filter((s) => !text || fold(s.serial).includes(text) || (s.items ?? []).some((i) => fold(i.product_name).includes(text) || String(i.barcode ?? '').includes(text)))
    .reverse()
    .map((s) => {
      const returned = returnedBase(ctx, s);
      const items = (s.items ?? []).map((i) => ({
        id: i.id, product: i.product, product_name: i.product_name, product_unit: i.product_unit ?? null, unit_name: i.unit_name ?? null,
        conversion_factor: String(factorOf(i)), quantity: String(i.quantity), price: String(i.price), ...lineState(i, returned),
      }));
      const left = items.map((i) => num(i.remaining_quantity));
      const status = left.every((x) => x <= 0) ? 'full' : items.some((i) => num(i.returned_quantity) > 0) ? 'partial' : 'none';
      return {
        id: s.id, serial: s.serial ?? null, local_receipt_number: s.local_receipt_number ?? null, sale_date: s.sale_date ?? s.created_at,
        amount: String(s.amount), discount: String(s.discount ?? '0'), rounding: String(s.rounding ?? '0'), payment_type: s.payment_type,
        note: s.note ?? '', items_count: items.length, return_status: status, items,
      };
    });
  return { body: paged(rows, q) };
}

/** For each asked product: the client's purchases of it, newest first, with refundable prices per base unit. */
function productHistory(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const client = q.get('client');
  const wanted = (q.get('products') ?? '').split(',').map((s) => s.trim()).filter(Boolean);
  const limit = Math.min(Math.max(Number.parseInt(q.get('limit'), 10) || 20, 1), 100);
  const sales = storeOf(ctx).list('sales').filter((s) => !s.is_cancelled && String(s.client) === client).reverse();
  const products = {};
  for (const id of wanted) {
    const records = [];
    let sold = 0;
    let back = 0;
    for (const s of sales) {
      const returned = returnedBase(ctx, s);
      for (const i of (s.items ?? []).filter((x) => String(x.product) === id)) {
        const f = factorOf(i);
        const state = lineState(i, returned);
        sold += num(i.quantity) * f;
        back += num(state.returned_quantity) * f;
        records.push({
          sale_id: s.id, sale_serial: s.serial ?? null, sale_date: s.sale_date ?? s.created_at, sale_item_id: i.id, product_unit: i.product_unit ?? null,
          unit_name: i.unit_name ?? null, conversion_factor: String(f), quantity: String(i.quantity), price: String(i.price),
          refundable_base_price: (num(state.refundable_unit_price) / f).toFixed(4), ...state,
          sale_discount: String(s.discount ?? '0'), sale_amount: String(s.amount), payment_type: s.payment_type,
        });
      }
    }
    const last = records[0];
    const bases = records.map((r) => num(r.refundable_base_price));
    products[id] = {
      purchased_before: records.length > 0, purchase_count: records.length, total_sold_base: fixed(sold), total_returned_base: fixed(back),
      last_sale_id: last?.sale_id ?? null, last_sale_serial: last?.sale_serial ?? null, last_sale_date: last?.sale_date ?? null,
      last_sale_item_id: last?.sale_item_id ?? null, last_product_unit: last?.product_unit ?? null, last_unit_name: last?.unit_name ?? null,
      last_conversion_factor: last?.conversion_factor ?? null, last_price: last?.price ?? null, last_refundable_unit_price: last?.refundable_unit_price ?? null,
      last_refundable_base_price: last?.refundable_base_price ?? null,
      min_refundable_base_price: bases.length ? Math.min(...bases).toFixed(4) : null, max_refundable_base_price: bases.length ? Math.max(...bases).toFixed(4) : null,
      special_prices: storeOf(ctx).list('client_prices').filter((p) => String(p.client) === client && String(p.product) === id),
      records: records.slice(0, limit),
    };
  }
  return { body: { products } };
}

function linkExchange(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const doc = store.find('sale_returns', ctx.params[0]);
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  const sale = saleOf(ctx, { sale: ctx.body?.sale });
  if (!sale) throw new HttpError(400, { sale: ['فاتورة الاستبدال غير موجودة.'] });
  store.update(doc, { exchange_sale: sale.id });
  return { body: doc };
}

function toggleItemCheck(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const sale = store.find('sales', ctx.params[0]);
  if (!sale) throw new HttpError(404, { detail: 'Not found.' });
  const item = (sale.items ?? []).find((i) => String(i.id) === String(ctx.body?.item_id));
  if (!item) throw new HttpError(400, { item_id: ['السطر غير موجود.'] });
  item.is_checked = ctx.body?.is_checked === true;
  store.update(sale, { items: sale.items });
  return { body: { item_id: item.id, is_checked: item.is_checked } };
}

module.exports = [
  ['POST', 'sales/returns/', create],
  ['GET', 'sales/returns/', list],
  ['GET', 'sales/returns/client-invoices/', clientInvoices],
  ['GET', 'sales/returns/client-product-history/', productHistory],
  ['GET', oneId, one],
  ['PUT', oneId, edit],
  ['PATCH', oneId, edit],
  ['POST', /^sales\/returns\/([^/]+)\/link-exchange\/$/, linkExchange],
  ['POST', /^sales\/([^/]+)\/toggle-item-check\/$/, toggleItemCheck],
];
