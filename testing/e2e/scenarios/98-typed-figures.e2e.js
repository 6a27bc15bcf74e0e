'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { outbox } = require('../harness/outbox');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

// What a user types is read one way: a field whose text does not read holds
// its form back (nothing leaves for the server, nothing is queued), digits of
// every script reach the server as plain decimals and phones, names keep no
// direction overrides and show isolated.

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

/** The shop's API as the admin, from the test itself. */
async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) })
    .then(async (r) => ({ status: r.status, json: await r.json().catch(() => null) }));
}

async function admin(s, width = 1440) {
  const page = await s.newPage();
  await page.setViewportSize({ width, height: 900 });
  await signIn(s, page, 'admin');
  return page;
}

/** The writes the page sent to the shop's API since the log was cleared. */
async function writes(s) {
  // Signing in and the mirror's rounds are the page's own, not the form's.
  return (await s.shop.requests()).filter((r) => r.method !== 'GET' && r.path.startsWith('/api/') && !/^\/api\/(auth|v2\/mobile-sync)\//.test(r.path));
}

// Each form built on the kit's amount and quantity fields, opened, given a
// text its field cannot read (after a readable one where the field would
// otherwise keep it), and saved by its button and by Enter.
const FORMS = [
  {
    name: 'a fund deposit',
    async open(s, page) {
      await s.shop.control('POST', 'seed-funds');
      await page.goto(s.url('/funds'));
      await t(page, 'fund-row-4').locator('[data-testid="fund-deposit"]').click();
    },
    typed: [['deposit-amount', '15'], ['deposit-amount', '15OO']],
    reason: 'قيمة مالية غير صالحة: "15OO"',
    save: 'deposit-save',
  },
  {
    name: 'a client receipt',
    async open(s, page) {
      await s.shop.control('POST', 'seed-parties');
      await page.goto(s.url('/clients-page'));
      await t(page, 'clients-table').locator('[role="row"]', { has: page.locator('[data-testid="client-name"]', { hasText: 'خليل العطاري' }) }).locator('[data-testid="client-pay"]').click();
    },
    typed: [['payment-amount', '40'], ['payment-amount', '-10']],
    reason: 'المبلغ لا يكون سالباً',
    save: 'payment-submit',
  },
  {
    name: 'a purchase line',
    async open(s, page) {
      await s.shop.control('POST', 'seed-purchases');
      await page.goto(s.url('/purchases/new'));
      await t(page, 'purchase-supplier').locator('option', { hasText: 'مطاحن الأقصى' }).waitFor({ state: 'attached' });
      await t(page, 'purchase-supplier').selectOption({ label: 'مطاحن الأقصى' });
      await t(page, 'purchase-scan').fill('6251001');
      await t(page, 'purchase-scan').press('Enter');
      await t(page, 'purchase-line').first().waitFor();
    },
    typed: [['line-price', '12'], ['line-price', '12abc']],
    reason: 'قيمة مالية غير صالحة: "12abc"',
    save: 'purchase-save',
    also: ['purchase-hold'],
  },
  {
    name: 'settling a purchase',
    async open(s, page) {
      await s.shop.control('POST', 'seed-purchases');
      const credit = (await s.shop.control('GET', 'documents?collection=purchases')).find((p) => p.serial === 'PUR-D-0003');
      await page.goto(s.url(`/purchases/${credit.id}`));
      await t(page, 'details-settle').click();
    },
    typed: [['settle-amount', '2'], ['settle-amount', '2O']],
    reason: 'قيمة مالية غير صالحة: "2O"',
    save: 'settle-submit',
  },
  {
    name: 'an expense',
    async open(s, page) {
      await s.shop.control('POST', 'seed-funds');
      await page.goto(s.url('/expenses/new'));
      await t(page, 'expense-form').waitFor();
      await t(page, 'expense-description').fill('مواد تنظيف');
    },
    typed: [['expense-amount', '12'], ['expense-amount', '12O']],
    reason: 'قيمة مالية غير صالحة: "12O"',
    save: 'expense-save',
  },
  {
    name: 'an online order',
    async open(s, page) {
      await page.goto(s.url('/online-orders/new'));
      await t(page, 'create-phone').fill('0599000003');
      await t(page, 'create-name').fill('هالة ناصر');
      await t(page, 'create-address').fill('الخليل');
      await t(page, 'create-custom').click();
      await t(page, 'line-name').first().fill('طرد هدايا');
    },
    typed: [['line-price', '12'], ['line-price', '١٢x']],
    reason: 'قيمة مالية غير صالحة: "١٢x"',
    save: 'create-save',
  },
  {
    name: 'a delivery zone',
    async open(s, page) {
      await page.goto(s.url('/online-orders/storefront'));
      await t(page, 'tab-zones').click();
      await page.locator('button', { hasText: 'إضافة منطقة' }).click();
      await t(page, 'zone-name').last().fill('الخليل الجنوبية');
    },
    typed: [['zone-fee', '15'], ['zone-fee', '١٥ش']],
    reason: 'قيمة مالية غير صالحة: "١٥ش"',
    save: 'zone-save',
  },
];

module.exports = [
  {
    name: 'typed figures: every form on the kit\'s amount fields holds its save while a field does not read, by its button and by Enter, and sends nothing',
    timeoutMs: 240_000,
    async run(s) {
      const page = await admin(s);
      for (const form of FORMS) {
        await form.open(s, page);
        for (const [id, text] of form.typed) await t(page, id).last().fill(text);
        const field = t(page, form.typed.at(-1)[0]).last();
        await t(page, `${form.typed.at(-1)[0]}-error`).filter({ hasText: form.reason }).waitFor();
        await s.shop.clearRequests();
        const save = t(page, form.save).last();
        assert.equal(await save.getAttribute('aria-disabled'), 'true', `${form.name}: the save shows itself held back`);
        // The button shows itself held back, but a press still reaches it.
        await save.click({ force: true });
        // The field that does not read is brought to the user, its text kept.
        await waitUntil(`${form.name}: the field focused`, () => field.evaluate((el) => el === document.activeElement));
        await hasValue(field, form.typed.at(-1)[1], `${form.name}: the typed text is kept`);
        await field.press('Enter');
        for (const other of form.also ?? []) await t(page, other).click({ force: true });
        if (form === FORMS[0]) await s.screenshot(page, 'a deposit held back by an unreadable amount');
        if (form.name === 'a purchase line') await s.screenshot(page, 'a purchase held back by an unreadable line price');
        await page.waitForTimeout(600);
        assert.deepEqual((await writes(s)).map((r) => `${r.method} ${r.path}`), [], `${form.name}: nothing sent`);
        assert.deepEqual(await outbox(page), [], `${form.name}: nothing queued`);
      }

      // Once the text reads, the same deposit dialog records exactly what was typed.
      await FORMS[0].open(s, page);
      await t(page, 'deposit-amount').fill('15OO');
      await t(page, 'deposit-amount').fill('١٥٫٥');
      await s.shop.clearRequests();
      await t(page, 'deposit-save').click();
      await notice(page, 'تم تسجيل الإيداع وتحديث الرصيد');
      const [sent] = await s.shop.requests('/api/funds/deposits/', 'POST');
      assert.equal(sent.body.amount, '15.50');
    },
  },
  {
    name: 'typed figures: Arabic-Indic digits reach the server as plain decimals (an online order, a zone fee), a phone in ASCII found by either digit form, a purchase price that does not read refused',
    timeoutMs: 180_000,
    async run(s) {
      const call = await api(s);
      const page = await admin(s);

      // An online order priced in Arabic-Indic digits with the Arabic decimal point.
      await page.goto(s.url('/online-orders/new'));
      await t(page, 'create-phone').fill('٠٥٩٩٨٨٨١٢٣');
      await t(page, 'create-name').fill('سلمى');
      await t(page, 'create-address').fill('الخليل');
      await t(page, 'create-custom').click();
      await t(page, 'line-name').first().fill('صندوق تمر');
      await t(page, 'line-price').first().fill('١٢٫٥');
      await t(page, 'line-qty').first().fill('٢');
      await t(page, 'create-fee').fill('١٠');
      await t(page, 'create-discount').fill('٢٫٥');
      await t(page, 'create-total').filter({ hasText: '32.50' }).waitFor();
      await s.screenshot(page, 'an order typed in Arabic-Indic digits');
      await t(page, 'create-save').click();
      await page.waitForURL((u) => u.pathname === '/online-orders');
      const [order] = (await s.shop.requests()).filter((r) => r.method === 'POST' && r.path === '/api/online-orders/orders/');
      assert.deepEqual([order.body.primary_phone, order.body.delivery_fee, order.body.discount_amount, order.body.total_amount], ['0599888123', '10.00', '2.50', '32.50']);
      assert.deepEqual(order.body.items.map((i) => [i.unit_price, i.quantity, i.total_price]), [['12.50', 2, '25.00']]);
      const stored = (await call('GET', 'online-orders/orders/?page_size=50')).json;
      const saved = (stored.results ?? stored).find((o) => o.customer_name === 'سلمى');
      assert.equal(saved.total_amount, '32.50', 'the server keeps the total the screen showed');

      // A delivery zone whose fee is typed in Arabic-Indic digits, added and
      // typed before the shop's two zones arrive: it stays, after them.
      await s.shop.rule({ path: '/api/storefront/delivery-zones/', count: 1, action: 'pass', delay_ms: 1500 });
      await page.goto(s.url('/online-orders/storefront'));
      await t(page, 'tab-zones').click();
      await page.locator('button', { hasText: 'إضافة منطقة' }).click();
      await t(page, 'zone-name').last().fill('دورا');
      await t(page, 'zone-fee').last().fill('١٥');
      await waitUntil('the saved zones listed above the new one', async () => (await t(page, 'zone-row').count()) === 3);
      await hasValue(t(page, 'zone-name').first(), 'الخليل — وسط البلد');
      await hasValue(t(page, 'zone-name').last(), 'دورا');
      await t(page, 'zone-save').last().click();
      await notice(page, 'تم حفظ المنطقة');
      const [zone] = await s.shop.requests('/api/storefront/delivery-zones/', 'POST');
      assert.deepEqual([zone.body.name, zone.body.fee], ['دورا', '15.00']);
      await s.screenshot(page, 'storefront zones on the shared tabs and cards');

      // A client phone typed with mixed digits is stored in ASCII and found by either form.
      await s.shop.control('POST', 'seed-parties');
      await page.goto(s.url('/clients-page'));
      await t(page, 'client-add').click();
      await t(page, 'client-name-input').fill('زبون الأرقام');
      await t(page, 'client-phone-input').fill('٠٥٩٩12٣٤٥٦');
      await t(page, 'client-save').click();
      await t(page, 'clients-table').waitFor();
      const [made] = await s.shop.requests('/api/clients/', 'POST');
      assert.equal(made.body.phone, '0599123456');
      await waitUntil('the client at the server', async () => (await s.shop.control('GET', 'documents?collection=clients')).some((c) => c.phone === '0599123456'));
      for (const q of ['0599123', '٠٥٩٩١٢٣']) {
        await t(page, 'clients-search').fill(q);
        await waitUntil(`${q} finds the one client`, async () => (await t(page, 'client-name').allInnerTexts()).join('|') === 'زبون الأرقام');
      }

      // A purchase price with a letter is refused like a sale price, and nothing is saved.
      await page.goto(s.url('/products/new'));
      await t(page, 'product-name-input').fill('زيت زيتون بلدي');
      await t(page, 'product-purchase').fill('12O');
      await t(page, 'product-sale').fill('20');
      await s.shop.clearRequests();
      await t(page, 'product-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'الرجاء إدخال سعر شراء صحيح' }).waitFor();
      await s.screenshot(page, 'a purchase price refused');
      await t(page, 'confirm-accept').click();
      assert.deepEqual((await writes(s)).filter((r) => r.path.startsWith('/api/products')), []);
      assert.equal((await s.shop.control('GET', 'documents?collection=products')).some((p) => p.product_name === 'زيت زيتون بلدي'), false);

      // The purchases list shows what a credit invoice still owes whole, inside its cell.
      await s.shop.control('POST', 'seed-purchases');
      await page.goto(s.url('/purchases'));
      await t(page, 'purchase-remaining').first().waitFor();
      const cut = await t(page, 'purchase-remaining').evaluateAll((els) => els.filter((e) => {
        const own = e.getBoundingClientRect();
        const cell = e.closest('[role="cell"]').getBoundingClientRect();
        return own.left < cell.left - 0.5 || own.right > cell.right + 0.5;
      }).length);
      assert.equal(cut, 0, 'no remaining amount cut off');
      await s.screenshot(page, 'purchases list with paid and remaining');
    },
  },
  {
    name: 'typed figures: with amounts hidden every figure of the dashboard is masked; a USD fund counts at its rate; a USD transfer shows in dollars with its method named',
    timeoutMs: 150_000,
    async run(s) {
      // 00:15 on 1 January in Hebron: the shop's today is 2027-01-01.
      const now = '2026-12-31T22:15:00Z';
      await s.shop.clock({ now });
      const call = await api(s);
      await s.shop.control('POST', 'seed-funds');
      const usd = (await call('POST', 'funds/', { fund_name: 'صندوق الدولار', fund_type: 'cash', currency_code: 'USD', opening_balance: '190.00' })).json;
      assert.equal((await call('POST', 'funds/transfers/', { source_fund: usd.id, dest_fund: 4, amount: '10.00', dest_amount: '36.50', exchange_rate: '3.65' })).status, 201);
      const funds = (await call('GET', 'funds/')).json;
      const cents = (rows, field) => rows.filter((f) => f.is_active).reduce((sum, f) => sum + Math.round(Number(f[field]) * 100), 0);
      const inBase = cents(funds, 'base_equivalent_balance');
      const cashInBase = cents(funds.filter((f) => f.fund_type !== 'bank'), 'base_equivalent_balance');
      const raw = cents(funds, 'balance');
      assert.notEqual(inBase, raw, 'the dollars are worth more than as many shekels');
      const shekels = (cents) => (cents / 100).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

      const page = await s.newPage();
      await page.clock.install({ time: new Date(now) });
      await page.clock.resume();
      await page.setViewportSize({ width: 1440, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/dashboard'));
      await t(page, 'dash-cash').filter({ hasText: shekels(inBase) }).waitFor();
      // Masked by default: every element showing a figure of the cards is blurred, whatever its tag.
      const clear = await t(page, 'dash-cards').evaluate((root) => {
        const blurred = (el) => { for (let e = el; e && e !== root.parentElement; e = e.parentElement) if (getComputedStyle(e).filter.includes('blur')) return true; return false; };
        const own = (el) => [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.nodeValue).join('');
        return [...root.querySelectorAll('*')].filter((el) => /₪|\d+\.\d{2}/.test(own(el)) && !blurred(el)).map((el) => own(el).trim());
      });
      assert.deepEqual(clear, [], 'no figure left in clear');
      await s.screenshot(page, 'dashboard masked');
      await t(page, 'dash-privacy').click();
      await t(page, 'dash-cash').filter({ hasText: shekels(inBase) }).waitFor();
      const split = await t(page, 'dash-cash').locator('xpath=following-sibling::span').innerText();
      assert.ok(split.includes(`نقدي ${shekels(cashInBase)}`), `the cash funds with the dollars at their rate: ${split}`);
      assert.ok(split.includes(`بنكي ${shekels(inBase - cashInBase)}`), split);
      await s.screenshot(page, 'dashboard shown');

      await page.goto(s.url('/operations'));
      const row = page.locator('[data-testid="ops-row"][data-type="transfer"]').first();
      await row.waitFor();
      assert.match(await row.locator('[data-testid="ops-amount"]').innerText(), /^(10\.00 \$|\$ 10\.00)$/);
      assert.equal(await row.locator('.ops__method').innerText(), 'تحويل');
      await s.screenshot(page, 'a dollar transfer in the log');
    },
  },
  {
    name: 'typed figures: a name with direction overrides is saved without them, and names show isolated in the directories',
    timeoutMs: 120_000,
    async run(s) {
      const call = await api(s);
      const tricky = 'سامي \u202E0599123456\u202C \u202Dالمحل\u202C';
      // One stored before, by another tool, with its overrides.
      assert.equal((await call('POST', 'suppliers/', { supplier_name: tricky })).status, 201);
      const page = await admin(s);
      await page.goto(s.url('/clients-page'));
      await t(page, 'client-add').click();
      await t(page, 'client-name-input').fill(tricky);
      await t(page, 'client-save').click();
      await t(page, 'clients-table').waitFor();
      const [made] = await s.shop.requests('/api/clients/', 'POST');
      assert.equal(made.body.client_name, 'سامي 0599123456 المحل');
      const isolated = (el) => el.evaluate((e) => ({ bidi: getComputedStyle(e).unicodeBidi, auto: e.tagName === 'BDI' || e.getAttribute('dir') === 'auto' }));
      const name = t(page, 'client-name').filter({ hasText: 'سامي 0599123456 المحل' });
      await name.waitFor();
      assert.deepEqual(await isolated(name), { bidi: 'isolate', auto: true });
      await page.goto(s.url('/suppliers'));
      const supplier = t(page, 'supplier-name').filter({ hasText: '0599123456' });
      await supplier.waitFor();
      assert.deepEqual(await isolated(supplier), { bidi: 'isolate', auto: true });
      await s.screenshot(page, 'a name with overrides kept to itself');

      // A new product form nobody typed into is left without a question.
      await page.goto(s.url('/products/new'));
      await t(page, 'product-name-input').waitFor();
      await page.waitForTimeout(800);
      await page.goBack();
      await page.waitForURL((u) => u.pathname === '/suppliers');
      await t(page, 'supplier-name').first().waitFor();
      assert.equal(await page.locator('dialog.cf-layer[open]').count(), 0, 'no question');
    },
  },
];
