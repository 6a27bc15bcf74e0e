'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { scan } = require('../harness/scanner');
const { pinClocks } = require('../harness/clock');

/** The outbox rows of the page's browser database, read directly from IndexedDB. */
function queuedJobs(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('KestoWebAppDB');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('offlineQueue')) {
        db.close();
        resolve([]);
        return;
      }
      const all = db.transaction('offlineQueue').objectStore('offlineQueue').getAll();
      all.onsuccess = () => {
        db.close();
        resolve(all.result);
      };
      all.onerror = () => reject(all.error);
    };
  }));
}

/** Counts the page's requests for durable storage. */
function countPersistRequests() {
  window.__persistRequests = 0;
  const storage = navigator.storage;
  if (!storage || typeof storage.persist !== 'function') return;
  const persist = storage.persist.bind(storage);
  storage.persist = () => {
    window.__persistRequests += 1;
    return persist();
  };
}

async function openNotes(s, page) {
  await page.setViewportSize({ width: 1366, height: 820 });
  await signIn(s, page, 'admin');
  await page.goto(s.url('/hub'));
  await page.locator('[data-testid="notes-button"]').click();
  await page.locator('[data-testid="note-delete"]').first().waitFor();
}

/** Deletes the first note through the locked confirmation. */
async function confirmDelete(page) {
  await page.locator('[data-testid="note-delete"]').first().click();
  await page.locator('[data-testid="confirm-dialog"]').waitFor();
  await page.locator('[data-testid="confirm-countdown"]').waitFor({ state: 'detached', timeout: 7000 });
  await page.keyboard.press('Enter');
}

const policy = (general_note) => ({ offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions: { general_note } } });

function assertWhole(job) {
  assert.equal(job.type, 'note_delete');
  assert.equal(job.status, 'pending');
  assert.equal(job.http_method, 'POST');
  assert.ok(job.client_uuid && job.payload.client_uuid === job.client_uuid, 'the job carries its mutation id');
  assert.ok(job.entity_id, 'the job names its target');
  assert.ok(job.created_at > 0 && job.next_attempt_at > 0);
}

module.exports = [
  {
    name: 'outbox: a note removed with the API offline waits as one whole job, survives a reload, and durable storage was asked for',
    async run(s) {
      const page = await s.newPage();
      await page.addInitScript(countPersistRequests);
      await openNotes(s, page);
      await s.shop.setOffline('api');
      await confirmDelete(page);
      await waitUntil('the job queued', async () => (await queuedJobs(page)).length === 1);
      const [job] = await queuedJobs(page);
      assertWhole(job);
      // Told it waits, not that it is done.
      await page.locator('[data-testid="notice-title"]', { hasText: 'تم تسجيل الإلغاء محلياً وسيُرفع تلقائياً عند توفر الاتصال.' }).waitFor();
      assert.equal(await page.locator('[data-testid="notice-title"]', { hasText: 'تم حذف الملاحظة بنجاح' }).count(), 0);
      assert.equal((await s.shop.control('GET', 'requests?path=/api/notes/*/remove/')).filter((r) => r.status !== 0).length, 0);
      assert.ok((await page.evaluate(() => window.__persistRequests)) >= 1, 'durable storage requested');
      await s.screenshot(page, 'note removal queued offline');
      await page.reload();
      assert.deepEqual(await queuedJobs(page), [job]);
    },
  },
  {
    name: 'outbox: an "online_first" removal whose answer was lost is queued under the mutation id the server saw',
    async run(s) {
      await s.shop.patchSettings(policy('online_first'));
      const page = await s.newPage();
      await openNotes(s, page);
      // The browser may retry a POST whose connection was reset; the retry is replayed by the
      // server (same mutation id) and its answer lost too.
      await s.shop.rule({ path: '/api/notes/*/remove/', action: 'drop_after_commit', count: 3 });
      await confirmDelete(page);
      await waitUntil('the job queued', async () => (await queuedJobs(page)).length === 1);
      const [job] = await queuedJobs(page);
      assertWhole(job);
      const sent = await s.shop.requests('/api/notes/*/remove/', 'POST');
      assert.ok(sent.length >= 1);
      for (const r of sent) assert.equal(r.mutation_id, job.client_uuid);
      const notes = (await s.shop.control('GET', 'state')).shops;
      assert.ok(notes, 'the server answered its control');
    },
  },
  {
    name: 'outbox: "online_only" with the API offline queues nothing',
    async run(s) {
      await s.shop.patchSettings(policy('online_only'));
      const page = await s.newPage();
      await openNotes(s, page);
      await s.shop.setOffline('api');
      await confirmDelete(page);
      await page.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
      await page.locator('[data-testid="notice-detail"]', { hasText: 'هذا الإجراء مضبوط على «اتصال إلزامي فقط» حسب سياسة المحل، ولا يمكن تنفيذه دون إنترنت.' }).waitFor();
      assert.deepEqual(await queuedJobs(page), []);
    },
  },
  {
    name: 'outbox: a renderer crash during the write leaves the job whole or absent',
    async run(s) {
      const page = await s.newPage();
      await openNotes(s, page);
      await s.shop.setOffline('api');
      const cdp = await page.context().newCDPSession(page);
      await page.locator('[data-testid="note-delete"]').first().click();
      await page.locator('[data-testid="confirm-countdown"]').waitFor({ state: 'detached', timeout: 7000 });
      const crashed = new Promise((resolve) => page.once('crash', resolve));
      await page.keyboard.press('Enter');
      cdp.send('Page.crash').catch(() => {});
      await crashed;
      await page.close().catch(() => {});
      const after = await s.newPage();
      await after.goto(s.url('/login'));
      const jobs = await queuedJobs(after);
      assert.ok(jobs.length <= 1, `at most one job, found ${jobs.length}`);
      for (const job of jobs) assertWhole(job);
    },
  },
  {
    name: 'outbox: a sale dated in a period the mirror knows closed is refused with its reason, and nothing is queued or sent',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      // 22:15 UTC on 31 December (00:15 on 1 January in Hebron): the sale's day is
      // the shop's, a day after UTC's, and the closed period spans both.
      const at = await pinClocks(s, '2026-12-31T22:15:00Z', page);
      await page.setViewportSize({ width: 1366, height: 900 });
      // The cashier's shift is open, so the till sells at once.
      await signIn(s, page, 'cashier');
      await page.locator('[data-testid="readiness-badge"][data-level="essential_ready"]').first().waitFor({ timeout: 30_000 });
      const day = (offset) => at(offset * 86_400_000).slice(0, 10);
      await s.shop.control('POST', 'mirror/rows', { label: 'ledger.AccountingPeriod', feed: true,
        rows: [{ id: 2, name: 'مدة مغلقة', start_date: day(-2), end_date: day(2), state: 'closed' }] });
      await waitUntil('the closed period in the mirror', () => page.evaluate(async () => {
        const name = (await indexedDB.databases()).map((d) => d.name).find((n) => n.startsWith('kesto_mirror_'));
        return new Promise((resolve) => {
          const open = indexedDB.open(name);
          open.onsuccess = () => {
            const get = open.result.transaction('rows').objectStore('rows').get(['accounting_periods', '2']);
            get.onsuccess = () => { open.result.close(); resolve(get.result?.state === 'closed'); };
            get.onerror = () => { open.result.close(); resolve(false); };
          };
          open.onerror = () => resolve(false);
        });
      }));
      await page.goto(s.url('/'));
      await page.locator('[data-testid="product-card"]').first().waitFor();
      await scan(page, '6251001');
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'لا يمكن التسجيل أو التعديل داخل فترة محاسبية مغلقة لهذا التاريخ.' }).waitFor();
      await s.screenshot(page, 'closed period refused');
      assert.deepEqual(await queuedJobs(page), []);
      assert.equal((await s.shop.requests('/api/sales/', 'POST')).length, 0);
    },
  },
];
