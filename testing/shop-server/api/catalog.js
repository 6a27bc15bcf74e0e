'use strict';

const { HttpError } = require('../http-util');
const { storeOf } = require('./jobs');
const { costLayersOf } = require('./cost-lots');

// What the tills read of the catalogue: the whole list, a search, given
// products or one page; one product; the owner of a barcode; linking a
// barcode. Writes go through the outbox's job endpoints.

/** Every live product with its stock, computed once for the list. */
function productsWithStock(store) {
  const { stock } = store.balances();
  return store.list('products').map((p) => ({ ...p, stock_quantity: stock[String(p.id)] ?? 0, cost_layers: costLayersOf(p, stock[String(p.id)] ?? 0, store.lotCosts) }));
}

const fold = (s) => String(s ?? '').toLowerCase().replace(/[أإآ]/g, 'ا').replace(/ة/g, 'ه').replace(/ى/g, 'ي').trim();

function codesOf(p) {
  const extra = (p.additional_barcodes ?? []).map((b) => (typeof b === 'string' ? b : b?.barcode));
  return [p.barcode, ...extra, ...(p.units ?? []).map((u) => u.barcode)].filter((b) => typeof b === 'string' && b !== '');
}

function list(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  let products = productsWithStock(storeOf(ctx));
  const ids = q.get('ids');
  if (ids !== null) {
    const wanted = new Set(ids.split(',').map((s) => s.trim()).filter(Boolean));
    products = products.filter((p) => wanted.has(String(p.id)));
  }
  const text = fold(q.get('q') ?? q.get('search') ?? '');
  if (text !== '') products = products.filter((p) => fold(p.product_name).includes(text) || codesOf(p).some((c) => c.toLowerCase() === text) || fold(p.sku) === text);
  if (!q.has('page') && !q.has('page_size')) return { body: products };
  const pageSize = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 50, 1), 500);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const totalPages = Math.max(1, Math.ceil(products.length / pageSize));
  return {
    body: {
      count: products.length, page, page_size: pageSize, total_pages: totalPages,
      next: page < totalPages ? `?page=${page + 1}` : null, previous: page > 1 ? `?page=${page - 1}` : null,
      results: products.slice((page - 1) * pageSize, page * pageSize),
    },
  };
}

function one(ctx) {
  ctx.user();
  const product = productsWithStock(storeOf(ctx)).find((p) => String(p.id) === ctx.params[0]);
  if (!product) throw new HttpError(404, { detail: 'Not found.' });
  return { body: product };
}

/** The owner of a barcode (`exclude_id` leaves one product out). */
function lookup(ctx) {
  ctx.user();
  const code = (ctx.url.searchParams.get('code') ?? '').trim().toLowerCase();
  const exclude = ctx.url.searchParams.get('exclude_id');
  if (code === '') throw new HttpError(400, { code: ['هذا الحقل مطلوب.'] });
  const owner = productsWithStock(storeOf(ctx)).find((p) => String(p.id) !== exclude && codesOf(p).some((c) => c.toLowerCase() === code));
  return { body: owner ? { exists: true, product: owner } : { exists: false, product: null } };
}

function linkBarcode(ctx) {
  ctx.user();
  const store = storeOf(ctx);
  const product = store.find('products', ctx.params[0]);
  if (!product) throw new HttpError(404, { detail: 'Not found.' });
  const barcode = String(ctx.body?.barcode ?? '').trim();
  if (barcode === '') throw new HttpError(400, { barcode: ['هذا الحقل مطلوب.'] });
  const taken = store.list('products').find((p) => p !== product && codesOf(p).some((c) => c.toLowerCase() === barcode.toLowerCase()));
  if (taken) throw new HttpError(400, { barcode: [`الباركود مستخدم للصنف ${taken.product_name}`] });
  const extra = [...(product.additional_barcodes ?? []), barcode];
  return { body: store.update(product, { additional_barcodes: product.barcode ? extra : undefined, barcode: product.barcode || barcode }) };
}

function categories(ctx) {
  ctx.user();
  return { body: storeOf(ctx).list('product_categories') };
}

module.exports = [
  ['GET', 'products/', list],
  ['GET', 'products/categories/', categories],
  ['GET', 'products/lookup/', lookup],
  // The same pattern as the job endpoints' edit, so both methods share it.
  ['GET', new RegExp('^products\\/([^/]+)/$'), one],
  ['POST', /^products\/([^/]+)\/link_barcode\/$/, linkBarcode],
];
module.exports.codesOf = codesOf;
module.exports.fold = fold;
