'use strict';

const assert = require('node:assert/strict');
const { booted } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

// A screen whose scripts load on demand: the entry page neither names them nor preloads them
// (it preloads the sign-in screen's, and the frame's and the till's load once a screen is drawn).
const SCREEN = '/reset-password';
const screenDrawn = (page) => page.getByTestId('reset-password-page').waitFor();

/** The script chunk of the screen itself: loaded on demand, the entry page neither names it nor preloads it. */
async function screenChunk(s) {
  const page = await s.newPage();
  await page.goto(s.url(SCREEN));
  await booted(page);
  await screenDrawn(page);
  const html = await (await fetch(s.url('/index.html'))).text();
  const named = new Set([...html.matchAll(/(?:src|href)="\/?([^"]+\.js)"|"(chunk-[A-Za-z0-9_-]+\.js)"/g)].map((m) => m[1] ?? m[2]));
  // The entry's static imports load with it (not all of them are preloaded): they are not on-demand chunks.
  for (const file of [...named]) await addStaticImports(s, file, named);
  const fetched = (await s.shop.requests('/chunk-*.js')).map((e) => e.path.slice(1)).filter((f) => !named.has(f));
  const own = [];
  for (const file of new Set(fetched)) if ((await (await fetch(s.url(`/${file}`))).text()).includes('reset-password-page')) own.push(file);
  await page.close();
  await s.shop.clearRequests();
  assert.equal(own.length, 1, 'the screen has a chunk of its own, loaded on demand');
  return own[0];
}

async function addStaticImports(s, file, seen) {
  const code = await (await fetch(s.url(`/${file}`))).text();
  for (const m of code.matchAll(/(?:from|import)\s*"\.\/(chunk-[A-Za-z0-9_-]+\.js)"/g)) {
    if (seen.has(m[1])) continue;
    seen.add(m[1]);
    await addStaticImports(s, m[1], seen);
  }
}

const documentLoads = async (s) => (await s.shop.requests(SCREEN)).length;

module.exports = [
  {
    name: 'a screen chunk that fails to load reloads the page once, which then shows the screen',
    async run(s) {
      const chunk = await screenChunk(s);
      await s.shop.rule({ path: `/${chunk}`, count: 1, status: 404, body: {} });
      const page = await s.newPage();
      await page.goto(s.url(SCREEN));
      await waitUntil('the reload', async () => (await documentLoads(s)) === 2);
      await booted(page);
      await screenDrawn(page);
      assert.ok(Number(await page.evaluate(() => sessionStorage.getItem('kesto_chunk_reload_at'))) > 0);
      assert.deepEqual((await s.shop.requests(`/${chunk}`)).map((e) => e.status), [404, 200]);
    },
  },
  {
    name: 'a chunk that fails again within a minute does not reload again',
    async run(s) {
      const chunk = await screenChunk(s);
      await s.shop.rule({ path: `/${chunk}`, count: 2, status: 404, body: {} });
      const page = await s.newPage();
      await page.goto(s.url(SCREEN));
      await waitUntil('the one reload', async () => (await documentLoads(s)) === 2);
      await waitUntil('the second failure', async () => (await s.shop.requests(`/${chunk}`)).length === 2);
      await sleep(2000);
      assert.equal(await documentLoads(s), 2, 'no second reload');
      await s.screenshot(page, 'chunk failed twice');
    },
  },
];
