'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function as(s, username) {
  const { json } = await signIn(s.call, username);
  const headers = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/${path}`, { body, headers });
  return { get: (p) => call('GET', p), post: (p, b) => call('POST', p, b) };
}

const grouping = (over = {}) => ({ unify_price: false, product_ids: [1, 3], parent_name: 'مشروبات', axis_name: 'النوع', labels: { 1: 'شاي', 3: 'أرز' }, sort_order: [3, 1], config: { variant_sale_mode: 'ask' }, ...over });

test('grouping previews without a change, then makes the parent and orders its variants; stock moves between them', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const preview = await api.post('products/group/', grouping({ dry_run: true }));
  assert.equal(preview.status, 200);
  assert.deepEqual(preview.json.variants.map((v) => [v.id, v.variant_label, v.variant_sort_order]), [[3, 'أرز', 1], [1, 'شاي', 2]]);
  // Prices differ: refused under one price for the group, a warning when the group sells the parent's price.
  assert.equal(preview.json.blockers.length, 1);
  assert.equal((await api.post('products/group/', grouping())).status, 400);
  const parentPrice = await api.post('products/group/', grouping({ dry_run: true, config: { variant_price_policy: 'parent_price' } }));
  assert.deepEqual([parentPrice.json.blockers.length, parentPrice.json.warnings.length], [0, 1]);
  assert.equal((await api.get('products/1/')).json.parent_product, undefined);

  const made = await api.post('products/group/', grouping({ unify_price: true }));
  assert.deepEqual([(await api.get('products/1/')).json.sale_price, (await api.get('products/3/')).json.sale_price], ['18.00', '18.00']);
  assert.equal(made.status, 201);
  const parent = made.json;
  assert.deepEqual([parent.is_variant_parent, parent.variant_sale_mode, parent.variants_stock_total], [true, 'ask', 65]);
  assert.equal((await api.get('products/1/')).json.parent_product, parent.id);

  const moved = await api.post('products/1/reallocate/', { to: 3, quantity: 4, note: 'تصحيح' });
  assert.equal(moved.status, 201);
  assert.deepEqual([(await api.get('products/1/')).json.stock_quantity, (await api.get('products/3/')).json.stock_quantity], [36, 29]);
  assert.deepEqual((await api.get(`products/${parent.id}/reallocations/`)).json.map((r) => [r.from_label, r.to_label, r.quantity]), [['شاي', 'أرز', '4']]);
  const tooMuch = await api.post('products/1/reallocate/', { to: 3, quantity: 37 });
  assert.equal(tooMuch.status, 400);
});

test('grouping and moving refuse what cannot be done, each with its text', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const cases = [
    [grouping({ product_ids: [1] }), 'اختر صنفين على الأقل'],
    [grouping({ product_ids: [1, 5], labels: { 1: 'أ', 5: 'ب' } }), 'التجميع كمجموعة متاح للأصناف المستقلة العادية والوزنية فقط'],
    [grouping({ labels: { 1: 'شاي', 3: 'شاي' } }), 'لكل متغيّر عنوانٌ غير فارغ ولا مكرّر.'],
    [grouping({ labels: { 1: 'شاي', 3: ' ' } }), 'لكل متغيّر عنوانٌ غير فارغ ولا مكرّر.'],
  ];
  for (const [body, text] of cases) {
    const res = await api.post('products/group/', body);
    assert.equal(res.status, 400, text);
    assert.ok(res.text.includes(text), res.text);
  }
  const parent = (await api.post('products/group/', grouping({ unify_price: true }))).json;
  // A product already in a group cannot join another.
  assert.equal((await api.post('products/group/', grouping({ product_ids: [1, 2], labels: { 1: 'أ', 2: 'ب' } }))).status, 400);
  for (const body of [{ to: 3, quantity: 0 }, { to: 3, quantity: -1 }, { quantity: 2 }]) {
    const res = await api.post('products/1/reallocate/', body);
    assert.equal(res.status, 400);
    assert.ok(res.text.includes('اختر المتغيّر وكميةً أكبر من صفر.'), res.text);
  }
  // The clerk may view but not group.
  const clerk = await as(s, 'clerk');
  assert.equal((await clerk.post(`products/${parent.id}/detach/`, { force: true })).status, 403);
});

test('new axis values add variants once; detaching and dissolving ask before leaving stock behind', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const parent = (await api.post('products/group/', grouping({ unify_price: true }))).json;
  const added = await api.post(`products/${parent.id}/generate-variants/`, { axes: [{ name: 'النوع', values: ['قهوة', 'شاي', 'قهوة'] }] });
  assert.equal(added.status, 201);
  assert.deepEqual(added.json.created.map((c) => [c.product_name, c.variant_label, c.variant_sort_order]), [['مشروبات قهوة', 'قهوة', 3]]);
  assert.deepEqual(added.json.group.variant_axes[0].values, ['أرز', 'شاي', 'قهوة']);
  assert.equal((await api.post(`products/${parent.id}/generate-variants/`, { axes: [{ name: 'النوع', values: ['شاي'] }] })).status, 400);

  const held = await api.post('products/1/detach/', {});
  assert.equal(held.status, 409);
  assert.equal(held.json.code, 'HAS_STOCK');
  const coffee = added.json.created[0].id;
  assert.equal((await api.post(`products/${coffee}/detach/`, {})).status, 200);
  assert.equal((await api.get(`products/${coffee}/`)).json.parent_product, null);

  assert.equal((await api.post(`products/${parent.id}/ungroup/`, {})).status, 409);
  const gone = await api.post(`products/${parent.id}/ungroup/`, { force: true });
  assert.deepEqual(gone.json.released.sort(), [1, 3]);
  assert.equal((await api.get(`products/${parent.id}/`)).status, 404);
  assert.equal((await api.get('products/3/')).json.parent_product, null);
});

test('suggestions group names that differ in a size or a taught word; a dismissed one stays away', async (t) => {
  const s = await startServer(t);
  const api = await as(s, 'admin');
  const mine = async () => (await api.get('products/group-suggestions/')).json.filter((x) => ['شراب توت', 'عسل'].includes(x.key));
  for (const name of ['شراب توت صغير', 'شراب توت كبير', 'عسل سدر', 'عسل جبلي']) assert.equal((await api.post('products/', { product_name: name, sale_price: '1' })).status, 201);
  assert.deepEqual((await mine()).map((x) => [x.key, x.products.map((p) => p.label)]), [['شراب توت', ['صغير', 'كبير']]]);
  for (const word of ['سدر', 'جبلي']) assert.equal((await api.post('products/variant-words/', { word })).status, 200);
  assert.deepEqual((await mine()).map((x) => x.key), ['شراب توت', 'عسل']);
  assert.equal((await api.post('products/group-suggestions/dismiss/', { key: 'عسل' })).status, 200);
  assert.deepEqual((await mine()).map((x) => x.key), ['شراب توت']);
});
