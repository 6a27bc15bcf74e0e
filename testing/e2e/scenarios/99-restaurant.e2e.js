'use strict';

const assert = require('node:assert/strict');
const { newContext } = require('../harness/browser');
const { waitUntil } = require('../harness/wait');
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

/** The till asks for a shift when it opens: one with a float of 50. */
async function openShift(page) {
  await t(page, 'open-float').fill('50');
  await t(page, 'open-submit').click();
  await t(page, 'open-submit').waitFor({ state: 'detached' });
}

async function adminToken(s) {
  const r = await fetch(`${s.shop.origin}/api/auth/login/`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  return (await r.json()).access;
}

async function api(s, token, method, path, body) {
  const r = await fetch(`${s.shop.origin}/api/${path}`, { method, headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` }, body: JSON.stringify(body) });
  assert.ok(r.ok, `${method} ${path}: ${r.status}`);
  return r.json();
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
      await openShift(admin);
      await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^3$/ }) }).click();
      await t(admin, 'till-net').filter({ hasText: '86.35' }).waitFor();
      // At 1440 × 900 the order panel ends inside the window and scrolls there; the page itself does not scroll.
      await admin.setViewportSize({ width: 1440, height: 900 });
      await waitUntil('the order panel within the window', async () => {
        const box = await t(admin, 'till-order').boundingBox();
        return box && box.y + box.height <= 900 && (await admin.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight));
      });
      await s.screenshot(admin, 'restaurant till at 1440 by 900');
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
  {
    name: 'restaurant till: a prepared dish voided with a manager\'s code, the bill put on a client\'s account by its key past the debt limit with the recipient the shop requires',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { require_invoice_recipient: true });
      await s.shop.control('POST', 'documents', { collection: 'clients', fields: { client_name: 'مكتب الريادة', phone: '0599001002', debt_limit: '1.00', opening_balance: '0.00', is_active: true } });
      const token = await adminToken(s);
      await api(s, token, 'PUT', 'restaurant/settings/', { require_manager_pin_for_void: true });
      await api(s, token, 'POST', 'restaurant/tickets/1/start/', {});

      const admin = await person(s, 'admin');
      await admin.goto(s.url('/restaurant/pos'));
      await openShift(admin);
      await t(admin, 'till-table').filter({ has: admin.locator('.r-table__label', { hasText: /^3$/ }) }).click();
      await t(admin, 'till-net').filter({ hasText: '86.35' }).waitFor();

      // The coffee is being prepared: voiding it asks a manager's code, and the cashier's own is not one.
      const coffee = t(admin, 'order-item').filter({ hasText: 'قهوة عربية وسط' });
      await coffee.locator('[data-testid="item-remove"]').click();
      await t(admin, 'void-dialog').waitFor();
      await t(admin, 'void-reason').fill('تأخر التحضير');
      await t(admin, 'void-code').fill('2222');
      assert.equal(await t(admin, 'void-code').getAttribute('type'), 'password');
      await s.screenshot(admin, 'void with a manager code');
      await t(admin, 'void-confirm').click();
      await notice(admin, 'رمز المدير غير صحيح.');
      await coffee.locator('[data-testid="item-remove"]').click();
      await t(admin, 'void-reason').fill('تأخر التحضير');
      await t(admin, 'void-code').fill('1111');
      await t(admin, 'void-confirm').click();
      // Void items fold away at the till: the group's count shows it.
      await t(admin, 'item-group-void').filter({ hasText: '(1)' }).waitFor();
      const net = (await t(admin, 'till-net').innerText()).trim();
      assert.notEqual(net, '86.35');
      const voids = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/void-item/'));
      assert.equal(voids.length, 2);

      // The shop's credit key (F7): a client first, then the recipient, then the debt limit's question.
      await admin.keyboard.press('F7');
      await notice(admin, 'البيع الآجل يتطلب اختيار زبون أولاً');
      await t(admin, 'bill-client-select').selectOption({ label: 'مكتب الريادة — 0599001002' });
      await t(admin, 'bill-recipient').waitFor();
      await admin.locator('body').click({ position: { x: 5, y: 5 } });
      await admin.keyboard.press('F7');
      await notice(admin, 'اسم المستلم إلزامي للفاتورة على الحساب بحسب سياسة المتجر');
      await t(admin, 'bill-recipient').fill('أبو فادي');
      await admin.locator('body').click({ position: { x: 5, y: 5 } });
      await admin.keyboard.press('F7');
      await t(admin, 'debt-limit-dialog').waitFor();
      await s.screenshot(admin, 'debt limit at the restaurant till');
      await t(admin, 'debt-continue').click();
      await notice(admin, 'أُقفل الحساب وحُفظت الفاتورة');
      const [settle] = (await s.shop.requests()).filter((r) => r.method === 'POST' && /restaurant\/orders\/\d+\/settle\/$/.test(r.path));
      const body = typeof settle.body === 'string' ? JSON.parse(settle.body) : settle.body;
      assert.equal(body.payment_type, 'credit');
      assert.equal(body.purchaser, 'أبو فادي');
      assert.deepEqual(body.payments, [{ method: 'credit', amount: net, fund: null }]);
      const client = (await s.shop.control('GET', 'documents?collection=clients')).find((c) => c.client_name === 'مكتب الريادة');
      assert.equal(body.client, client.id);
      assert.equal(Number((await s.shop.control('GET', 'balances')).clients[String(client.id)]), Number(net));
    },
  },
  {
    name: 'restaurant till: a takeaway cleared to a supplier needs no shift, another paid mixed keeps its surplus on the client\'s account',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('PATCH', 'store-settings', { enabled_payment_methods: ['cash', 'card', 'bank_transfer', 'credit', 'mixed', 'clearing'] });
      const admin = await person(s, 'admin');
      await admin.goto(s.url('/restaurant/pos'));
      // No shift is opened: the gate is put aside.
      await t(admin, 'open-float').waitFor();
      await admin.locator('[data-testid="open-shift-dialog"] [data-testid="dialog-close"]').click();
      await t(admin, 'open-float').waitFor({ state: 'detached' });

      const takeaway = async () => {
        await t(admin, 'takeaway').click();
        await t(admin, 'till-order').filter({ hasText: 'سفري' }).waitFor();
        await t(admin, 'catalog-search').fill('بسكويت صغير');
        await t(admin, 'product-card').filter({ hasText: 'بسكويت صغير' }).first().click();
        await t(admin, 'modifier-confirm').click();
        await t(admin, 'order-item').filter({ hasText: 'بسكويت صغير' }).waitFor();
      };
      // The takeaway's dish is not sent to the kitchen: settling asks first.
      const unsentQuestion = async () => {
        await t(admin, 'confirm-dialog').filter({ hasText: 'صنف لم يُرسل للمطبخ' }).waitFor();
        await t(admin, 'confirm-accept').click();
      };
      const settleBodies = async () => (await s.shop.requests()).filter((r) => r.method === 'POST' && /restaurant\/orders\/\d+\/settle\/$/.test(r.path))
        .map((r) => (typeof r.body === 'string' ? JSON.parse(r.body) : r.body));

      await takeaway();
      await t(admin, 'settle-clearing').click();
      await unsentQuestion();
      await t(admin, 'clearing-supplier').selectOption({ index: 1 });
      await s.screenshot(admin, 'clearing at the restaurant till');
      await t(admin, 'clearing-confirm').click();
      await notice(admin, 'أُقفل الحساب وحُفظت الفاتورة');
      const [cleared] = await settleBodies();
      assert.deepEqual([cleared.payment_type, cleared.fund, cleared.payments[0].method], ['clearing', null, 'clearing']);

      // Cash moves now: the shift is asked for, then the mixed payment.
      await takeaway();
      await t(admin, 'bill-client-select').selectOption({ index: 1 });
      const clientName = (await t(admin, 'bill-client-select').locator('option:checked').innerText()).split(' — ')[0].trim();
      await t(admin, 'settle-mixed').click();
      await t(admin, 'open-float').fill('50');
      await t(admin, 'open-submit').click();
      await unsentQuestion();
      await t(admin, 'mixed-dialog').waitFor();
      const total = (await t(admin, 'mixed-total').innerText()).trim();
      await t(admin, 'mixed-transfer').fill('0');
      await t(admin, 'mixed-cash').fill(String(Number(total) + 5));
      await t(admin, 'mixed-surplus').filter({ hasText: '5.00' }).waitFor();
      await t(admin, 'mixed-surplus-to-account').check();
      await s.screenshot(admin, 'mixed surplus at the restaurant till');
      await t(admin, 'mixed-confirm').click();
      await notice(admin, 'أُضيف فائض الدفع (5.00) إلى حساب الزبون');
      await waitUntil('the receipt reaches the server', async () => (await s.shop.control('GET', 'documents?collection=payments')).length === 1);
      const [receipt] = await s.shop.control('GET', 'documents?collection=payments');
      assert.deepEqual([receipt.transaction_type, receipt.amount], ['receipt', '5.00']);
      const clients = await s.shop.control('GET', 'documents?collection=clients');
      assert.equal(receipt.client, clients.find((c) => c.client_name === clientName).id);
      const [, mixed] = await settleBodies();
      assert.deepEqual([mixed.payment_type, mixed.fund, mixed.client], ['mixed', null, receipt.client]);
    },
  },
  {
    name: 'restaurant waiter: part of the table split off into a bill of its own and merged back',
    timeoutMs: 90_000,
    async run(s) {
      const waiter = await person(s, 'waiter');
      await waiter.goto(s.url('/restaurant/order/3'));
      await t(waiter, 'order-item').nth(1).waitFor();
      await t(waiter, 'waiter-split').click();
      await t(waiter, 'split-item').nth(1).check();
      await t(waiter, 'split-confirm').click();
      await notice(waiter, 'يُدفع وحده في الكاشير');
      await waitUntil('one item left on the table', async () => (await t(waiter, 'order-item').count()) === 1);
      await s.screenshot(waiter, 'waiter after a split');
      const merge = t(waiter, 'waiter-merge');
      await merge.locator('option', { hasText: 'حساب منفصل' }).waitFor({ state: 'attached' });
      const value = await merge.locator('option', { hasText: 'حساب منفصل' }).getAttribute('value');
      await merge.selectOption(value);
      await notice(waiter, 'دُمج الطلب');
      await waitUntil('both items back on the table', async () => (await t(waiter, 'order-item').count()) === 2);
      const merges = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path.endsWith('/merge/'));
      assert.equal(merges.length, 1);
    },
  },
];
