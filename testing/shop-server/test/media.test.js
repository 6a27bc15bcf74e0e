'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');
const { safeName } = require('../media');

/** A multipart body of text fields and one file with the name, type and bytes given. */
function multipart(fields, file) {
  const boundary = 'kesto-media';
  const head = Object.entries(fields).map(([k, v]) => `--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${typeof v === 'string' ? v : JSON.stringify(v)}\r\n`).join('');
  const body = Buffer.concat([
    Buffer.from(`${head}--${boundary}\r\nContent-Disposition: form-data; name="${file.field}"; filename="${file.name}"\r\nContent-Type: ${file.type}\r\n\r\n`),
    file.data, Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` } };
}

test('uploaded pictures are served at the addresses the API gives, and only those', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 1, 2, 255]);
  const send = (method, path, form) => s.call(method, `/api/${path}`, { body: form.body, headers: { ...auth, ...form.headers } });
  const post = (path, form) => send('POST', path, form);

  const product = (await s.call('GET', '/api/storefront/listings/?page_size=1', { headers: auth })).json.results[0].id;
  const listed = await post('storefront/listing-images/', multipart({ product: String(product) }, { field: 'image', name: 'p.png', type: 'image/png', data: png }));
  assert.equal(listed.status, 201);
  const logo = await send('PATCH', 'storefront/settings/', multipart({}, { field: 'logo', name: 'logo.png', type: 'image/png', data: png }));
  for (const address of [listed.json.image, logo.json.logo]) {
    assert.match(address, /^\/media\/[a-z]+\/[A-Za-z0-9._-]+$/);
    const got = await s.call('GET', address);
    assert.deepEqual([got.status, got.headers['content-type'], got.headers['x-content-type-options']], [200, 'image/png', 'nosniff'], address);
    assert.equal(Number(got.headers['content-length']), png.length);
    assert.equal((await s.call('HEAD', address)).status, 200);
  }

  // A purchase invoice whose file is named to climb out and is not a picture: kept under a safe name, served as a download.
  const seeded = (await s.control('POST', 'seed-purchases')).json;
  const page = Buffer.from('<script>alert(1)</script>');
  const bought = await post('purchases/', multipart({ supplier: String(seeded.suppliers.aqsa), amount: '24.000', discount_amount: '0.000', purchase_date: '2026-03-10', payment_type: 'credit',
    items: [{ product: 4, product_name: 'صنف', quantity: 2, price: '12.000', discount: '0.00', total_price: '24.00' }] }, { field: 'invoice_image', name: '../../server.js', type: 'text/html', data: page }));
  assert.equal(bought.status, 201);
  assert.equal(bought.json.invoice_image, `/media/purchases/${bought.json.id}-server.js`);
  const served = await s.call('GET', bought.json.invoice_image);
  assert.deepEqual([served.status, served.headers['content-type'], served.headers['content-disposition'], served.text], [200, 'application/octet-stream', 'attachment', page.toString()]);
  assert.match(served.headers['content-security-policy'], /sandbox/);

  for (const path of ['/media/', '/media/listings/none.png', '/media/purchases/..%2f..%2fserver.js', '/media/purchases/%2e%2e%2fmedia.js', '/media/purchases/']) {
    assert.equal((await s.call('GET', path)).status, 404, path);
  }
  // Dot segments are resolved before the address is read: this one leaves /media/ and is no upload.
  assert.notEqual((await s.call('GET', '/media/%2e%2e/server.js')).status, 200);
  assert.equal((await s.call('DELETE', listed.json.image, { headers: auth })).status, 405);
});

test('an uploaded name is kept to its last part in safe characters', () => {
  for (const [name, safe] of [['paper.png', 'paper.png'], ['../../etc/passwd', 'passwd'], ['a\\b\\c.jpg', 'c.jpg'], ['فاتورة 1.png', '_1.png'], ['..', 'file'], ['.hidden', 'hidden'], ['', 'file'], [undefined, 'file']]) {
    assert.equal(safeName(name), safe, String(name));
  }
});
