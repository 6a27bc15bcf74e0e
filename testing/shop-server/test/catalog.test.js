'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const control = s.control;
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const get = (path) => s.call('GET', `/api/${path}`, { headers });
  const post = (path, body) => s.call('POST', `/api/${path}`, { body, headers });
  return { get, post, control };
}

test('the catalogue: whole list, search, given ids, pages, one product, categories', async (t) => {
  const { get } = await session(t);
  const all = (await get('products/?pagination=false')).json;
  assert.ok(all.length >= 250);
  assert.ok(all.every((p) => typeof p.stock_quantity === 'number'));
  const milk = (await get(`products/?pagination=false&q=${encodeURIComponent('حليب')}`)).json;
  assert.ok(milk.some((p) => p.product_name === 'حليب طازج'));
  assert.ok(milk.every((p) => p.product_name.includes('حليب')));
  const byCode = (await get('products/?q=7004567')).json;
  assert.deepEqual(byCode.map((p) => p.product_name), ['قهوة']);
  const some = (await get('products/?ids=1,3,nope')).json;
  assert.deepEqual(some.map((p) => p.id), [1, 3]);
  const page = (await get('products/?page=2&page_size=50')).json;
  assert.equal(page.results.length, 50);
  assert.equal(page.previous, '?page=1');
  assert.equal(page.count, all.length);
  const one = await get('products/2/');
  assert.equal(one.json.product_name, 'سكر أبيض ١ كغ');
  assert.equal((await get('products/99999/')).status, 404);
  const categories = (await get('products/categories/')).json;
  assert.ok(categories.some((c) => c.name === 'ألبان وأجبان'));
});

test('barcode owner and linking a barcode', async (t) => {
  const { get, post } = await session(t);
  assert.equal((await get('products/lookup/?code=7004567')).json.product.product_name, 'قهوة');
  assert.equal((await get('products/lookup/?code=nothing')).json.exists, false);
  assert.equal((await get('products/lookup/?code=')).status, 400);
  const linked = await post('products/1/link_barcode/', { barcode: '9990001' });
  assert.equal(linked.status, 200);
  assert.equal((await get('products/lookup/?code=9990001')).json.product.id, 1);
  const taken = await post('products/2/link_barcode/', { barcode: '9990001' });
  assert.equal(taken.status, 400);
});

const line = (product, quantity, extra = {}) => ({ product, quantity: String(quantity), price: '1.00', total_price: String(quantity), ...extra });
const sale = (date, items) => ({ amount: '1.00', payment_type: 'cash', fund: 1, sale_date: date, items, payments: [{ method: 'cash', amount: '1.00', fund: 1 }] });
const purchase = (date, supplier, items) => ({ supplier, amount: '1.00', payment_type: 'cash', fund: 1, purchase_date: date, items });

/** The activity rows of products 1 to 3, by product id. */
async function rows(get, query = '') {
  const reply = await get(`products/activity/${query}`);
  assert.equal(reply.status, 200, reply.text);
  return Object.fromEntries(reply.json.filter((r) => [1, 2, 3].includes(Number(r.product))).map((r) => [r.product, r]));
}

test('per product: base units sold less returned, the newest sale and purchase; cancelled documents do not count; dates filter', async (t) => {
  const { get, post: send } = await session(t);
  const post = async (path, payload) => {
    const reply = await send(path, payload);
    assert.ok(reply.status < 300, `${path}: ${reply.status} ${reply.text}`);
    return reply.json;
  };
  await post('sales/', sale('2026-04-01', [line(1, 2), line(2, 1, { conversion_factor: 6 })]));
  await post('sales/', sale('2026-04-10', [line(1, 3)]));
  const cancelled = await post('sales/', sale('2026-04-20', [line(1, 50), line(3, 1)]));
  await post(`sales/${cancelled.id}/cancel/`, {});
  await post('sales/returns/', { return_date: '2026-04-12', total_amount: '1.00', refund_method: 'cash', fund: 1, items: [line(1, 1)] });
  await post('purchases/', purchase('2026-03-15', 1, [line(1, 10), line(3, 4)]));
  await post('purchases/', purchase('2026-03-25', 1, [line(3, 4)]));

  const all = await rows(get);
  assert.deepEqual(all[1], { product: 1, last_sale: '2026-04-10', last_purchase: '2026-03-15', sold_qty: 4 });
  assert.deepEqual(all[2], { product: 2, last_sale: '2026-04-01', last_purchase: null, sold_qty: 6 });
  assert.deepEqual(all[3], { product: 3, last_sale: null, last_purchase: '2026-03-25', sold_qty: 0 });

  const cases = [
    ['sold in a span: only those sales count, products sold in it stay', '?sold_from=2026-04-05&sold_to=2026-04-28', { 1: [3 - 1, '2026-04-10'] }],
    ['purchased in a span', '?purchased_from=2026-03-20', { 3: [0, null] }],
    ['bought from a supplier', '?supplier=1', { 1: [4, '2026-04-10'], 3: [0, null] }],
    ['bought from another supplier', '?supplier=99', {}],
    ['moved in a span: every kind of document of that span', '?moved_to=2026-04-01', { 1: [2, '2026-04-01'], 2: [6, '2026-04-01'], 3: [0, null] }],
  ];
  for (const [name, query, expected] of cases) {
    const got = await rows(get, query);
    assert.deepEqual(Object.fromEntries(Object.entries(got).map(([id, r]) => [id, [r.sold_qty, r.last_sale]])), expected, name);
  }
  const bad = await get('products/activity/?sold_from=10-04-2026');
  assert.equal(bad.status, 400);
  assert.ok(bad.json.sold_from);
});

test('a generated catalogue joins the shop\'s products, with stock, and a bad count is refused', async (t) => {
  const { get, control } = await session(t);
  const before = (await get('products/?pagination=false')).json.length;
  assert.deepEqual((await control('POST', 'products/generated', { count: 2000 })).json, { count: 2000 });
  const all = (await get('products/?pagination=false')).json;
  assert.equal(all.length, before + 2000);
  const last = (await get('products/lookup/?code=7700000001999')).json.product;
  assert.equal(last.product_name, 'تفاح أخضر 1999');
  assert.equal(last.stock_quantity, 50);
  for (const count of [0, -1, 1.5, '10', 200_001, undefined]) {
    assert.equal((await control('POST', 'products/generated', { count })).status, 400, String(count));
  }
});
