'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

test('the mirror keeps a sale line\'s own id, so a return recorded through the API names a line the device holds', async (t) => {
  const { call } = await startServer(t);
  const { json } = await signIn(call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const sale = (await call('POST', '/api/sales/', { headers, body: {
    client: 1, amount: '34.00', payment_type: 'credit', client_uuid: 'mirror-lines-sale',
    items: [{ id: 'line-tea', product: 1, quantity: '2', price: '12.00', total_price: '24.00' }, { product: 4, quantity: '1', price: '10.00', total_price: '10.00' }],
  } })).json;
  const made = await call('POST', '/api/sales/returns/', { headers, body: {
    sale: sale.id, client: 1, refund_method: 'credit', fund: null, reason: 'تالف',
    items: [{ sale_item: 'line-tea', product: 1, unit_name: 'حبة', conversion_factor: 1, quantity: '1', price: '12.00', total_price: '12.00' }],
  } });
  assert.equal(made.status, 201);

  const labels = ['sales.QuickSaleItem', 'sales.SaleReturnItem'];
  const pulled = (await call('POST', '/api/v2/mobile-sync/pull/', { headers, body: { cursors: {}, page_size: 2000, labels } })).json.results;
  const lines = pulled['sales.QuickSaleItem'].rows.filter((r) => String(r.sale) === String(sale.id));
  assert.equal(lines.length, 2);
  const tea = lines.find((r) => r.product === 1);
  assert.equal(tea.id, 'line-tea');
  // A line the sale sent without an id still gets one of its own.
  const other = lines.find((r) => r.product === 4);
  assert.ok(other.id !== undefined && other.id !== null && other.id !== 'line-tea', JSON.stringify(other));
  const returned = pulled['sales.SaleReturnItem'].rows.find((r) => String(r.sale_return) === String(made.json.id));
  assert.ok(lines.some((r) => String(r.id) === String(returned.sale_item)), `return line names ${returned.sale_item}`);
});
