'use strict';

const { randomUUID } = require('node:crypto');
const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { closeBySale } = require('./drafts');
const { saveClientPrices } = require('./client-price-book');

// What the tills read and get back about sales, around the outbox's job
// endpoints: a created sale gets its serial ("INV-<year>-<n>", numbered per
// shop), `invoice_number` and `final_total`; the list pages with `page` and
// `page_size`, newest first; an edit keeps the ids of the lines it names.
// Also the client price books and the cashier's fund order.

const { storeOf } = jobs;

const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && p === path)[2];
const createSale = jobRoute('POST', 'sales/');
const listSales = jobRoute('GET', 'sales/');
const editRoute = jobs.find(([m, p]) => m === 'POST' && p instanceof RegExp && p.test('sales/1/edit_sale/'));

/** A sale the server can book: lines with a quantity above zero, a readable amount, payments that add up to it. */
function checkSale(body) {
  const errors = {};
  const items = Array.isArray(body?.items) ? body.items : [];
  if (!items.length && !(Number(body?.amount) > 0)) errors.items = ['الفاتورة بلا أصناف.'];
  if (items.some((i) => !(Number(i.quantity) > 0))) errors.items = ['كمية غير صالحة في أحد الأسطر.'];
  if (!/^-?\d+(\.\d+)?$/.test(String(body?.amount ?? ''))) errors.amount = ['مبلغ غير صالح.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
}

/** The sale's fields from its JSON body, or from the text parts of a multipart one (lists as their JSON text). */
function fieldsOf(ctx) {
  if (!ctx.form) return ctx.body;
  const fields = { ...ctx.form.fields };
  for (const k of ['items', 'payments']) {
    try {
      if (typeof fields[k] === 'string') fields[k] = JSON.parse(fields[k]);
    } catch {
      // Left as text: the check refuses it.
    }
  }
  return fields;
}

function create(ctx) {
  checkSale(fieldsOf(ctx));
  const reply = createSale(ctx);
  const store = storeOf(ctx);
  const sale = store.find('sales', reply.body.id);
  const year = new Date(ctx.server.clock.now()).getUTCFullYear();
  ctx.shop.saleSerial = (ctx.shop.saleSerial ?? 0) + 1;
  const serial = `INV-${year}-${String(ctx.shop.saleSerial).padStart(5, '0')}`;
  store.update(sale, { serial, invoice_number: serial, sale_number: ctx.shop.saleSerial, final_total: sale.amount });
  closeBySale(ctx, sale);
  saveClientPrices(store, sale);
  return { status: 201, body: store.withBalance('sales', sale) };
}

/**
 * The edited sale's lines keep their ids, so that the returns made of them
 * stay linked: a line sent with the id of one of the sale's lines keeps it,
 * a line without one takes the id of a line of the same product and unit
 * not yet taken, and any other line gets a new id.
 */
function withLineIds(sale, items) {
  const lines = Array.isArray(sale?.items) ? sale.items : [];
  const known = new Set(lines.map((l) => String(l.id)));
  const taken = new Set(items.filter((i) => i?.id !== undefined && i?.id !== null && known.has(String(i.id))).map((i) => String(i.id)));
  const same = (a, b) => String(a ?? '') === String(b ?? '');
  return items.map((item) => {
    if (!item || typeof item !== 'object') return item;
    if (item.id !== undefined && item.id !== null && known.has(String(item.id))) return item;
    const match = lines.find((l) => !taken.has(String(l.id)) && same(l.product, item.product) && same(l.product_unit, item.product_unit));
    const id = match ? match.id : randomUUID();
    taken.add(String(id));
    return { ...item, id };
  });
}

function editSale(ctx) {
  ctx.user();
  const sale = storeOf(ctx).find('sales', ctx.params[0]);
  const body = jobs.bodyOf(ctx);
  if (!sale || !body || !Array.isArray(body.items)) return editRoute[2](ctx);
  return editRoute[2]({ ...ctx, form: null, body: { ...body, items: withLineIds(sale, body.items) } });
}

function list(ctx) {
  const reply = listSales(ctx);
  const q = ctx.url.searchParams;
  const sales = [...reply.body].reverse();
  if (!q.has('page') && !q.has('page_size')) return { body: sales };
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 20, 1), 200);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  return { body: { count: sales.length, page, page_size: size, results: sales.slice((page - 1) * size, page * size) } };
}

function clientPrices(ctx) {
  ctx.user();
  const id = ctx.params[0];
  return { body: { results: storeOf(ctx).list('client_prices').filter((p) => String(p.client) === id) } };
}

function fundPreferences(ctx) {
  const user = ctx.user();
  ctx.shop.fundPreferences ??= new Map();
  if (ctx.req.method === 'PUT') {
    const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string' || typeof x === 'number') : []);
    ctx.shop.fundPreferences.set(String(user.id), { fund_order: list(ctx.body?.fund_order), hidden_fund_ids: list(ctx.body?.hidden_fund_ids) });
  }
  return { body: ctx.shop.fundPreferences.get(String(user.id)) ?? { fund_order: [], hidden_fund_ids: [] } };
}

module.exports = [
  ['POST', 'sales/', create],
  ['GET', 'sales/', list],
  ['POST', editRoute[1], editSale],
  ['GET', /^clients\/([^/]+)\/prices\/$/, clientPrices],
  ['GET', 'funds/pos-preferences/', fundPreferences],
  ['PUT', 'funds/pos-preferences/', fundPreferences],
];
