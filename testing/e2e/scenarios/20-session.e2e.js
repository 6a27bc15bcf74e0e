'use strict';

const assert = require('node:assert/strict');
const { booted, signIn, landedOn, storage } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

const isApi = (e) => e.path.startsWith('/api/') && !e.path.startsWith('/api/auth/refresh/');

/**
 * Requests refused with 401 and whether each was repeated, after the
 * refresh, with another token and then answered.
 */
function replays(log) {
  const refused = log.filter((e) => isApi(e) && e.status === 401 && e.authorization);
  return refused.map((r) => ({
    path: r.path,
    replayed: log.some(
      (e) => e.seq > r.seq && e.path === r.path && e.method === r.method && e.authorization && e.authorization !== r.authorization && e.status === 200,
    ),
  }));
}

module.exports = [
  {
    name: 'an expired access token is refreshed once for parallel requests, which are all repeated',
    async run(s) {
      const first = await s.newPage();
      await signIn(s, first, 'admin');
      await landedOn(first, '/dashboard');
      await first.close();
      await s.shop.expireTokens();
      await s.shop.clearRequests();
      // A fresh start of the frame on a screen that needs no right checked with the server (the
      // dashboard waits for the user's record, and with it for the refresh) sends its requests
      // together, all with the dead token; the refresh is answered late, so that every call the
      // frame and the hub make once drawn goes out while it runs, however busy the machine.
      await s.shop.rule({ path: '/api/auth/refresh/', count: 1, action: 'pass', delay_ms: 3000 });
      const page = await s.newPage();
      await page.goto(s.url('/hub'));
      await booted(page);
      await waitUntil('every refused request to be repeated', async () => {
        const r = replays(await s.shop.requests());
        return r.length >= 2 && r.every((x) => x.replayed);
      });
      const log = await s.shop.requests();
      assert.equal(log.filter((e) => e.path === '/api/auth/refresh/').length, 1, 'one refresh');
      assert.equal(new URL(page.url()).pathname, '/hub');
      const fresh = await storage(page, 'access_token');
      const stale = log.filter((e) => isApi(e) && e.status === 200 && e.authorization && e.authorization !== `Bearer ${fresh}`);
      assert.deepEqual(stale.map((e) => `${e.method} ${e.path}`), [], 'answered only with the new token');
    },
  },
  {
    name: 'a refused refresh signs the user out to the sign-in screen',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'cashier');
      await landedOn(page, '/');
      // The page is left first, so that its own background calls cannot refresh once the tokens are dead.
      await page.goto('about:blank');
      await s.shop.expireTokens({ refresh: true });
      await s.shop.clearRequests();
      await page.goto(s.url('/'));
      await landedOn(page, '/login');
      assert.equal(await storage(page, 'access_token'), null);
      assert.equal(await storage(page, 'current_user'), null);
      const refreshes = await s.shop.requests('/api/auth/refresh/');
      assert.deepEqual(refreshes.map((e) => e.status), [401]);
      await s.screenshot(page, 'signed out after refused refresh');
    },
  },
  {
    name: 'two tabs whose token expired make one refresh between them',
    async run(s) {
      const signedIn = await s.newPage();
      await signIn(s, signedIn, 'admin');
      await landedOn(signedIn, '/dashboard');
      await signedIn.close();
      await s.shop.expireTokens();
      await s.shop.clearRequests();
      // A slow refresh in the first tab; the second tab's refused requests
      // arrive while it runs. Refresh tokens rotate, so a second refresh with
      // the same cookie would be refused and sign that tab out.
      await s.shop.rule({ path: '/api/auth/refresh/', count: 1, action: 'pass', delay_ms: 3000 });
      const tabs = [await s.newPage(), await s.newPage()];
      await tabs[0].goto(s.url('/dashboard'));
      await waitUntil('the first tab\'s refresh', async () => (await s.shop.requests('/api/auth/refresh/')).length === 1);
      await tabs[1].goto(s.url('/dashboard'));
      await Promise.all(tabs.map(booted));
      // Each tab's start asks for the user with the token before anything
      // else that carries it (the other calls wait for the first screen): two
      // refused user requests mean both tabs had theirs refused.
      // Two tabs boot the whole frame at once: on a loaded machine that takes longer than the default wait.
      await waitUntil('both tabs to have replayed their refused requests', async () => {
        const r = replays(await s.shop.requests());
        return r.filter((x) => x.path === '/api/auth/me/').length >= 2 && r.every((x) => x.replayed);
      }, { timeoutMs: 30_000 });
      await sleep(500);
      const refreshes = await s.shop.requests('/api/auth/refresh/');
      assert.deepEqual(refreshes.map((e) => e.status), [200], 'one refresh, accepted');
      for (const tab of tabs) assert.equal(new URL(tab.url()).pathname, '/dashboard');
      assert.equal(await storage(tabs[0], 'refresh_lock'), null, 'the lock is released');
    },
  },
  {
    name: 'two tabs whose refused requests come back at the same moment make one refresh',
    async run(s) {
      const signedIn = await s.newPage();
      await signIn(s, signedIn, 'admin');
      await landedOn(signedIn, '/dashboard');
      await signedIn.close();
      await s.shop.expireTokens();
      await s.shop.clearRequests();
      // The refresh answers late, so that both tabs' starts are refused before either has a new token
      // however unevenly a loaded machine boots them.
      await s.shop.rule({ path: '/api/auth/refresh/', count: 1, action: 'pass', delay_ms: 3000 });
      const tabs = [await s.newPage(), await s.newPage()];
      await Promise.all(tabs.map((tab) => tab.goto(s.url('/dashboard'))));
      await Promise.all(tabs.map(booted));
      // Each tab's requests are refused before either tab has a new token:
      // only a lock both tabs share keeps the second from refreshing as well.
      // Two tabs boot the whole frame at once: on a loaded machine that takes longer than the default wait.
      await waitUntil('both tabs to have replayed their refused requests', async () => {
        const r = replays(await s.shop.requests());
        return r.filter((x) => x.path === '/api/auth/me/').length >= 2 && r.every((x) => x.replayed);
      }, { timeoutMs: 30_000 });
      await sleep(500);
      const refreshes = await s.shop.requests('/api/auth/refresh/');
      assert.deepEqual(refreshes.map((e) => e.status), [200], 'one refresh, accepted');
      for (const tab of tabs) {
        assert.equal(new URL(tab.url()).pathname, '/dashboard');
        assert.notEqual(await storage(tab, 'access_token'), null, 'still signed in');
      }
    },
  },
  {
    name: 'signing out revokes the refresh token at the server and clears its cookie',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      const refreshCookie = async () => (await s.context.cookies()).find((c) => c.name === 'kesto_refresh');
      const { value } = await refreshCookie();
      await page.locator('[data-testid="logout"]').click();
      await landedOn(page, '/login');
      await waitUntil('the revocation', async () => (await s.shop.requests('/api/auth/logout/')).some((e) => e.status === 200));
      assert.equal(await storage(page, 'refresh_revoke_pending'), null);
      assert.equal(await refreshCookie(), undefined);
      const reuse = await fetch(s.url('/api/auth/refresh/'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Refresh-Cookie': '1', Cookie: `kesto_refresh=${value}` },
        body: '{}',
      });
      assert.equal(reuse.status, 401);
    },
  },
];
