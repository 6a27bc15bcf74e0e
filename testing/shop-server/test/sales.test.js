'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers: auth });
  const send = (method, path, body, extra = {}) => s.call(method, `/api/${path}`, { body, headers: { ...auth, ...extra } });
  return { get, send };
}

const sale = (over = {}) => ({
  client: null, amount: '25.00', discount: '0', rounding: '0.00', payment_type: 'cash', fund: 1,
  items: [{ product: 1, product_name: 'شاي أخضر', quantity: '2', price: '12.50', total_price: '25.00' }],
  payments: [{ method: 'cash', amount: '25.00', fund: 1 }], ...over,
});

test('a created sale gets its serial and total, once per mutation id, and lowers the stock', async (t) => {
  const { get, send } = await session(t);
  const stockBefore = (await get('products/1/')).json.stock_quantity;
  const first = await send('POST', 'sales/', sale(), { 'X-Offline-Mutation-Id': 'm-1' });
  assert.equal(first.status, 201);
  assert.match(first.json.serial, /^INV-\d{4}-\d{5}$/);
  assert.equal(first.json.invoice_number, first.json.serial);
  assert.equal(first.json.final_total, '25.00');
  const again = await send('POST', 'sales/', sale(), { 'X-Offline-Mutation-Id': 'm-1' });
  assert.equal(again.json.id, first.json.id);
  const second = await send('POST', 'sales/', sale({ amount: '12.50', items: [{ product: 1, product_name: 'شاي أخضر', quantity: '1', price: '12.50', total_price: '12.50' }] }));
  assert.equal(Number(second.json.serial.slice(-5)), Number(first.json.serial.slice(-5)) + 1);
  const page = (await get('sales/?page_size=20&page=1')).json;
  assert.deepEqual(page.results.slice(0, 2).map((s) => s.id), [second.json.id, first.json.id]);
  assert.equal((await get('products/1/')).json.stock_quantity, stockBefore - 3);
  assert.equal((await get(`sales/${first.json.id}/`)).json.serial, first.json.serial);
});

test('a sale without lines or with a bad quantity or amount is refused per field', async (t) => {
  const { send } = await session(t);
  for (const [body, field] of [[sale({ items: [], amount: '0' }), 'items'], [sale({ items: [{ product: 1, quantity: '0' }] }), 'items'], [sale({ amount: '1e3' }), 'amount']]) {
    const r = await send('POST', 'sales/', body);
    assert.equal(r.status, 400);
    assert.ok(Array.isArray(r.json[field]), field);
  }
});

test('client price books and the cashier\'s fund order', async (t) => {
  const { get, send } = await session(t);
  assert.deepEqual((await get('clients/1/prices/')).json.results.map((p) => [p.product, p.price]), [[1, '11.00']]);
  assert.deepEqual((await get('clients/2/prices/')).json.results, []);
  assert.deepEqual((await get('funds/pos-preferences/')).json, { fund_order: [], hidden_fund_ids: [] });
  await send('PUT', 'funds/pos-preferences/', { fund_order: [3, 1], hidden_fund_ids: [5, { bad: 1 }] });
  assert.deepEqual((await get('funds/pos-preferences/')).json, { fund_order: [3, 1], hidden_fund_ids: [5] });
});

test('a sale sent to save its prices writes the client\'s book: changed lines only, an old row updated', async (t) => {
  const { get, send } = await session(t);
  const items = [
    { product: 1, product_name: 'شاي أخضر', quantity: '1', price: '10.50', list_price: '12.50', total_price: '10.50' },
    { product: 2, product_name: 'سكر أبيض ١ كغ', quantity: '1', price: '5.50', list_price: '6.00', total_price: '5.50' },
    { product: 3, product_name: 'أرز بسمتي', quantity: '1', price: '18.00', list_price: '18.00', total_price: '18.00' },
  ];
  await send('POST', 'sales/', sale({ client: 1, amount: '34.00', items, payments: [{ method: 'cash', amount: '34.00', fund: 1 }] }));
  assert.deepEqual((await get('clients/1/prices/')).json.results.map((p) => [p.product, p.price]), [[1, '11.00']], 'not asked: nothing saved');
  await send('POST', 'sales/', sale({ client: 1, amount: '34.00', items, save_client_prices: true, payments: [{ method: 'cash', amount: '34.00', fund: 1 }] }));
  assert.deepEqual((await get('clients/1/prices/')).json.results.map((p) => [p.product, p.price, p.list_price]), [[1, '10.50', '12.50'], [2, '5.50', '6.00']]);
});

test('a clearing sale with its receipt picture arrives as one multipart form; the clearing suppliers follow the shop\'s scope', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const get = async (path) => (await s.call('GET', `/api/${path}`, { headers })).json;
  const boundary = 'kesto-boundary';
  const part = (head, data) => `--${boundary}\r\n${head}\r\n\r\n${data}\r\n`;
  const fields = sale({ payment_type: 'clearing', fund: null, payments: [{ method: 'clearing', amount: '25.00', fund: null, clearing_supplier: 1, customer_paid_via: 'wallet' }] });
  const body = Object.entries(fields).filter(([, v]) => v !== null)
    .map(([k, v]) => part(`Content-Disposition: form-data; name="${k}"`, typeof v === 'object' ? JSON.stringify(v) : String(v))).join('') +
    part('Content-Disposition: form-data; name="clearing_receipt_image"; filename="receipt"\r\nContent-Type: image/png', 'PNG') + `--${boundary}--\r\n`;
  const res = await s.call('POST', '/api/sales/', { body, headers: { ...headers, 'Content-Type': `multipart/form-data; boundary=${boundary}` } });
  assert.equal(res.status, 201);
  assert.match(res.json.serial, /^INV-/);
  const saved = await get(`sales/${res.json.id}/`);
  assert.deepEqual(saved.payments, fields.payments);
  assert.deepEqual(saved.attachments, [{ field: 'clearing_receipt_image', filename: 'receipt', content_type: 'image/png', size: 3 }]);

  await s.call('POST', '/api/suppliers/', { body: { supplier_name: 'مطبعة القدس', allow_clearing: true }, headers });
  const names = async () => (await get('suppliers/clearing-targets/')).map((x) => x.supplier_name);
  assert.deepEqual(await names(), ['شركة الأمل للتوريد', 'مطبعة القدس']);
  await s.control('PATCH', 'store-settings', { clearing_supplier_scope: 'selected' });
  assert.deepEqual(await names(), ['مطبعة القدس']);
});
