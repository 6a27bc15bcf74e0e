'use strict';

const assert = require('node:assert/strict');
const { signIn, landedOn } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

const upgrades = async (s) => (await s.shop.requests('/ws/sync/')).filter((e) => e.websocket);

module.exports = [
  {
    name: 'the live feed reconnects after a close, but not after 4404',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      await waitUntil('the feed to connect', async () => (await s.shop.feedSockets()) === 1);
      const before = (await upgrades(s)).length;
      await s.shop.feedClose(4000, 'restart');
      await waitUntil('a reconnection', async () => (await s.shop.feedSockets()) === 1 && (await upgrades(s)).length === before + 1);

      await s.shop.feedClose(4404, 'Unknown shop');
      await sleep(4000);
      assert.equal(await s.shop.feedSockets(), 0);
      assert.equal((await upgrades(s)).length, before + 1, 'no reconnection after 4404');
    },
  },
  {
    name: 'malformed feed messages are ignored and the page keeps working',
    async run(s) {
      const page = await s.newPage();
      await signIn(s, page, 'admin');
      await landedOn(page, '/dashboard');
      await waitUntil('the feed to connect', async () => (await s.shop.feedSockets()) === 1);
      for (const raw of ['not json', '{"model": 5}', '[]', 'null', '{"message": "x"}']) {
        await s.shop.control('POST', 'feed/push', { raw });
      }
      await s.shop.feedPush({ model: 'Product', action: 'updated', id: 7 });
      await sleep(300);
      assert.equal(await s.shop.feedSockets(), 1, 'the socket stays open');
      assert.deepEqual(s.pageErrors, [], 'no uncaught error in the page');
      assert.equal(new URL(page.url()).pathname, '/dashboard');
    },
  },
];
