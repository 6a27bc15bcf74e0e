'use strict';

const assert = require('node:assert/strict');
const { chooseTillClient, managerTill } = require('../harness/till');
const { signIn } = require('../harness/screens');
const { scan } = require('../harness/scanner');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');

// The queue's folds seen from the screens: a client made offline and sold to
// on credit, edits folded into a waiting create or into each other, and a
// waiting sale cancelled before it was sent.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const row = (page, name) => t(page, 'clients-table').locator('[role="row"]', { has: page.locator('[data-testid="client-name"]', { hasText: name }) });
const card = (page, name) => t(page, 'product-card').filter({ hasText: name });
const documents = (s, collection) => s.shop.control('GET', `documents?collection=${collection}`);
/** The requests the server answered (a refused connection while offline has status 0). */
const answered = async (s, path, method) => (await s.shop.requests(path, method)).filter((r) => r.status !== 0);

async function goOffline(s, page) {
  await s.shop.setOffline('api');
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
}

async function goOnlineAndDrain(s, page) {
  await s.shop.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
}

async function openDirectory(s, page) {
  await page.goto(s.url('/clients-page'));
  await t(page, 'clients-table').waitFor();
}

async function createClient(page, name) {
  await t(page, 'client-add').click();
  await t(page, 'client-form').waitFor();
  await t(page, 'client-name-input').fill(name);
  await t(page, 'client-save').click();
  await t(page, 'clients-table').waitFor();
  await row(page, name).waitFor();
}

async function editClient(page, name, fields) {
  await row(page, name).locator('[data-testid="client-edit"]').click();
  await t(page, 'client-form').waitFor();
  await page.waitForFunction((n) => document.querySelector('[data-testid="client-name-input"]')?.value === n, name);
  for (const [id, value] of Object.entries(fields)) await t(page, id).fill(value);
  await t(page, 'client-save').click();
  await t(page, 'clients-table').waitFor();
}

module.exports = [
  {
    name: 'outbox folds: a client made offline and a credit sale to it show the debt and stock at once and across a reload; back online the client goes first and the sale names its server id, each once',
    timeoutMs: 120_000,
    async run(s) {
      const page = await managerTill(s);
      await openDirectory(s, page);
      await goOffline(s, page);
      await t(page, 'clients-offline').waitFor({ timeout: 20_000 });
      await createClient(page, 'سامر بلا اتصال');

      await page.goto(s.url('/'));
      await t(page, 'product-card').first().waitFor();
      await card(page, 'شاي أخضر').locator('[data-testid="stock-badge"]').filter({ hasText: /^40$/ }).waitFor();
      await chooseTillClient(page, 'سامر بلا اتصال');
      await scan(page, '6251001');
      await t(page, 'till-total').filter({ hasText: /^12\.50$/ }).waitFor();
      await t(page, 'pay-credit').click();
      await waitUntil('the sale queued', async () => (await outbox(page)).some((j) => j.type === 'sale'));
      await s.screenshot(page, 'credit sale to a client made offline');
      const jobs = await outbox(page);
      const client = jobs.find((j) => j.type === 'client');
      const sale = jobs.find((j) => j.type === 'sale');
      assert.ok(client, 'the client waits in the outbox');
      assert.equal(String(sale.payload.client), String(client.entity_id), 'the sale names the client by its local id');
      assert.equal((await answered(s, '/api/clients/', 'POST')).length, 0);

      // The device shows the sale's effect at once, and still after a reload with the server away.
      const showsTheSale = async (when) => {
        await card(page, 'شاي أخضر').locator('[data-testid="stock-badge"]').filter({ hasText: /^39$/ }).waitFor();
        await chooseTillClient(page, 'سامر بلا اتصال');
        await t(page, 'till-client-balance').filter({ hasText: '12.50' }).waitFor();
        await openDirectory(s, page);
        await row(page, 'سامر بلا اتصال').locator('[data-testid="client-balance"]').filter({ hasText: '12.50' }).waitFor();
        await s.screenshot(page, `client's debt on the device ${when}`);
      };
      await showsTheSale('before a reload');
      await page.goto(s.url('/'));
      await t(page, 'product-card').first().waitFor();
      await showsTheSale('after a reload');
      assert.deepEqual((await outbox(page)).map((j) => [j.type, j.client_uuid]), jobs.map((j) => [j.type, j.client_uuid]), 'both jobs survive the reload unchanged');
      assert.equal((await answered(s, '/api/clients/', 'POST')).length + (await answered(s, '/api/sales/', 'POST')).length, 0, 'nothing was sent while offline');

      await goOnlineAndDrain(s, page);
      const made = (await answered(s, '/api/clients/', 'POST')).filter((r) => r.status === 201);
      const sold = (await answered(s, '/api/sales/', 'POST')).filter((r) => r.status === 201);
      assert.equal(made.length, 1, 'the client reaches the server once');
      assert.equal(sold.length, 1, 'the sale reaches the server once');
      const samer = (await documents(s, 'clients')).filter((c) => c.client_name === 'سامر بلا اتصال');
      assert.equal(samer.length, 1);
      assert.equal(String(sold[0].body.client), String(samer[0].id), 'the sale went up under the server id');
      assert.ok(made[0].seq < sold[0].seq, 'the client was sent before the sale');
      assert.equal((await s.shop.control('GET', 'balances')).clients[String(samer[0].id)], '12.50', 'the debt is on the client at the server');
    },
  },
  {
    name: 'outbox folds: a client made and edited offline goes up as one create with the edit; a server client edited twice offline goes up as one edit',
    timeoutMs: 120_000,
    async run(s) {
      const seeded = await s.shop.control('POST', 'seed-parties');
      const rami = seeded.clients[2];
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await openDirectory(s, page);
      await row(page, 'رامي الشوا').waitFor();
      await goOffline(s, page);
      await t(page, 'clients-offline').waitFor({ timeout: 20_000 });

      await createClient(page, 'نادر الجديد');
      await editClient(page, 'نادر الجديد', { 'client-phone-input': '0599111222', 'client-notes-input': 'أضيف بلا اتصال' });
      await editClient(page, 'رامي الشوا', { 'client-notes-input': 'التعديل الأول' });
      await editClient(page, 'رامي الشوا', { 'client-phone-input': '0599000333' });
      await s.screenshot(page, 'directory after offline edits');
      const jobs = await outbox(page);
      const creates = jobs.filter((j) => j.type === 'client');
      const edits = jobs.filter((j) => j.type === 'client_edit');
      assert.equal(creates.length, 1, 'the edit folded into the waiting create');
      assert.deepEqual([creates[0].payload.phone, creates[0].payload.notes], ['0599111222', 'أضيف بلا اتصال']);
      assert.equal(edits.length, 1, 'the two edits of one client are one job');
      assert.equal(String(edits[0].entity_id), String(rami));
      assert.deepEqual([edits[0].payload.phone, edits[0].payload.notes], ['0599000333', 'التعديل الأول']);

      await goOnlineAndDrain(s, page);
      const made = (await answered(s, '/api/clients/', 'POST')).filter((r) => r.status === 201);
      assert.equal(made.length, 1);
      assert.deepEqual([made[0].body.phone, made[0].body.notes], ['0599111222', 'أضيف بلا اتصال'], 'the create carries the edit');
      const newEdits = (await s.shop.requests('/api/clients/*/')).filter((r) => ['PUT', 'PATCH'].includes(r.method) && r.status !== 0);
      assert.equal(newEdits.length, 1, 'one edit request, for the server client only');
      assert.equal(newEdits[0].path, `/api/clients/${rami}/`);
      const docs = await documents(s, 'clients');
      const nader = docs.filter((c) => c.client_name === 'نادر الجديد');
      assert.equal(nader.length, 1);
      assert.deepEqual([nader[0].phone, nader[0].notes], ['0599111222', 'أضيف بلا اتصال']);
      const ramiDoc = docs.find((c) => c.id === rami);
      assert.deepEqual([ramiDoc.phone, ramiDoc.notes], ['0599000333', 'التعديل الأول']);
    },
  },
  {
    name: 'outbox folds: a sale made offline and cancelled from the till while it waits never reaches the server',
    timeoutMs: 120_000,
    async run(s) {
      // The web page keeps no quick code to check offline; this shop does not ask for one.
      await s.shop.control('PATCH', 'store-settings', { confirm_sensitive_with_pin: false });
      const page = await managerTill(s);
      await goOffline(s, page);
      await scan(page, '6251001');
      await t(page, 'till-total').filter({ hasText: /^12\.50$/ }).waitFor();
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await waitUntil('the sale queued', async () => (await outbox(page)).some((j) => j.type === 'sale'));

      await t(page, 'till-cancel-last').click();
      await t(page, 'confirm-dialog').waitFor();
      await t(page, 'confirm-accept').click();
      await t(page, 'notice').filter({ hasText: 'تم إلغاء الفاتورة المحلية وعكس أثرها فوراً' }).waitFor();
      await t(page, 'last-sale-cancelled').waitFor();
      await s.screenshot(page, 'waiting sale cancelled');
      assert.deepEqual((await outbox(page)).map((j) => j.type), [], 'the sale and its cancel folded away');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      // A later sale is sent: the queue runs, and the cancelled one is not among what it sends.
      await scan(page, '6251001');
      await t(page, 'pay-cash').click();
      await t(page, 'cash-confirm').click();
      await t(page, 'last-sale-number').filter({ hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      assert.equal((await answered(s, '/api/sales/', 'POST')).length, 1, 'only the later sale was sent');
      assert.equal((await answered(s, '/api/sales/*/cancel/', 'POST')).length, 0);
      assert.equal((await documents(s, 'sales')).length, 1);
    },
  },
];
