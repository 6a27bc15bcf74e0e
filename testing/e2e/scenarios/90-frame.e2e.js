'use strict';

const assert = require('node:assert/strict');
const { signIn, booted } = require('../harness/screens');
const { waitUntil, sleep } = require('../harness/wait');

const navLabels = (page) => page.locator('[data-testid="nav-item"]').allInnerTexts().then((l) => l.map((t) => t.replace(/\s+(F1|باركود|ذكي)$/, '').trim()));

/** Opens the side navigation's full list (the rail shows icons only). */
async function fullNav(page) {
  const nav = page.locator('[data-testid="side-nav"]');
  if ((await nav.getAttribute('data-mode')) === 'rail') await page.locator('[data-testid="rail-toggle"]').click();
  await page.locator('[data-testid="side-nav"][data-mode="full"]').waitFor();
}

module.exports = [
  {
    name: 'frame: admin and the storekeeper see only their items and the enabled features',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await fullNav(page);
      const admin = await navLabels(page);
      for (const label of ['الإعدادات والطباعة', 'المخزون والمخازن', 'كاشير المطعم (POS)', 'الورديات']) assert.ok(admin.includes(label), label);
      for (const label of ['التشغيلات وتواريخ الصلاحية', 'رادار كستو', 'فاتورة شراء جديدة']) assert.ok(!admin.includes(label), `${label} is hidden`);
      await s.screenshot(page, 'admin full navigation');
      await page.locator('[data-testid="nav-filter"]').fill('الصيدليه');
      await page.locator('[data-testid="nav-empty"]').waitFor();
      await page.locator('[data-testid="nav-filter"]').fill('فاتوره شراء');
      await waitUntil('the hidden action found by the filter', async () => (await navLabels(page)).includes('فاتورة شراء جديدة'));

      const clerk = await s.newPage();
      await clerk.setViewportSize({ width: 1366, height: 860 });
      await page.close();
      await clerk.evaluate(() => localStorage.clear()).catch(() => {});
      await signIn(s, clerk, 'clerk');
      await fullNav(clerk);
      const labels = await navLabels(clerk);
      assert.deepEqual(labels.filter((l) => ['دليل الأصناف والباركود', 'المخزون والمخازن'].includes(l)), ['دليل الأصناف والباركود', 'المخزون والمخازن']);
      for (const label of ['لوحة التحكم', 'الإعدادات والطباعة', 'المستخدمون والأدوار', 'كاشير المطعم (POS)']) assert.ok(!labels.includes(label), `${label} is not the storekeeper's`);
      await s.screenshot(clerk, 'storekeeper navigation');
    },
  },
  {
    name: 'frame: a reload with the server offline keeps the settings; the JOD shop shows three decimals',
    async run(s) {
      const page = await s.newPage();
      const branch = s.url('/').replace('127.0.0.1', 'localhost');
      await page.goto(`${branch}login`);
      await booted(page);
      await page.locator('[data-testid="login-username"]').fill('admin');
      await page.locator('[data-testid="login-password"]').fill('branch1234');
      await page.locator('[data-testid="login-submit"]').click();
      await page.waitForURL((u) => u.pathname !== '/login');
      await page.locator('[data-testid="shop-name"]', { hasText: 'فرع الخليل' }).waitFor();
      await page.locator('[data-testid="daily-sales"]').click();
      await page.locator('[data-testid="daily-sales"]', { hasText: '10.125 د.أ' }).waitFor();
      await s.screenshot(page, 'JOD header figures');
      await page.goto(`${branch}settings?tab=regional&sub=currencies`);
      await page.locator('[data-testid="currency-calculator"]').waitFor();
      await page.locator('[data-testid="calc-result"]', { hasText: '70.900 د.أ' }).waitFor();
      await s.screenshot(page, 'JOD currencies panel');
      // The page itself still loads (a browser keeps it cached); every call to the shop fails.
      await s.shop.rule({ path: '/api/*', action: 'drop' });
      await page.reload();
      await booted(page);
      await page.locator('[data-testid="shop-name"]', { hasText: 'فرع الخليل' }).waitFor();
      const snapshot = await page.evaluate(() => JSON.parse(localStorage.getItem('store_settings_snapshot')));
      assert.equal(snapshot.currency_code, 'JOD');
      const total = page.locator('[data-testid="regional-preview"] [data-testid="preview-total"]');
      await total.waitFor({ state: 'attached' });
      assert.equal((await total.textContent()).trim(), '20.250 د.أ');
      await s.screenshot(page, 'offline reload keeps the JOD settings');
      await s.shop.clearRules();
    },
  },
  {
    name: 'frame: display choices persist, and themes at 1024 and 1366 px',
    timeoutMs: 90_000,
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/settings?tab=appearance'));
      await page.locator('[data-testid="settings-page"]').waitFor();
      const shots = ['emerald', 'saffron', 'dark-midnight'].flatMap((t) => [[t, 1366], [t, 1024]]);
      for (const [theme, width] of shots) {
        await page.setViewportSize({ width, height: 820 });
        await page.locator('[data-testid="display-bar-toggle"]').click();
        await page.locator(`[data-testid="display-bar"] [data-theme-id="${theme}"]`).click();
        await page.keyboard.press('Escape');
        await waitUntil(`theme ${theme}`, () => page.evaluate(() => document.documentElement.dataset.theme).then((t) => t === theme));
        await sleep(150);
        await s.screenshot(page, `theme ${theme} at ${width}`);
      }
      await page.locator('[data-testid="display-bar-toggle"]').click();
      assert.equal(await page.locator('[data-testid="display-bar-dot"]').count(), 0);
      await page.locator('[data-testid="display-bar"] button', { hasText: 'كبير' }).first().click();
      await page.locator('[data-testid="density-compact"]').click();
      await page.locator('[data-testid="display-bar-dot"]').waitFor();
      await s.screenshot(page, 'display bar open');
      await page.reload();
      await booted(page);
      await page.locator('[data-testid="frame"]').waitFor();
      const applied = await page.evaluate(() => ({
        theme: document.documentElement.dataset.theme,
        font: document.documentElement.style.fontSize,
        compact: document.body.classList.contains('density-compact'),
      }));
      assert.deepEqual(applied, { theme: 'dark-midnight', font: '18px', compact: true });
      // Our own font draws the new riyal sign.
      const riyal = await page.evaluate(async () => (await document.fonts.load('20px KestoSar', '\u20C1')).length);
      assert.equal(riyal, 1, 'the riyal font loads');
    },
  },
  {
    name: 'frame: a user\'s rail toggle at 1300 px survives resizes; the rail flyout and the palette',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1300, height: 820 });
      await signIn(s, page, 'admin');
      const nav = page.locator('[data-testid="side-nav"]');
      await page.locator('[data-testid="side-nav"][data-mode="rail"]').waitFor();
      await page.locator('[data-group="inventory"] button').hover();
      await page.locator('[data-testid="rail-flyout"]').waitFor();
      await s.screenshot(page, 'rail with its flyout');
      await page.keyboard.press('Escape');
      await page.locator('[data-testid="rail-toggle"]').click();
      await page.locator('[data-testid="side-nav"][data-mode="full"]').waitFor();
      for (const width of [1100, 1300, 1379]) {
        await page.setViewportSize({ width, height: 820 });
        await sleep(100);
        assert.equal(await nav.getAttribute('data-mode'), 'full', `still full at ${width}`);
      }
      await page.keyboard.press('Control+k');
      await page.locator('[data-testid="command-palette"]').waitFor();
      await page.locator('[data-testid="palette-input"]').fill('اعدادات');
      await s.screenshot(page, 'command palette');
      await page.keyboard.press('Enter');
      await page.waitForURL((u) => u.pathname === '/settings');
      // The palette's code loads on first use: on a fresh page whose chunks come slowly, the first Control+K still opens it.
      await page.route(/\/chunk-[A-Za-z0-9_-]+\.js$/, async (route) => { await sleep(400); await route.continue(); });
      await page.reload();
      await page.locator('[data-testid="frame"]').waitFor();
      await page.keyboard.press('Control+k');
      await page.locator('[data-testid="command-palette"]').waitFor();
      await page.locator('[data-testid="palette-input"]').fill('اعدادات');
      await page.locator('[data-testid="palette-row"]').first().waitFor();
      // Scripts the page goes on loading in the background are still held: let them through first.
      await page.unrouteAll({ behavior: 'wait' });
    },
  },
  {
    name: 'frame: Enter cannot confirm a delete during its 5 s; the mask blurs 1,250.00 but not 12/03/2026',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/hub'));
      await page.locator('[data-testid="notes-button"]').click();
      await page.locator('[data-testid="note-delete"]').first().click();
      await page.locator('[data-testid="confirm-dialog"]').waitFor();
      await page.locator('[data-testid="confirm-countdown"]').waitFor();
      await s.screenshot(page, 'delete confirmation locked');
      await page.keyboard.press('Enter');
      await sleep(300);
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('[data-testid="confirm-dialog"]').count(), 1, 'still open during the lock');
      assert.equal((await s.shop.requests('/api/notes/*/remove/', 'POST')).length, 0);
      await page.locator('[data-testid="confirm-countdown"]').waitFor({ state: 'detached', timeout: 7000 });
      await page.keyboard.press('Enter');
      await page.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
      await waitUntil('the note removed', async () => (await s.shop.requests('/api/notes/*/remove/', 'POST')).length === 1);

      await page.evaluate(() => {
        const t = document.createElement('table');
        t.id = 'mask-probe';
        t.innerHTML = '<tr><td id="amount">1,250.00</td><td id="date">12/03/2026</td><td id="arabic">١٬٢٥٠٫٠٠</td></tr>';
        document.querySelector('main').prepend(t);
      });
      await page.locator('[data-testid="privacy-toggle"]').click();
      await waitUntil('the money cells marked', () => page.evaluate(() => document.getElementById('amount').classList.contains('pm-money')));
      const blur = (id) => page.evaluate((x) => getComputedStyle(document.getElementById(x)).filter, id);
      assert.match(await blur('amount'), /blur/);
      assert.match(await blur('arabic'), /blur/);
      assert.equal(await blur('date'), 'none');
      await s.screenshot(page, 'privacy mask on');
      await page.locator('[data-testid="privacy-toggle"]').click();
      assert.equal(await blur('amount'), 'none');
    },
  },
  {
    name: 'frame: a cashier confirms a new e-mail address with the code the shop sent',
    async run(s) {
      await s.shop.patchUser('cashier', { email_verification_enabled: true });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1440, height: 860 });
      await signIn(s, page, 'cashier');
      await page.locator('[data-testid="account-open"]').click();
      await page.locator('[data-testid="account-email"]').fill('Layla@Shop.Test ');
      await page.locator('[data-testid="account-save-email"]').click();
      await page.locator('[data-testid="account-message"]', { hasText: 'أدخل كلمة المرور الحالية لتأكيد هويتك.' }).waitFor();
      await page.locator('[data-testid="account-password"]').fill('cashier1234');
      await page.locator('[data-testid="account-save-email"]').click();
      await page.locator('[data-testid="account-email-code"]').waitFor();
      const { pending_email: pending } = await s.shop.control('GET', 'users/cashier');
      assert.equal(pending.email, 'layla@shop.test');
      await page.locator('[data-testid="account-email-code"]').fill('abcdef');
      await page.locator('button', { hasText: 'تأكيد البريد' }).click();
      await page.locator('[data-testid="account-message"]', { hasText: 'الرمز غير صحيح' }).waitFor();
      await page.locator('[data-testid="account-email-code"]').fill(pending.code);
      await page.locator('button', { hasText: 'تأكيد البريد' }).click();
      await page.locator('[data-testid="account-message"]', { hasText: 'تم تأكيد وحفظ بريدك الإلكتروني بنجاح.' }).waitFor();
      await s.screenshot(page, 'e-mail confirmed');
      assert.equal((await s.shop.control('GET', 'users/cashier')).email, 'layla@shop.test');
    },
  },
  {
    name: 'frame: the palette finds documents and journal entries live, each source only with its rights; the screen lock',
    async run(s) {
      const api = async (path, body, token) => {
        const res = await fetch(s.url(`/api/${path}`), { method: 'POST', headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) }, body: JSON.stringify(body) });
        assert.ok(res.ok, `${path}: ${res.status}`);
        return res.json();
      };
      const { access } = await api('auth/login/', { username: 'admin', password: 'admin1234' });
      const purchase = await api('purchases/', { supplier: 1, serial: 'PUR-0419', amount: '320.00', date: '2026-03-04', items: [] }, access);
      await api('funds/transfers/', { source_fund: 1, dest_fund: 3, amount: '75.00', serial: 'TR-0419', notes: 'إيداع 0419', date: '2026-03-04' }, access);
      await s.shop.control('POST', 'documents', { collection: 'journal_entries', fields: { entry_number: 'JE-0419', description: 'قيد تسوية 0419', total_debit: '320.00', date: '2026-03-04' } });

      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 820 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/hub'));
      await page.locator('[data-testid="logout"]').waitFor();
      // The header's screen lock: held where the browser grants it, else said to be missing.
      await page.locator('[data-testid="wake-lock"]').click();
      const lockNotice = page.locator('[data-testid="notice"]', { hasText: /تم تثبيت الشاشة - لن تنطفئ أثناء العمل|المتصفح لا يدعم تثبيت الشاشة/ });
      await lockNotice.waitFor();
      const held = /تم تثبيت/.test(await lockNotice.textContent());
      assert.equal(await page.locator('[data-testid="wake-lock"]').getAttribute('aria-pressed'), String(held));
      const rows = page.locator('[data-testid="palette-row"][data-section="documents"]');
      const open = async (text) => {
        await page.keyboard.press('Control+k');
        await page.locator('[data-testid="palette-input"]').fill(text);
      };
      await s.shop.clearRequests();
      await open('0419');
      await waitUntil('three documents', async () => (await rows.count()) === 3);
      const texts = (await rows.allTextContents()).map((t) => t.replace(/\s+/g, ' '));
      assert.ok(texts.some((t) => /فاتورة شراء PUR-0419.*شركة الأمل للتوريد.*320\.00/.test(t)), texts.join(' | '));
      assert.ok(texts.some((t) => /قيد JE-0419.*قيد تسوية 0419.*320\.00/.test(t)), texts.join(' | '));
      const [op] = await s.shop.requests('/api/audit/operations/', 'GET');
      assert.equal(op.query.date_range, 'all');
      assert.equal(op.query.page_size, '5');
      await s.screenshot(page, 'palette documents');
      // A purchase opens its own screen; a fund transfer the transfers' tab.
      await rows.filter({ hasText: 'PUR-0419' }).click();
      await page.waitForURL((u) => u.pathname === `/purchases/${purchase.id}`);
      await open('TR-0419');
      await rows.filter({ hasText: 'تحويل' }).first().click();
      await page.waitForURL((u) => u.pathname === '/funds' && u.searchParams.get('tab') === 'transfers');
      // A journal entry opens in the frame's document preview, where it is.
      await open('JE-0419');
      await rows.filter({ hasText: 'JE-0419' }).first().click();
      await page.locator('[data-testid="document-preview"]').waitFor();
      assert.equal(new URL(page.url()).pathname, '/funds');

      // Without the reports right and the accounting right, neither source is asked.
      await s.shop.patchUser('clerk', { permissions_list: ['clients.view'] });
      const clerk = await s.newPage();
      await page.close();
      await signIn(s, clerk, 'clerk');
      await clerk.goto(s.url('/hub'));
      await clerk.locator('[data-testid="logout"]').waitFor();
      await s.shop.clearRequests();
      await clerk.keyboard.press('Control+k');
      await clerk.locator('[data-testid="palette-input"]').fill('الخليلي');
      await clerk.locator('[data-testid="palette-row"][data-section="clients"]').first().waitFor();
      assert.equal(await clerk.locator('[data-testid="palette-row"][data-section="documents"]').count(), 0);
      assert.deepEqual(await s.shop.requests('/api/audit/operations/'), []);
      assert.deepEqual(await s.shop.requests('/api/accounting/entries/'), []);
    },
  },
];
