'use strict';

const { HttpError } = require('../http-util');
const { baseQuantity } = require('../documents');
const { storeOf } = require('./jobs');

// Each product's sales figures from the stored documents, for the
// catalogue's activity sorts and the products screen's activity filters:
// one row {product, last_sale, last_purchase, sold_qty} per product that
// any live (not cancelled) sale, sale return or purchase holds.
//   - `sold_qty`: base units sold less base units returned, 3 decimals;
//   - `last_sale`, `last_purchase`: the newest document date of its kind
//     (`sale_date`, `purchase_date`, else the time it was stored), or null.
// The readers order by these keys descending, missing keys last.
// Filters, dates as YYYY-MM-DD and both ends included: `sold_from`/`sold_to`
// count only the sales and returns of that span and keep only products sold
// in it; `purchased_from`/`purchased_to` and `supplier` do the same for
// purchases; `moved_from`/`moved_to` count only documents of that span and
// keep only products that moved in it.

const DATE = /^\d{4}-\d{2}-\d{2}$/;

function span(q, from, to) {
  const range = [q.get(from) ?? '', q.get(to) ?? ''];
  for (const [i, name] of [[0, from], [1, to]]) {
    if (range[i] !== '' && !DATE.test(range[i])) throw new HttpError(400, { [name]: ['تاريخ غير صالح، الصيغة YYYY-MM-DD.'] });
  }
  return range;
}

const within = (day, [from, to]) => (from === '' || day >= from) && (to === '' || day <= to);
const isSet = ([from, to]) => from !== '' || to !== '';
const dateOf = (doc, field) => String(doc[field] ?? doc.created_at ?? '');
const newer = (a, b) => (a === null || Date.parse(b) > Date.parse(a) ? b : a);

function activity(ctx) {
  ctx.user();
  const q = ctx.url.searchParams;
  const sold = span(q, 'sold_from', 'sold_to');
  const purchased = span(q, 'purchased_from', 'purchased_to');
  const moved = span(q, 'moved_from', 'moved_to');
  const supplier = q.get('supplier') ?? '';
  const store = storeOf(ctx);
  const live = (name) => store.list(name).filter((d) => !d.is_cancelled);
  const rows = new Map();
  const rowOf = (id) => {
    const key = String(id);
    if (!rows.has(key)) rows.set(key, { product: id, last_sale: null, last_purchase: null, sold: 0, soldIn: false, purchasedIn: false });
    return rows.get(key);
  };
  const lines = (doc) => (doc.items ?? []).filter((i) => i.product !== undefined && i.product !== null);

  for (const [name, sign] of [['sales', 1], ['sale_returns', -1]]) {
    for (const doc of live(name)) {
      const date = dateOf(doc, name === 'sales' ? 'sale_date' : 'return_date');
      if (!within(date.slice(0, 10), sold) || !within(date.slice(0, 10), moved)) continue;
      for (const line of lines(doc)) {
        const row = rowOf(line.product);
        row.sold += sign * baseQuantity(line);
        if (sign > 0) {
          row.last_sale = newer(row.last_sale, date);
          row.soldIn = true;
        }
      }
    }
  }
  for (const doc of live('purchases')) {
    const date = dateOf(doc, 'purchase_date');
    if (!within(date.slice(0, 10), purchased) || !within(date.slice(0, 10), moved)) continue;
    if (supplier !== '' && String(doc.supplier) !== supplier) continue;
    for (const line of lines(doc)) {
      const row = rowOf(line.product);
      row.last_purchase = newer(row.last_purchase, date);
      row.purchasedIn = true;
    }
  }

  const wantSold = isSet(sold);
  const wantPurchased = isSet(purchased) || supplier !== '';
  const body = [...rows.values()]
    .filter((r) => (!wantSold || r.soldIn) && (!wantPurchased || r.purchasedIn))
    .map((r) => ({ product: r.product, last_sale: r.last_sale, last_purchase: r.last_purchase, sold_qty: Math.round(r.sold * 1000) / 1000 }));
  return { body };
}

module.exports = [['GET', 'products/activity/', activity]];
