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
