'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { newContext } = require('../harness/browser');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

// Shared drafts in web mode, with two browser contexts as two devices of
// the demo shop (each its own storage, so its own device id).

async function device(s, user) {
  const context = s.pages.length === 0 && user === 'admin' ? s.context : await newContext(s.browser, s.shop);
  if (context !== s.context) s.extraContexts = [...(s.extraContexts ?? []), context];
  const page = await context.newPage();
  if (context !== s.context) s.watch(page);
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, user);
  await page.goto(s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="product-card"]').first().waitFor();
  // A user without an open shift opens one first.
  const gate = page.locator('[data-testid="open-submit"]');
  if (await gate.waitFor({ timeout: 3_000 }).then(() => true, () => false)) {
    await page.locator('[data-testid="open-float"]').fill('100');
    await gate.click();
    await gate.waitFor({ state: 'detached' });
  }
  return page;
}

async function openDraft(page, number) {
  if ((await page.locator('[data-testid="held-panel"]').count()) === 0) await page.locator('[data-testid="held-toggle"]').click();
  const row = page.locator('[data-testid="held-row"]').filter({ has: page.locator('[data-testid="held-number"]', { hasText: new RegExp(`^${number}$`) }) });
  await row.locator('[data-testid="held-open"]').click();
  await page.locator('[data-testid="held-close"]').click();
  await page.locator('[data-testid="draft-bar-ref"]', { hasText: `المؤقتة ${number}` }).or(page.locator('[data-testid="draft-bar-ref"]', { hasText: `المعلّقة ${number}` })).waitFor();
}

const notice = (page, text) => page.locator('[data-testid="notice"]', { hasText: text }).first().waitFor();
const totalIs = (page, value) => page.locator('[data-testid="till-total"]', { hasText: new RegExp(`^${value.replace('.', '\\.')}$`) }).waitFor();
const closeExtra = async (s) => {
  for (const c of s.extraContexts ?? []) await c.close().catch(() => {});
};

module.exports = [
  {
    name: 'drafts: single editor opens read-only with the holder\'s name; the takeover waits, then is granted after the wait on the server clock',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { held_policy: { edit_mode: 'single_editor', takeover_policy: 'ask_holder', takeover_ask_seconds: 10 } });
      try {
        const a = await device(s, 'admin');
        await a.locator('[data-testid="held-toggle"]').click();
        await a.locator('[data-testid="held-row"]').nth(1).waitFor();
        await s.screenshot(a, 'drafts list');
        await openDraft(a, 2);
        assert.equal(await a.locator('[data-testid="draft-readonly"]').count(), 0, 'the holder edits');
        await totalIs(a, '57.00');

        const b = await device(s, 'cashier');
        await openDraft(b, 2);
        await b.locator('[data-testid="draft-readonly"]', { hasText: 'يكملها سامر الإداري الآن' }).waitFor();
        await totalIs(b, '57.00');
        // The edit guard refuses a change and says why.
        await b.locator('[data-testid="product-card"]').first().click();
        await notice(b, 'يكملها سامر الإداري الآن — لا تُعدَّل من هنا');
        await totalIs(b, '57.00');
        // A typed quantity too: the field shows the line's own quantity again.
        const qty = b.locator('[data-testid="posCartQty-0"]');
        const kept = await qty.inputValue();
        await qty.fill(String(Number(kept) + 5));
        await b.waitForFunction((v) => document.querySelector('[data-testid="posCartQty-0"]')?.value === v, kept);
        await totalIs(b, '57.00');
        assert.equal(await b.locator('[data-testid="till-client"]').isDisabled(), true, 'the client is not changed either');
        await s.screenshot(b, 'read-only draft with the holder');

        await b.locator('[data-testid="draft-takeover"]').click();
        await notice(b, 'طُلب الاستلام من سامر الإداري — يُقبل وحده بعد 10 ثانية إن لم يردّ');
        // The holder is asked (the feed's notice brings the request); nobody answers.
        await a.locator('[data-testid="confirm-dialog"]', { hasText: 'يطلب استلام هذه الفاتورة' }).waitFor({ timeout: 15_000 });
        await s.screenshot(a, 'the holder is asked');
        await s.shop.control('POST', 'clock', { advance_ms: 10_000 });
        // The page tries again by itself 11 s after the pending answer.
        await notice(b, 'استلمتها — صارت لك');
        await waitUntil('the taker may edit', async () => (await b.locator('[data-testid="draft-readonly"]').count()) === 0, { timeoutMs: 20_000 });
        await a.locator('[data-testid="draft-readonly"]', { hasText: 'يكملها ليلى الكاشير الآن' }).waitFor({ timeout: 15_000 });
        await b.locator('[data-testid="product-card"]').first().click();
        await waitUntil('the taker\'s line is added', async () => (await b.locator('[data-testid="till-total"]').textContent()) !== '57.00');

        await b.locator('[data-testid="draft-history"]').click();
        await b.locator('[data-testid="held-history-subtitle"]', { hasText: 'النسخة الحالية 1' }).waitFor();
        await b.locator('[data-testid="held-history-rows"] li').first().waitFor();
        await s.screenshot(b, 'draft history');
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'drafts: approved on another device stops with "اعتُمدت من قبل"; a draft differing only in its total is unchanged; one save per click burst',
    timeoutMs: 90_000,
    async run(s) {
      try {
        // The server's copy of the held invoice now carries another total: the cart on screen still counts as unchanged.
        const seeded = await s.shop.control('PATCH', 'drafts/1', { changes: { total: '31.99' } });
        const a = await device(s, 'admin');
        const b = await device(s, 'cashier');
        await openDraft(a, 1);
        await openDraft(b, 1);
        await totalIs(b, '31.00');
        await s.shop.control('DELETE', 'requests');
        await b.locator('[data-testid="draft-share"]').click();
        await notice(b, 'نُزّلت الفاتورة — اسحبها إلى محادثة الزبون');
        await waitUntil('the customer copy is recorded', async () => (await s.shop.requests(`/api/sales/drafts/${seeded.id}/events/`, 'POST')).length === 1);
        assert.equal((await s.shop.requests(`/api/sales/drafts/${seeded.id}/`, 'PUT')).length, 0, 'an unchanged draft is not saved again');

        await b.locator('[data-testid="pay-cash"]').click();
        await b.locator('[data-testid="cash-confirm"]').click();
        await b.locator('[data-testid="last-sale-number"]', { hasText: /^INV-\d{4}-\d{5}$/ }).waitFor();
        const sold = (await s.shop.requests('/api/sales/', 'POST'))[0].body;
        assert.equal(sold.draft, seeded.id);

        // The feed tells the other device while the draft is on its screen.
        await notice(a, 'اعتمدها ليلى الكاشير — INV-');
        await a.locator('[data-testid="pay-cash"]').click();
        await a.locator('[data-testid="cash-confirm"]').click();
        await a.locator('[data-testid="notice"]', { hasText: 'اعتُمدت من قبل' }).first().waitFor();
        await a.locator('[data-testid="notice-detail"]', { hasText: 'اعتمدها ليلى الكاشير في الفاتورة INV-' }).first().waitFor();
        await totalIs(a, '0.00');
        assert.equal((await s.shop.requests('/api/sales/', 'POST')).length, 1, 'the draft is sold once');
        assert.equal(await a.locator('[data-testid="draft-bar-ref"]').count(), 0, 'the cart is detached');
        await s.screenshot(a, 'approved elsewhere');

        // A fresh cart saved as a proforma: a burst of clicks makes one request.
        await a.locator('[data-testid="product-card"]').first().click();
        await a.locator('[data-testid="save-draft"]').dblclick();
        await notice(a, /حُفظت الفاتورة المؤقتة \d+ — غير معتمدة/);
        assert.equal((await s.shop.requests('/api/sales/drafts/', 'POST')).length, 1);
        await totalIs(a, '0.00');
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'drafts: the send button\'s receipt PDF (a JPEG page of 80 mm) and the statement from the server open the chat and render',
    timeoutMs: 60_000,
    async run(s) {
      const a = await device(s, 'admin');
      await openDraft(a, 2);
      const chats = [];
      a.context().on('request', (r) => { if (/wa\.me|web\.whatsapp\.com/.test(r.url())) chats.push(r.url()); });
      const dir = path.join(s.dir, 'pdf');
      fs.mkdirSync(dir, { recursive: true });
      for (const [choice, name, marker] of [
        ['share-receipt', 'فاتورة مبدئية سارة النابلسي.pdf', /\/DCTDecode/],
        ['share-statement', 'كشف وفاتورة مبدئية سارة النابلسي.pdf', /Statement and proforma/],
      ]) {
        await a.locator('[data-testid="draft-share"]').click();
        await a.locator('[data-testid="share-menu"]').waitFor();
        if (choice === 'share-receipt') await s.screenshot(a, 'send menu');
        const download = a.waitForEvent('download');
        await a.locator(`[data-testid="${choice}"]`).click();
        const file = await download;
        assert.equal(file.suggestedFilename(), name);
        const saved = path.join(dir, `${choice}.pdf`);
        await file.saveAs(saved);
        const bytes = fs.readFileSync(saved);
        assert.match(bytes.toString('latin1'), /^%PDF-1\.4/);
        assert.match(bytes.toString('latin1'), marker);
        execFileSync('pdftoppm', ['-png', '-r', '96', '-singlefile', saved, saved.replace(/\.pdf$/, '')]);
        assert.ok(fs.statSync(saved.replace(/\.pdf$/, '.png')).size > 1000);
      }
      await waitUntil('two chats opened', async () => chats.length >= 2);
      assert.ok(chats.every((u) => u.startsWith('https://wa.me/970598333444?text=')), chats.join(' '));
      assert.match(decodeURIComponent(chats[0]), /فاتورة مبدئية \(مؤقتة 2\)[\s\S]*الزبون: سارة النابلسي[\s\S]*الإجمالي: /);
      assert.match(decodeURIComponent(chats[1]), /مرفقٌ معها كشف حسابكم كاملاً\./);
    },
  },
];
