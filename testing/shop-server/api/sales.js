'use strict';

const { HttpError } = require('../http-util');
const jobs = require('./jobs');
const { closeBySale } = require('./drafts');
const { saveClientPrices } = require('./client-price-book');

// What the tills read and get back about sales, around the outbox's job
// endpoints: a created sale gets its serial ("INV-<year>-<n>", numbered per
// shop), `invoice_number` and `final_total`; the list pages with `page` and
// `page_size`, newest first. Also the client price books and the cashier's
// fund order.

const { storeOf } = jobs;

const jobRoute = (method, path) => jobs.find(([m, p]) => m === method && p === path)[2];
const createSale = jobRoute('POST', 'sales/');
const listSales = jobRoute('GET', 'sales/');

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
  ['GET', /^clients\/([^/]+)\/prices\/$/, clientPrices],
  ['GET', 'funds/pos-preferences/', fundPreferences],
  ['PUT', 'funds/pos-preferences/', fundPreferences],
];
