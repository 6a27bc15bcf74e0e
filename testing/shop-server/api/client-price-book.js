'use strict';

// A sale sent with `save_client_prices` makes its changed prices the
// client's own: one book row per product and unit, at the line's price and
// the list price it was sold against.

function saveClientPrices(store, sale) {
  if (sale.save_client_prices !== true && sale.save_client_prices !== 'true') return;
  if (sale.client === null || sale.client === undefined) return;
  const items = Array.isArray(sale.items) ? sale.items : [];
  for (const item of items) {
    if (item.product === undefined || item.product === null || item.list_price === undefined) continue;
    if (Math.round(Number(item.price) * 100) === Math.round(Number(item.list_price) * 100)) continue;
    const unit = item.product_unit ?? null;
    const row = store.list('client_prices').find((p) => String(p.client) === String(sale.client) && String(p.product) === String(item.product)
      && String(p.product_unit ?? null) === String(unit));
    const fields = { price: String(item.price), list_price: String(item.list_price) };
    if (row) store.update(row, fields);
    else store.insert('client_prices', { client: Number(sale.client), product: item.product, product_unit: unit, ...fields });
  }
}

module.exports = { saveClientPrices };
