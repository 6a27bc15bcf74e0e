'use strict';

const assert = require('node:assert/strict');
const { booted } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

const REPORTS = '/api/app-update/report-error/';
const PENDING = 'kesto_pending_error_reports';

/** Throws `message` from a timer, as an uncaught error of the page. */
function throwInPage(page, message) {
  return page.evaluate((m) => setTimeout(() => { throw new Error(m); }, 0), message);
}

const SECRETS = [
  ['Bearer token', 'Authorization: Bearer abc.DEF-123_xyz', 'abc.DEF-123_xyz', 'Bearer [REDACTED]'],
  ['JWT', 'leaked eyJhbGciOiJIUzI1NiJ9.eyJ1c2VyIjoxfQ.c2lnbmF0dXJl here', 'eyJhbGciOiJIUzI1NiJ9', '[REDACTED_JWT]'],
  ['query pair', 'failed at /x?password=hunter2&y=1', 'hunter2', 'password=[REDACTED]'],
  ['URL query', 'GET https://shop.test/api/clients/?search=secret-name', 'secret-name', 'https://shop.test/api/clients/'],
  ['e-mail', 'user samer@example.test not found', 'samer@example.test', '[REDACTED_EMAIL]'],
  ['phone', 'call 0591234567 now', '0591234567', '[REDACTED_PHONE]'],
];

module.exports = [
  {
    name: 'error reports arrive scrubbed of secrets and personal data',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      for (const [, text] of SECRETS) await throwInPage(page, `${text} #${Math.random()}`);
      const arrived = await waitUntil('every report to arrive', async () => {
        const log = await s.shop.requests(REPORTS, 'POST');
        return log.length >= SECRETS.length && log;
      });
      const messages = arrived.map((e) => e.body.message);
      for (const [what, , secret, replacement] of SECRETS) {
        const report = messages.find((m) => m.includes(replacement));
        assert.ok(report, `${what}: no report shows ${replacement}: ${JSON.stringify(messages)}`);
        assert.ok(!messages.some((m) => m.includes(secret)), `${what}: ${secret} arrived`);
      }
      for (const e of arrived) {
        assert.equal(e.status, 201);
        assert.equal(e.body.error_type, 'crash');
        assert.equal(e.body.severity, 'critical');
        assert.equal(e.body.details.app, 'web');
        assert.match(e.body.device_id, /^web-/);
      }
    },
  },
  {
    name: 'error reports are sent at most ten an hour; the rest wait in storage',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      for (let i = 0; i < 12; i++) await throwInPage(page, `distinct failure number ${i}`);
      await waitUntil('ten reports', async () => (await s.shop.requests(REPORTS, 'POST')).length >= 10);
      await sleep(1500);
      assert.equal((await s.shop.requests(REPORTS, 'POST')).length, 10);
      const pending = await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), PENDING);
      assert.equal(pending.length, 2);
      const sent = JSON.parse(await page.evaluate(() => localStorage.getItem('kesto_telemetry_outbound_timestamps')));
      assert.equal(sent.length, 10);
    },
  },
  {
    name: 'a repeated error waits offline as one report and goes out with its count',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      // While the browser says it is offline nothing is sent, so repeats merge.
      await s.context.setOffline(true);
      await throwInPage(page, 'stock sync failed at 2026-12-21T10:00:00Z');
      await throwInPage(page, 'stock sync failed at 2026-12-21T10:00:07.5Z');
      await waitUntil('the two errors to be merged in storage', async () => {
        const pending = await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), PENDING);
        return pending.length === 1 && pending[0].payload.details.occurrences === 2;
      });
      assert.deepEqual(await s.shop.requests(REPORTS), []);
      await s.context.setOffline(false);
      const [sent] = await waitUntil('the merged report', () => s.shop.requests(REPORTS, 'POST').then((l) => l.length && l));
      assert.equal(sent.status, 201);
      assert.equal(sent.body.details.occurrences, 2);
      assert.equal(sent.body.message, 'stock sync failed at 2026-12-21T10:00:00Z');
      await waitUntil('the stored entry to be gone', async () =>
        (await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), PENDING)).length === 0);
    },
  },
  {
    name: 'a report the server refuses with 400 is dropped; one it cannot take now waits',
    async run(s) {
      const page = await s.newPage();
      await page.goto(s.url('/login'));
      await booted(page);
      await s.shop.rule({ path: REPORTS, count: 1, status: 400, body: { message: ['bad'] } });
      await throwInPage(page, 'refused report');
      await waitUntil('the refusal', async () => (await s.shop.requests(REPORTS)).length === 1);
      await s.shop.rule({ path: REPORTS, count: 1, status: 503 });
      await throwInPage(page, 'report for later');
      await waitUntil('the 503', async () => (await s.shop.requests(REPORTS)).length === 2);
      await sleep(300);
      const pending = await page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? '[]'), PENDING);
      assert.deepEqual(pending.map((e) => e.payload.message), ['report for later']);
    },
  },
];
