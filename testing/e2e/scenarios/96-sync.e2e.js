'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { booted, connectionIs, signIn } = require('../harness/screens');
const { newContext } = require('../harness/browser');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');
const { hasValue } = require('../harness/fields');

const CLIENT = '4a1f2b3c-5d6e-4f70-8a9b-0c1d2e3f4a5b';
// The scenarios that queue jobs pin the server's and the page's clocks at
// 22:15 UTC on 31 December (00:15 on 1 January in Hebron), so that the shop's
// day, month and year are not UTC's; the jobs are due a minute before it.
const NEW_YEAR = '2026-12-31T22:15:00Z';
/** The shop's day (Hebron) at NEW_YEAR: the queued sales' date, by which the scenarios find them. */
const TODAY = '2027-01-01';

/** Runs `fn(store)` on the page's outbox store (a read or a write) and answers its result. */
function outbox(page, mode, fn, arg) {
  return page.evaluate(([mode, source, arg]) => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('offlineQueue', mode);
      const request = new Function('store', 'arg', source)(tx.objectStore('offlineQueue'), arg);
      tx.oncomplete = () => { db.close(); resolve(request?.result ?? null); };
      tx.onerror = () => reject(tx.error);
    };
  }), [mode, fn, arg]);
}

const queued = (page) => outbox(page, 'readonly', 'return store.getAll();');

/** Queues jobs as the page's write path does (pending, due now, with their mutation ids). */
function queue(page, jobs) {
  return outbox(page, 'readwrite', 'for (const j of arg) store.add(j);', jobs);
}

function job(type, payload, n) {
  const now = Date.parse(NEW_YEAR) - 60_000 + n;
  const uuid = `0000000${n}`.slice(-8) + '-1111-4222-8333-444455556666';
  return { type, payload: { ...payload, client_uuid: uuid }, client_uuid: uuid, status: 'pending', retry_count: 0, created_at: now, next_attempt_at: now };
}

const sale = (n) => job('sale', { client: CLIENT, amount: '5.00', payment_type: 'credit', sale_date: TODAY, items: [{ product: 1, quantity: 1, price: '5.00' }] }, n);

async function goOffline(s, page) {
  await s.shop.setOffline('api');
  await page.evaluate(() => window.dispatchEvent(new Event('offline')));
  await connectionIs(page, 'offline');
}

/** The API back; the page is told the network is back until its probe finds the server. */
async function goOnline(s, ...pages) {
  await s.shop.setOffline(false);
  const badge = (p) => p.locator('[data-testid="connection-status"][data-status="online"]').count();
  for (const p of pages) {
    await waitUntil('the page back online', async () => {
      if (await badge(p)) return true;
      await p.evaluate(() => window.dispatchEvent(new Event('online')));
      return false;
    }, { timeoutMs: 20_000, intervalMs: 500 });
  }
}

const documents = (s, collection) => s.shop.control('GET', `documents?collection=${collection}`);
const batchSizes = async (s) => (await s.shop.requests('/api/v2/mobile-sync/push-batch/', 'POST')).map((r) => r.body?.operations?.length);

module.exports = [
  {
    name: 'sync: jobs queued offline survive a reload, then go up as the client alone and sales in batches of 8 and 2 under its server id, each once',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      await goOffline(s, page);
      await queue(page, [job('client', { id: CLIENT, client_name: 'زبون دون اتصال', phone: '0599000111' }, 0), ...Array.from({ length: 10 }, (_, i) => sale(i + 1))]);
      await page.reload();
      await booted(page);
      await connectionIs(page, 'offline');
      assert.equal((await queued(page)).length, 11, 'the jobs survived the reload');
      await page.goto(s.url('/sync'));
      await page.locator('[data-testid="sync-status"]').waitFor();
      await waitUntil('the jobs listed', async () => (await page.locator('[data-testid="sync-jobs"]').getAttribute('aria-rowcount')) === '11');
      await s.screenshot(page, 'outbox-offline');
      assert.equal((await s.shop.requests('/api/v2/mobile-sync/push-batch/')).length, 0);

      await goOnline(s, page);
      await waitUntil('the outbox drained', async () => (await queued(page)).length === 0, { timeoutMs: 30_000 });
      await page.locator('[data-testid="sync-empty"]').waitFor();
      await s.screenshot(page, 'outbox-drained');
      const clients = (await documents(s, 'clients')).filter((c) => c.local_id === CLIENT);
      assert.equal(clients.length, 1, 'the client is held once');
      assert.deepEqual(await batchSizes(s), [8, 2]);
      const sales = (await documents(s, 'sales')).filter((d) => d.sale_date === TODAY);
      assert.equal(sales.length, 10, 'each sale is held once');
      assert.ok(sales.every((d) => String(d.client) === String(clients[0].id)), 'the sales name the client by its server id');
    },
  },
  {
    name: 'sync: jobs paused for an offline session go up once the cashier renews it with the quick code in the bar',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'cashier');
      await goOffline(s, page);
      await queue(page, [sale(1), sale(2)]);
      // What a sign-in from the older offline hashes leaves: a token the server never issued.
      // The page's time only makes the token's text unique.
      await page.evaluate(() => {
        const user = JSON.parse(localStorage.getItem('current_user'));
        localStorage.setItem('access_token', `offline-token-${user.id}-${Date.now()}`);
      });
      await page.goto(s.url('/sync'));
      await booted(page);
      await goOnline(s, page);
      const bar = page.locator('[data-testid="sync-attention-bar"]');
      await bar.waitFor();
      assert.match(await bar.textContent(), /توقّف رفع 2 عملية معلّقة لأن الجلسة تحتاج مصادقة — السلة محفوظة دون فقدان\./);
      await s.screenshot(page, 'attention-bar');
      const ask = async (code) => {
        await bar.locator('[data-testid="sync-reauth-code"]').click();
        await page.locator('[data-testid="confirm-dialog"]').waitFor();
        await page.locator('[data-testid="confirm-input"]').fill(code);
        await page.locator('[data-testid="confirm-accept"]').click();
      };
      await ask('9999');
      await page.locator('[data-testid="notice-title"]', { hasText: 'الرمز غير صحيح' }).waitFor();
      await hasValue(page.locator('[data-testid="confirm-input"]'), '', 'the field is cleared after a refusal');
      await page.locator('[data-testid="confirm-cancel"]').click();
      assert.equal((await queued(page)).length, 2, 'nothing went up with the refused code');

      await ask('2222');
      await page.locator('[data-testid="notice-title"]', { hasText: 'تم تجديد الجلسة وجارٍ رفع العمليات المعلقة' }).waitFor();
      await waitUntil('the outbox drained', async () => (await queued(page)).length === 0, { timeoutMs: 20_000 });
      await bar.waitFor({ state: 'detached' });
      assert.equal((await documents(s, 'sales')).filter((d) => d.sale_date === TODAY).length, 2);
      const logins = await s.shop.requests('/api/auth/quick-login/', 'POST');
      assert.deepEqual(logins.map((r) => r.body?.pin), ['9999', '2222']);
    },
  },
  {
    name: 'sync: a renderer crash while a batch is on the wire, then the page reopened later: every job reaches the server once',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await signIn(s, page, 'admin');
      await goOffline(s, page);
      await queue(page, [job('client', { id: CLIENT, client_name: 'زبون دون اتصال', phone: '0599000111' }, 0), ...Array.from({ length: 10 }, (_, i) => sale(i + 1))]);
      // A slow server: each sale of the batch takes a while, so the page dies with the batch half run.
      await s.shop.rule({ path: '/api/sales/', action: 'pass', delay_ms: 600 });
      const cdp = await page.context().newCDPSession(page);
      await s.shop.setOffline(false);
      await waitUntil('a batch on the wire', async () => {
        if ((await queued(page)).filter((j) => j.status === 'syncing').length === 8) return true;
        await page.evaluate(() => window.dispatchEvent(new Event('online')));
        return false;
      }, { timeoutMs: 20_000, intervalMs: 100 });
      const crashed = new Promise((resolve) => page.once('crash', resolve));
      cdp.send('Page.crash').catch(() => {});
      await crashed;
      await page.close().catch(() => {});
      const ran = async () => (await documents(s, 'sales')).filter((d) => d.sale_date === TODAY).length;
      await waitUntil('the server done with the batch the page left', async () => (await ran()) === 8, { timeoutMs: 20_000 });
      await s.shop.clearRules();

      // Reopened two minutes later: the claims the dead page left are released and sent again.
      await s.context.clock.fastForward(120_000);
      const again = await s.newPage();
      await again.goto(s.url('/sync'));
      await again.locator('[data-testid="sync-status"]').waitFor();
      await waitUntil('the outbox drained', async () => (await queued(again)).length === 0, { timeoutMs: 30_000 });
      const clients = (await documents(s, 'clients')).filter((c) => c.local_id === CLIENT);
      assert.equal(clients.length, 1, 'the client is held once');
      const sales = (await documents(s, 'sales')).filter((d) => d.sale_date === TODAY);
      assert.equal(sales.length, 10, 'each sale is held once');
      assert.equal(new Set(sales.map((d) => d.client_uuid)).size, 10);
      assert.ok(sales.every((d) => String(d.client) === String(clients[0].id)), 'the sales sent after the crash name the client by its server id');
      const mutations = await s.shop.control('GET', 'mutations');
      const replayed = mutations.filter((m) => m.replays > 0);
      assert.equal(replayed.length, 8, 'the eight the dead page had sent were answered from the ledger');
      assert.ok(mutations.every((m) => m.commits <= 1));
    },
  },
  {
    name: 'sync: a batch answer lost after the commit is sent again and leaves one document each',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await signIn(s, page, 'admin');
      await goOffline(s, page);
      await queue(page, [sale(1), sale(2), sale(3)]);
      await s.shop.rule({ path: '/api/v2/mobile-sync/push-batch/', action: 'drop_after_commit', count: 1 });
      await goOnline(s, page);
      await waitUntil('the outbox drained', async () => (await queued(page)).length === 0, { timeoutMs: 40_000 });
      assert.equal((await documents(s, 'sales')).filter((d) => d.sale_date === TODAY).length, 3);
      const replayed = (await s.shop.requests('/api/v2/mobile-sync/push-batch/', 'POST')).length;
      assert.ok(replayed >= 2, 'the batch went twice');
    },
  },
  {
    name: 'sync: a batch 404 falls back to single jobs, a period-closed job waits blocked, and two tabs run one drain',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await signIn(s, page, 'admin');
      const second = await s.newPage();
      await second.goto(s.url('/sync'));
      await second.locator('[data-testid="sync-status"]').waitFor();
      await goOffline(s, page);
      await second.evaluate(() => window.dispatchEvent(new Event('offline')));
      const closed = job('expense', { fund: 1, amount: '4.00', expense_date: '2026-01-15', category: 1 }, 9);
      await queue(page, [sale(1), sale(2), closed]);
      await s.shop.rule({ path: '/api/v2/mobile-sync/push-batch/', status: 404 });
      await goOnline(s, page, second);
      await waitUntil('the sales sent and the expense refused', async () => {
        const jobs = await queued(page);
        return jobs.length === 1 && jobs[0].status === 'failed';
      }, { timeoutMs: 30_000 });
      const [left] = await queued(page);
      assert.equal(left.status, 'failed');
      assert.equal(left.failure_kind, 'blocked');
      assert.match(left.error, /افتح المدّة من شاشة المدد المحاسبية/);
      const singles = await s.shop.requests('/api/sales/', 'POST');
      assert.equal(singles.length, 2, 'one request per sale, from one tab');
      assert.equal((await documents(s, 'sales')).filter((d) => d.sale_date === TODAY).length, 2);
      await second.reload();
      await second.locator('[data-testid="sync-job"][data-kind="blocked"]').waitFor();
      await s.screenshot(second, 'blocked-job');
    },
  },
  {
    name: 'sync: the first load fills the mirror with progress, a server edit arrives by the feed and by a pull, the badge stops at essentials',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      const badge = page.locator('[data-testid="readiness-badge"]').first();
      await waitUntil('the mirror loaded', async () => (await badge.getAttribute('data-level')) === 'essential_ready', { timeoutMs: 30_000 });
      assert.equal(await badge.getAttribute('data-percent'), '95');
      const mirrorRow = (id) => page.evaluate(async (id) => {
        const name = (await indexedDB.databases()).map((d) => d.name).find((n) => n.startsWith('kesto_mirror_'));
        if (!name) return null;
        return new Promise((resolve) => {
        const open = indexedDB.open(name);
        open.onsuccess = () => {
          const db = open.result;
          const get = db.transaction('rows').objectStore('rows').get(['products', id]);
          get.onsuccess = () => { db.close(); resolve(get.result ?? null); };
          get.onerror = () => { db.close(); resolve(null); };
        };
        open.onerror = () => resolve(null);
        });
      }, id);
      await waitUntil('a product row', async () => (await mirrorRow('1')) !== null);
      await s.shop.control('POST', 'mirror/rows', { label: 'products.Product', rows: [{ id: 1, product_name: 'حليب طازج كامل الدسم' }], feed: true });
      await waitUntil('the feed\'s change', async () => (await mirrorRow('1'))?.product_name === 'حليب طازج كامل الدسم');
      await s.shop.control('POST', 'mirror/rows', { label: 'products.Product', rows: [{ id: 1, product_name: 'حليب طازج' }] });
      await page.locator('[data-testid="manual-sync"]').click();
      await waitUntil('the pull\'s change', async () => (await mirrorRow('1'))?.product_name === 'حليب طازج');
      await badge.click();
      await page.locator('[data-testid="readiness-details"]').waitFor();
      await s.screenshot(page, 'readiness-details');
    },
  },
  {
    name: 'sync: a failed sale naming a missing fund is repaired to another fund and sent; the cloud tab resolves a duplicate',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      await goOffline(s, page);
      const broken = { ...sale(1), status: 'failed', failure_kind: 'permanent', retry_count: 1, error: 'الصندوق 999 غير موجود' };
      broken.payload = { ...broken.payload, client: 1, fund: '999', payment_type: 'cash' };
      await queue(page, [broken]);
      await goOnline(s, page);
      await page.goto(s.url('/sync'));
      await page.locator('[data-testid="sync-repair"]').waitFor();
      await page.locator('[data-testid="sync-repair-target"]').click();
      await page.locator('[data-testid="sync-repair-options"]').waitFor();
      await s.screenshot(page, 'repair-panel');
      // The funds the page knows are those of its mirror.
      const option = page.locator('[data-testid="sync-repair-option"]', { hasText: 'بنك فلسطين' });
      await option.click();
      await page.locator('[data-testid="sync-repair-options"]').waitFor({ state: 'detached' });
      assert.match(await page.locator('[data-testid="sync-repair-target"]').textContent(), /بنك فلسطين/);
      await page.locator('[data-testid="sync-repair-link"]').click();
      await waitUntil('the repaired sale sent', async () => (await queued(page)).length === 0, { timeoutMs: 20_000 });
      const [sent] = (await documents(s, 'sales')).filter((d) => d.client_uuid === broken.client_uuid);
      assert.equal(String(sent?.fund), '3', `the sale went with the fund chosen: ${JSON.stringify(sent)}`);

      await page.locator('[data-testid="sync-tab-cloud"]').click();
      await page.locator('[data-testid="cloud-status-card"]').waitFor();
      assert.equal(await page.locator('[data-testid="cloud-open-conflicts"]').textContent(), '2');
      await page.locator('[data-testid="cloud-cancel-side"]').nth(1).click();
      await page.locator('[data-testid="confirm-dialog"]').waitFor();
      await s.screenshot(page, 'cloud-duplicate');
      await page.locator('[data-testid="confirm-accept"]').click();
      await waitUntil('the alert resolved', async () => (await page.locator('[data-testid="cloud-open-conflicts"]').textContent()) === '1');
    },
  },
  {
    name: 'sync: an outbox file imported twice on another device adds each job once and keeps the edit\'s target; another shop\'s file asks again',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NEW_YEAR, page);
      await signIn(s, page, 'admin');
      const [client] = (await documents(s, 'clients')).filter((c) => String(c.id) === '1');
      await goOffline(s, page);
      const edit = { ...job('client_edit', { client_name: 'زبون بعد التعديل' }, 2), entity_id: '1', http_method: 'PATCH', expected_updated_at: client.updated_at };
      await queue(page, [sale(1), edit]);
      await page.goto(s.url('/sync'));
      await page.locator('[data-testid="sync-tab-backup"]').click();
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator('[data-testid="json-export-button"]').click()]);
      const text = fs.readFileSync(await download.path(), 'utf8');
      assert.equal(JSON.parse(text).total_jobs, 2);

      // Another device: a fresh browser profile of the same shop.
      const other = await newContext(s.browser, s.shop);
      try {
        const second = await other.newPage();
        // The other device's clock reads the same time as this one's.
        await other.clock.install({ time: await page.evaluate(() => Date.now()) });
        await other.clock.resume();
        await second.setViewportSize({ width: 1366, height: 820 });
        await s.shop.setOffline(false);
        await signIn(s, second, 'admin');
        await goOffline(s, second);
        await second.goto(s.url('/sync'));
        const importFile = async (body, name = 'kesto-backup.json') => {
          await second.locator('[data-testid="sync-tab-backup"]').click();
          await second.locator('[data-testid="json-import-file"]').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(body) });
          await second.locator('[data-testid="json-import-preview"]').waitFor();
          await second.locator('[data-testid="json-import-confirm"]').click();
          const dialog = second.locator('[data-testid="confirm-dialog"]');
          await dialog.waitFor();
          return dialog;
        };
        for (const imported of ['2', '0']) {
          const done = await importFile(text);
          assert.match(await done.textContent(), new RegExp(`تم استيراد ${imported} عملية بنجاح`));
          await second.locator('[data-testid="confirm-accept"]').click();
          await done.waitFor({ state: 'detached' });
        }
        const jobs = await queued(second);
        assert.equal(jobs.length, 2, 'the second import added nothing');
        const target = jobs.find((j) => j.type === 'client_edit');
        assert.deepEqual([target.entity_id, target.http_method, target.expected_updated_at], ['1', 'PATCH', client.updated_at]);

        const elsewhere = await importFile(JSON.stringify({ ...JSON.parse(text), tenant_key: 'another_shop' }));
        assert.match(await elsewhere.textContent(), /ملف من محل آخر/);
        await s.screenshot(second, 'another-shops-file');
        await second.locator('[data-testid="confirm-cancel"]').click();
        assert.equal((await queued(second)).length, 2, 'the other shop\'s file added nothing without the second yes');

        await goOnline(s, second);
        await waitUntil('the imported jobs sent', async () => (await queued(second)).length === 0, { timeoutMs: 30_000 });
        const [edited] = (await documents(s, 'clients')).filter((c) => String(c.id) === '1');
        assert.equal(edited.client_name, 'زبون بعد التعديل', 'the edit reached its own document');
        assert.equal((await documents(s, 'sales')).filter((d) => d.client_uuid === sale(1).client_uuid).length, 1);
      } finally {
        await other.close();
      }
    },
  },
];
