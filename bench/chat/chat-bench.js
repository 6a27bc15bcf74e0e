#!/usr/bin/env node
'use strict';

// The chat room in chromium with 5,000 messages, taking socket messages from
// the shop server, against a bare list of 5,000 rows taking the same frames in
// the same run: one frame at a time, and a burst of 200. Each figure runs
// from the first frame's arrival in the page to two animation frames after
// the last one is on screen; a burst also gives its time per frame.
//   node bench/chat/chat-bench.js [out.json]
// Needs a build of the web application (npm run build in frontend/).

const { ShopProcess } = require('../../testing/e2e/harness/shop-process');
const { launchBrowser, newContext } = require('../../testing/e2e/harness/browser');
const { fillLogin } = require('../../testing/e2e/harness/screens');
const { WEB_ROOT, outPath, requireWebBuild, percentile, pause, writeFigures } = require('../web-bench');

const OUT = outPath('web_chat_redraw');
const ROOM = 5000;
const BURST = 200;
const SAMPLES = 25;
const BURSTS = 5;

// In the page, before it loads: every socket message is counted as it arrives (before the page's own
// handlers), with the id of the message it carries. `__arm(n, list)` resolves, two frames after the last
// row of `list` shows the id of the n-th frame from now, the time since the first of them arrived.
function probe() {
  const frames = { count: 0, lastId: null, firstAt: null, onFrame: null };
  window.__frames = frames;
  window.__deliver = (data) => {
    const at = performance.now();
    let id = null;
    try {
      const frame = JSON.parse(data);
      if (frame.type === 'room.message') id = String(frame.message?.id ?? '');
    } catch {
      return;
    }
    if (id === null) return;
    if (frames.firstAt === null) frames.firstAt = at;
    frames.count += 1;
    frames.lastId = id;
    frames.onFrame?.();
  };
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => window.__deliver(e.data));
    }
  };
  window.__arm = (n, selector) => {
    frames.count = 0;
    frames.firstAt = null;
    window.__measured = new Promise((resolve) => {
      const list = document.querySelector(selector);
      const check = () => {
        if (frames.count < n || list.lastElementChild?.getAttribute('data-message') !== frames.lastId) return;
        observer.disconnect();
        frames.onFrame = null;
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - frames.firstAt)));
      };
      const observer = new MutationObserver(check);
      observer.observe(list, { childList: true });
      frames.onFrame = check;
    });
  };
}

const round = (v) => Math.round(v * 100) / 100;
const single = (label, times) => ({ label, samples: times.length, p50_ms: percentile(times, 50), p95_ms: percentile(times, 95) });
const burst = (label, times) => ({ ...single(label, times), frames: BURST, per_frame_p50_ms: round(percentile(times, 50) / BURST) });

async function measure(page, selector, n, send) {
  await pause(100);
  await page.evaluate(([count, sel]) => window.__arm(count, sel), [n, selector]);
  await send();
  const ms = await page.evaluate(() => Promise.race([window.__measured, new Promise((r) => setTimeout(() => r(null), 60_000))]));
  if (ms === null) throw new Error(`no redraw within 60 s after ${n} frame(s): ${JSON.stringify(await page.evaluate(() => ({ count: window.__frames.count, lastId: window.__frames.lastId })))}`);
  if (process.env.KESTO_BENCH_VERBOSE) console.error(n, Math.round(ms));
  return ms;
}

/** The same frames into a bare list: a parsed message becomes one row. */
async function baseline(context, frameTexts) {
  const page = await context.newPage();
  const rows = Array.from({ length: ROOM }, (_, i) => `<div data-message="${i + 1}">رسالة رقم ${i + 1} عن جرد الرفوف والأصناف الناقصة</div>`).join('');
  await page.setContent(`<!doctype html><html dir="rtl"><body><div id="list">${rows}</div></body></html>`);
  await page.evaluate(probe);
  await page.evaluate(() => {
    const channel = new MessageChannel();
    const list = document.getElementById('list');
    channel.port2.onmessage = (e) => {
      window.__deliver(e.data);
      const m = JSON.parse(e.data).message;
      const row = document.createElement('div');
      row.dataset.message = String(m.id);
      row.textContent = m.body;
      list.append(row);
    };
    window.__send = (texts) => texts.forEach((t) => channel.port1.postMessage(t));
  });
  let next = 0;
  const take = (n) => frameTexts.slice(next, (next += n));
  const one = [];
  for (let i = 0; i < SAMPLES; i++) one.push(await measure(page, '#list', 1, () => page.evaluate((t) => window.__send(t), take(1))));
  const many = [];
  for (let i = 0; i < BURSTS; i++) many.push(await measure(page, '#list', BURST, () => page.evaluate((t) => window.__send(t), take(BURST))));
  await page.close();
  return [single('bare list of 5,000 rows: one frame (baseline)', one), burst(`bare list of 5,000 rows: a burst of ${BURST} (baseline)`, many)];
}

async function main() {
  requireWebBuild();
  const shop = await ShopProcess.start({ webRoot: WEB_ROOT });
  const browser = await launchBrowser();
  const results = [];
  try {
    await shop.control('POST', 'seed-chat', {});
    const fill = (count, announce) => shop.control('POST', 'chat/fill-room', { room: 1, count, sender: 'admin', announce });
    await fill(ROOM - 2, false);

    const context = await newContext(browser, shop);
    await context.addInitScript(probe);
    // The frames the room will take, as the server words them, for the bare list.
    const texts = Array.from({ length: SAMPLES + BURSTS * BURST }, (_, i) => JSON.stringify({ type: 'room.message', room_id: 1,
      message: { id: 100_000 + i, room_id: 1, seq: ROOM + i, sender_id: 1, sender_name: 'سامر الإداري', kind: 'text', body: `رسالة رقم ${ROOM + i} عن جرد الرفوف والأصناف الناقصة`, created_at: new Date().toISOString() } }));
    results.push(...(await baseline(context, texts)));

    const page = await context.newPage();
    await page.setViewportSize({ width: 1366, height: 900 });
    await page.goto(`${shop.origin}/login`);
    await page.locator('[data-testid="login-username"]').waitFor();
    await fillLogin(page, 'cashier', 'cashier1234');
    await page.waitForURL((url) => url.pathname !== '/login');
    await page.goto(`${shop.origin}/chat?room=1&section=channels`);
    const LIST = '[data-testid="chat-messages"]';
    // The room paints only the messages in view; it says how many it holds.
    await page.waitForFunction((sel) => Number(document.querySelector(sel)?.getAttribute('data-count') ?? 0) >= 5000, LIST, { timeout: 120_000 });
    await page.locator('[data-testid="chat-socket-status"]', { hasText: 'متصل لحظياً' }).waitFor({ timeout: 30_000 });

    const one = [];
    for (let i = 0; i < SAMPLES; i++) one.push(await measure(page, LIST, 1, () => fill(1, true)));
    results.push(single('the room of 5,000 messages: one frame', one));
    const many = [];
    for (let i = 0; i < BURSTS; i++) many.push(await measure(page, LIST, BURST, () => fill(BURST, true)));
    results.push(burst(`the room of 5,000 messages: a burst of ${BURST}`, many));
  } finally {
    await browser.close().catch(() => {});
    await shop.stop();
  }
  writeFigures(OUT, { room_messages: ROOM, burst: BURST, results });
}

main().catch((err) => {
  console.error(err.stack ?? String(err));
  process.exit(1);
});
