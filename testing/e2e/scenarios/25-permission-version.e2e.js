'use strict';

const assert = require('node:assert/strict');
const { signIn, landedOn } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

const REPORTS = '/api/app-update/report-error/';

/** Makes the page send one request through its HTTP client: an error report. */
async function oneRequest(s, page, n) {
  await page.evaluate((m) => setTimeout(() => { throw new Error(m); }, 0), `request number ${n}`);
  await waitUntil(`report ${n}`, async () => (await s.shop.requests(REPORTS, 'POST')).length >= n);
}

const userReloads = async (s) => (await s.shop.requests('/api/auth/me/', 'GET')).length;

/** Waits until the page has sent nothing for a second: the till's own reads after it opens (the user among them) are over. */
async function quiet(s) {
  let seen = -1;
  let still = 0;
  await waitUntil('the page to go quiet', async () => {
    const n = (await s.shop.requests('/api/*')).length;
    still = n === seen ? still + 1 : 0;
    seen = n;
    return still >= 4;
  }, { timeoutMs: 20_000, intervalMs: 250 });
}

module.exports = [
  {
    name: 'a changed permission version reloads the user once per distinct value',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'cashier');
      await landedOn(page, '/');
      await quiet(s);
      await s.shop.clearRequests();
      // Every reply announces version 9, which the user record never reaches.
      const nine = await s.shop.rule({ path: '/api/*', action: 'pass', headers: { 'X-Perm-Version': '9' } });
      for (let n = 1; n <= 3; n++) await oneRequest(s, page, n);
      await sleep(500);
      assert.equal(await userReloads(s), 1, 'one reload for version 9, no storm');

      await s.shop.control('DELETE', `rules/${nine}`);
      await s.shop.patchUser('cashier', { perm_version: 10, permissions_list: ['sales.create', 'reports.view'] });
      await oneRequest(s, page, 4);
      await waitUntil('the reload for version 10', async () => (await userReloads(s)) === 2);
      await waitUntil('the new rights in the stored user', () =>
        page.evaluate(() => JSON.parse(localStorage.getItem('current_user')).permissions_list.includes('reports.view')));
      await oneRequest(s, page, 5);
      await sleep(300);
      assert.equal(await userReloads(s), 2, 'the version the user now has reloads nothing');
    },
  },
];
