'use strict';

const assert = require('node:assert/strict');
const { newContext } = require('../harness/browser');
const { booted, fillLogin, landedOn, shopChooser, signIn } = require('../harness/screens');

// The dining room in web mode: a waiter, the kitchen and the cashier each in
// a browser context of their own, changes reaching the others by the live feed.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);

async function person(s, user) {
  let context = s.context;
  if (s.pages.length > 0) {
    context = await newContext(s.browser, s.shop);
    s.extraContexts = [...(s.extraContexts ?? []), context];
  }
  const page = await context.newPage();
  if (context !== s.context) s.watch(page);
  await page.setViewportSize({ width: 1366, height: 900 });
  if (user) await signIn(s, page, user);
  return page;
}

async function closeExtra(s) {
  for (const c of s.extraContexts ?? []) await c.close().catch(() => {});
}

async function notice(page, text) {
  await t(page, 'notice').filter({ hasText: text }).first().waitFor();
}

module.exports = [
  {
    name: 'restaurant: a round with a required option reaches the kitchen live, comes back ready and is settled in cash at the till once, its lost answer read again',
    timeoutMs: 120_000,
    async run(s) {
      try {
        const admin = await person(s, 'admin');
        const waiter = await person(s, 'waiter');
        const kitchen = await person(s, 'kitchen');
        await kitchen.goto(s.url('/restaurant/kitchen'));
        await t(kitchen, 'kitchen-ticket').first().waitFor();
        const seeded = await t(kitchen, 'kitchen-ticket').count();

        await waiter.goto(s.url('/restaurant/tables'));
        await t(waiter, 'floor-table').first().waitFor();
        await s.screenshot(waiter, 'floor');
        await t(waiter, 'floor-table').filter({ has: waiter.locator('.r-table__label', { hasText: /^1$/ }) }).click();
        await t(waiter, 'sheet-open').click();
        await waiter.waitForURL(/\/restaurant\/order\/1$/);
        await t(waiter, 'catalog-search').fill('قهوة عربية وسط');
        await t(waiter, 'product-card').filter({ hasText: 'قهوة عربية وسط' }).first().click();
        await t(waiter, 'modifier-confirm').click();
        await t(waiter, 'modifier-error').filter({ hasText: 'يرجى اختيار 1 على الأقل من «السكر»' }).waitFor();
        await t(waiter, 'modifier-option').filter({ hasText: 'وسط' }).click();
        await t(waiter, 'modifier-confirm').click();
        await t(waiter, 'order-item').filter({ hasText: 'قهوة عربية وسط' }).filter({ hasText: 'لم يُرسل' }).waitFor();
        // A double click on the send button still makes one round.
        await t(waiter, 'send-round').dblclick();
        await notice(waiter, 'أُرسلت الجولة — 1 بون');
        await t(waiter, 'order-item').filter({ hasText: 'في المطبخ' }).waitFor();
        await s.screenshot(waiter, 'waiter order sent');

        const ticket = t(kitchen, 'kitchen-col-new').locator('[data-testid="kitchen-ticket"][data-table="1"]');
        await ticket.waitFor();
        await t(kitchen, 'kitchen-alert').waitFor();
        assert.equal(await t(kitchen, 'kitchen-ticket').count(), seeded + 1);
        assert.match(await ticket.innerText(), /\+ وسط/);
        await s.screenshot(kitchen, 'kitchen new ticket');
        await ticket.locator('[data-testid="ticket-move"]').click();
        const preparing = t(kitchen, 'kitchen-col-preparing').locator('[data-testid="kitchen-ticket"][data-table="1"]');
        await preparing.waitFor();
        await preparing.locator('[data-testid="ticket-move"]').click();
        await t(kitchen, 'kitchen-col-ready').locator('[data-testid="kitchen-ticket"][data-table="1"]').waitFor();
        await t(waiter, 'order-item').filter({ hasText: 'قهوة عربية وسط' }).filter({ hasText: 'جاهز' }).waitFor();
        const total = (await t(waiter, 'order-total').innerText()).trim();

        await admin.goto(s.url('/restaurant/pos'));
        const gate = t(admin, 'open-submit');
        await gate.waitFor();
        await t(admin, 'open-float').fill('100');
        await gate.click();
        await gate.waitFor({ state: 'detached' });
        await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^1$/ }) }).click();
        await t(admin, 'till-net').filter({ hasText: total }).waitFor();
        await s.screenshot(admin, 'restaurant till');
        // The settle's answer is lost after the server booked it: the till reads the order again and closes it, once.
        await s.shop.rule({ path: '/api/restaurant/orders/*/settle/', method: 'POST', count: 1, action: 'drop_after_commit' });
        await admin.keyboard.press('F12');
        await t(admin, 'cash-dialog').waitFor();
        await t(admin, 'cash-confirm').click();
        await notice(admin, 'أُقفل الحساب وحُفظت الفاتورة');
        await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^1$/ }) }).filter({ hasText: 'تحتاج تنظيف' }).waitFor();
        const settles = (await s.shop.requests()).filter((r) => r.method === 'POST' && /restaurant\/orders\/\d+\/settle\/$/.test(r.path));
        assert.equal(settles.length, 1);
        const sends = (await s.shop.requests()).filter((r) => r.method === 'POST' && /send-to-kitchen\/$/.test(r.path));
        assert.equal(sends.length, 1, 'the double click sent one round');

        // The waiter's floor frees the table when the cleaning is done.
        await waiter.waitForURL(/\/restaurant\/tables$/);
        const card = t(waiter, 'floor-table').filter({ has: waiter.locator('.r-table__label', { hasText: /^1$/ }) });
        await card.filter({ hasText: 'تحتاج ترتيباً' }).waitFor();
        await t(waiter, 'table-freed').first().click();
        await card.filter({ hasText: 'متاحة' }).waitFor();
        await s.screenshot(waiter, 'floor after settling');
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'restaurant: a guest orders from the table QR menu without signing in and the waiter accepts it from my tables',
    timeoutMs: 90_000,
    async run(s) {
      try {
        const guest = await person(s, null);
        await guest.goto(s.url('/menu/nope'));
        await t(guest, 'menu-error').filter({ hasText: 'الرابط غير صالح أو انتهت صلاحيته.' }).waitFor();
        await guest.goto(s.url('/menu/demo-table-4'));
        await t(guest, 'menu-table').filter({ hasText: 'الصالة الرئيسية — طاولة 4' }).waitFor();
        const first = t(guest, 'menu-item').first();
        const dish = (await first.locator('b').first().innerText()).trim();
        await first.locator('[data-testid="menu-plus"]').click();
        await first.locator('[data-testid="menu-plus"]').click();
        await t(guest, 'menu-guest').fill('ريم');
        await t(guest, 'menu-send').filter({ hasText: '(2)' }).click();
        await t(guest, 'menu-sent').filter({ hasText: 'وصل طلبك' }).waitFor();
        await s.screenshot(guest, 'public menu sent');

        const waiter = await person(s, 'waiter');
        await waiter.goto(s.url('/restaurant/my-tables'));
        const request = t(waiter, 'self-order').filter({ hasText: 'طاولة 4' });
        await request.waitFor();
        await s.screenshot(waiter, 'my tables');
        await request.locator('[data-testid="self-order-accept"]').click();
        await notice(waiter, 'اعتُمد الطلب وأُضيف إلى الطاولة');
        await waiter.waitForURL(/\/restaurant\/order\/4$/);
        await t(waiter, 'order-item').filter({ hasText: dish }).filter({ hasText: '× 2' }).waitFor();
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'restaurant, desktop road: the table QR link and the inbound webhook address name the shop, not the page',
    timeoutMs: 90_000,
    async run(s) {
      await s.context.addInitScript(() => {
        window.__KESTO_FORCE_DESKTOP__ = true;
      });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      const app = (path) => `http://app.localhost:${s.shop.port}${path}`;
      await page.goto(app('/select-shop'));
      await booted(page);
      const chooser = shopChooser(page);
      await chooser.slug.fill('demo');
      await chooser.search.click();
      await chooser.confirm.click();
      await landedOn(page, '/login');
      await fillLogin(page, 'admin', 'admin1234');
      await page.waitForURL((url) => url.pathname !== '/login');

      await page.goto(app('/restaurant/tables'));
      await t(page, 'floor-table').filter({ has: page.locator('.r-table__label', { hasText: /^2$/ }) }).click();
      await t(page, 'sheet-qr').click();
      const link = (await t(page, 'table-qr-link').innerText()).trim();
      assert.equal(link, `${s.shop.origin}/menu/demo-table-2`);
      // The fake shop listens on loopback: a phone on the network could not open this label.
      await t(page, 'table-qr-local').waitFor();
      await t(page, 'table-qr-image').waitFor();
      await s.screenshot(page, 'table QR on the desktop');
      await page.keyboard.press('Escape');

      await page.goto(app('/online-orders?tab=notifications'));
      await t(page, 'notif-webhook-tab').click();
      assert.equal((await t(page, 'webhook-address').innerText()).trim(), `${s.shop.origin}/api/online-orders/webhooks/inbound/`);
    },
  },
  {
    name: 'restaurant till: part of a table\'s bill split off and paid on its own while the table stays open',
    timeoutMs: 90_000,
    async run(s) {
      const admin = await person(s, 'admin');
      await admin.goto(s.url('/restaurant/pos'));
      await t(admin, 'open-float').fill('50');
      await t(admin, 'open-submit').click();
      await t(admin, 'open-submit').waitFor({ state: 'detached' });
      await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^3$/ }) }).click();
      await t(admin, 'till-net').filter({ hasText: '86.35' }).waitFor();
      await t(admin, 'till-split').click();
      await t(admin, 'split-item').nth(1).check();
      await t(admin, 'split-confirm').click();
      await t(admin, 'confirm-dialog').filter({ hasText: 'هل تفتحه للدفع الآن؟' }).waitFor();
      await t(admin, 'confirm-accept').click();
      await t(admin, 'till-order').filter({ hasText: 'حساب منفصل' }).waitFor();
      await t(admin, 'settle-cash').click();
      await t(admin, 'cash-confirm').click();
      await notice(admin, 'أُقفل الحساب وحُفظت الفاتورة');
      await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^3$/ }) }).filter({ hasText: 'مشغولة' }).waitFor();
      await s.screenshot(admin, 'split bill paid');

      // Offline the till keeps the last floor and stops editing.
      await s.shop.setOffline('api');
      await admin.evaluate(() => window.dispatchEvent(new Event('offline')));
      await admin.locator('.r-banner', { hasText: 'لا اتصال بالخادم — التعديل موقوف حتى يعود' }).first().waitFor();
      assert.equal(await t(admin, 'till-table').count(), 9);
      assert.equal(await t(admin, 'takeaway').isDisabled(), true);
      await s.shop.setOffline(false);
    },
  },
];
