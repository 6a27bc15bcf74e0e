'use strict';

const assert = require('node:assert/strict');
const { signIn, landedOn, jump, jumpUntilConnection, storage } = require('../harness/screens');

const INACTIVE_TEXT = 'انتهت الجلسة بسبب عدم النشاط لمدة ساعتين. يرجى تسجيل الدخول مجدداً.';

async function signedOutForInactivity(page) {
  await page.waitForURL((url) => url.pathname === '/login' && url.searchParams.get('reason') === 'inactive');
  await page.getByText(INACTIVE_TEXT).waitFor();
  assert.equal(await storage(page, 'access_token'), null);
}

/** Lets the page's clock move on a minute at a time, so that every check and probe on the way runs in order. */
async function passMinutes(page, minutes) {
  for (let i = 0; i < minutes; i++) await jump(page, 60_000);
}

/** The server's clock at noon UTC on 28 December, and the page's standing there, moved by the jumps alone. */
async function standAtNoon(s, page) {
  const noon = '2026-12-28T12:00:00Z';
  await s.shop.clock({ now: noon });
  await page.clock.install({ time: new Date(noon) });
}

module.exports = [
  {
    name: 'two idle hours sign the user out, not less',
    async run(s) {
      const page = await s.newPage();
      await standAtNoon(s, page);
      await signIn(s, page, 'cashier');
      await landedOn(page, '/');
      await passMinutes(page, 118);
      assert.equal(new URL(page.url()).pathname, '/', 'still signed in before two hours');
      await passMinutes(page, 4);
      await signedOutForInactivity(page);
      await s.screenshot(page, 'signed out for inactivity');
    },
  },
  {
    name: 'no inactivity sign-out while offline; the first check after the server is back signs out',
    async run(s) {
      const page = await s.newPage();
      await standAtNoon(s, page);
      await signIn(s, page, 'cashier');
      await landedOn(page, '/');
      await s.shop.setOffline(true);
      // A scheduled probe finds the server gone.
      await jumpUntilConnection(page, 'offline');
      await passMinutes(page, 125);
      assert.equal(new URL(page.url()).pathname, '/');
      assert.ok(await storage(page, 'access_token'), 'still signed in');
      await s.shop.clearRequests();
      await s.shop.setOffline(false);
      // Re-probes back off up to a minute; once one finds the server, the next check signs out.
      for (let i = 0; i < 5 && !page.url().includes('/login'); i++) await passMinutes(page, 1);
      await signedOutForInactivity(page);
      const log = await s.shop.requests();
      const seen = log.find((e) => e.path === '/api/health/' && e.status === 200);
      const revoked = log.find((e) => e.path === '/api/auth/logout/');
      assert.ok(seen && revoked && seen.seq < revoked.seq, 'signed out only after the server was seen again');
    },
  },
];
