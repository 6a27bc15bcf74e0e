'use strict';

const assert = require('node:assert/strict');
const { signIn, landedOn, connectionIs, jumpUntilConnection } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { pinClocks } = require('../harness/clock');

// Noon UTC on 28 December: the probes' timers and the clock offset do not depend on the day.
const NOON = '2026-12-28T12:00:00Z';

module.exports = [
  {
    name: 'the server taken offline shows "offline", and back "online"',
    async run(s) {
      const page = await s.newPage();
      // The page's clock stands at the instant and moves by the jumps alone.
      await s.shop.clock({ now: NOON });
      await page.clock.install({ time: new Date(NOON) });
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      await connectionIs(page, 'online');
      await s.shop.setOffline(true);
      // A scheduled probe (every 45 s, 120 s while the feed is up) finds no server.
      await jumpUntilConnection(page, 'offline');
      await s.screenshot(page, 'offline');
      await s.shop.setOffline(false);
      // Re-probes back off from 5 s up to a minute; one of them reaches the server.
      await jumpUntilConnection(page, 'online', { stepMs: 61_000 });
    },
  },
  {
    name: 'a slow server shows "slow" until its answers are quick again',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      await connectionIs(page, 'online');
      const slow = await s.shop.rule({ path: '/api/health/', action: 'pass', delay_ms: 2500 });
      // The browser's online event probes at once.
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await connectionIs(page, 'slow');
      await s.screenshot(page, 'slow');
      await s.shop.control('DELETE', `rules/${slow}`);
      await connectionIs(page, 'online', 30_000);
      const probes = await s.shop.requests('/api/health/');
      assert.ok(probes.every((e) => e.query['ngsw-bypass'] === 'true' && /^\d+$/.test(e.query.t)), 'probes bypass any worker cache');
    },
  },
  {
    name: 'the clock offset follows the server\'s Date header',
    async run(s) {
      const page = await s.newPage();
      await pinClocks(s, NOON, page);
      await s.shop.clock({ now: Date.parse(NOON) + 3 * 3600_000 });
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      const offset = await waitUntil('a stored clock offset', () =>
        page.evaluate(() => Number(localStorage.getItem('kesto_server_clock_offset'))));
      assert.ok(Math.abs(offset - 3 * 3600_000) < 5000, `offset ${offset}`);
    },
  },
];
