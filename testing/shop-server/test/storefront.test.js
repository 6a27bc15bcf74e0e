'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

test('the storefront keeps its settings, zones and listings, refuses bad input and a full gallery', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const headers = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/storefront/${path}`, { body, headers });
  assert.equal((await call('GET', 'settings/')).json.shop_name, 'متجر كستو التجريبي');
  assert.deepEqual((await call('PATCH', 'settings/', { latitude: '95' })).json.latitude, ['إحداثية غير صالحة.']);
  assert.equal((await call('PATCH', 'settings/', { latitude: '31.500000', longitude: '34.460000' })).json.latitude, '31.500000');
  assert.equal((await call('POST', 'delivery-zones/', { name: ' ', fee: '5' })).status, 400);
  assert.equal((await call('POST', 'delivery-zones/', { name: 'دورا', fee: '20', free_over: '' })).json.free_over, null);

  const first = (await call('GET', 'listings/?page_size=25')).json;
  assert.equal(first.results.length, 25);
  const id = first.results[0].id;
  assert.equal((await call('PATCH', `listings/${id}/`, { specs: [{ label: 'الوزن', value: '' }] })).json.specs[0], 'كل خاصيةٍ تحتاج اسماً وقيمة');
  const saved = await call('PATCH', `listings/${id}/`, { is_listed: true, title: 'حليب', short_description: 'طازج' });
  assert.deepEqual([saved.json.is_listed, saved.json.quality.score], [true, 20]);
  assert.equal((await call('GET', 'listings/?listed=1')).json.count, 1);
  const all = (await call('POST', 'listings/bulk/', { all: true, is_listed: true })).json;
  assert.ok(all.skipped_inactive >= 1, 'inactive till products stay hidden');
  assert.equal(all.total_listed, all.updated + 1);

  const upload = (n) => s.call('POST', '/api/storefront/listing-images/', {
    headers: { ...headers, 'Content-Type': 'multipart/form-data; boundary=X' },
    body: `--X\r\nContent-Disposition: form-data; name="product"\r\n\r\n${id}\r\n--X\r\nContent-Disposition: form-data; name="image"; filename="p${n}.png"\r\nContent-Type: ${n === 'txt' ? 'text/plain' : 'image/png'}\r\n\r\nPNG\r\n--X--\r\n`,
  });
  assert.equal((await upload('txt')).json.image[0], 'الملف ليس صورة.');
  for (let n = 0; n < 10; n++) assert.equal((await upload(n)).status, 201);
  assert.equal((await upload(10)).json.image[0], 'المعرض يتّسع لـ10 صور');
});

test('the map tiles are served without signing in, for tiles that exist', async (t) => {
  const s = await startServer(t);
  const tile = await s.call('GET', '/api/storefront/map-tiles/13/4880/3340.png');
  assert.equal(tile.status, 200);
  assert.equal(tile.headers['content-type'], 'image/png');
  for (const missing of ['13/8192/1.png', '20/1/1.png', '3/1/9.png']) {
    assert.equal((await s.call('GET', `/api/storefront/map-tiles/${missing}`)).status, 404, missing);
  }
});
