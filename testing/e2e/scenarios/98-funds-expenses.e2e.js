'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { outbox } = require('../harness/outbox');
const { pinClocks } = require('../harness/clock');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const balances = (s) => s.shop.control('GET', 'balances');

/** The shop's API as the admin, from the test itself (what another device would do meanwhile). */
async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) })
    .then(async (r) => ({ status: r.status, json: await r.json().catch(() => null) }));
}

/** Signs the manager in on `path` after the funds' seed; with `instant` both clocks are pinned there first. */
async function open(s, path, instant = null) {
  const page = await s.newPage();
  if (instant) await pinClocks(s, instant, page);
  await s.shop.control('POST', 'seed-funds');
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

module.exports = [
  {
    name: 'funds: a new fund with its opening balance, a transfer of 10.005 refused and 10.00 sent, a deposit, reconcile by lines through a 409, a feed settled',
    timeoutMs: 150_000,
    async run(s) {
      const call = await api(s);
      const page = await open(s, '/funds');
      await t(page, 'funds-table').waitFor();
      await t(page, 'fund-row-4').filter({ hasText: 'الخزنة الرئيسية' }).waitFor();
      // Bank funds and wallets show their logo; a cash fund shows none.
      for (const [id, bank] of [[5, 'aib'], [6, 'jawwalpay']]) {
        const logo = t(page, `fund-row-${id}`).locator(`img[data-bank="${bank}"]`);
        await waitUntil(`the ${bank} logo drawn`, () => logo.evaluate((img) => img.complete && img.naturalWidth > 0).catch(() => false));
      }
      assert.equal(await t(page, 'fund-row-4').locator('img[data-bank]').count(), 0);
      await s.screenshot(page, 'funds list');

      await t(page, 'fund-new').click();
      await t(page, 'fund-form').waitFor();
      await t(page, 'fund-save').click();
      await page.locator('.kit-field__error', { hasText: 'الرجاء إدخال اسم الصندوق' }).waitFor();
      await t(page, 'fund-name-input').fill('صندوق الفرع');
      await t(page, 'field-dirty').first().waitFor();
      await t(page, 'fund-opening').fill('٢٥٠');
      await s.screenshot(page, 'fund form drawer');
      await t(page, 'fund-save').click();
      await notice(page, /تم إضافة الصندوق "صندوق الفرع" بنجاح/);
      const [made] = await s.shop.requests('/api/funds/', 'POST');
      assert.equal(made.body.opening_balance, '250.00');
      await t(page, 'funds-table').locator('tr', { hasText: 'صندوق الفرع' }).locator('[data-testid="fund-balance"]', { hasText: '250.00' }).waitFor();

      await t(page, 'fund-transfer').click();
      await t(page, 'fund-transfer-form').waitFor();
      await t(page, 'transfer-source').selectOption('4');
      await t(page, 'transfer-dest').selectOption('3');
      await t(page, 'transfer-amount').fill('10.005');
      await t(page, 'transfer-save').click();
      await t(page, 'transfer-error').filter({ hasText: 'يُسمح بمنزلتين عشريتين كحد أقصى في مبلغ التحويل' }).waitFor();
      await t(page, 'transfer-amount').fill('abc');
      await t(page, 'transfer-save').click();
      await t(page, 'transfer-error').filter({ hasText: 'أدخل مبلغاً رقمياً صالحاً' }).waitFor();
      await t(page, 'transfer-amount').fill('١٠٫٠٠');
      await t(page, 'dest-after').filter({ hasText: '10.00' }).waitFor();
      await t(page, 'transfer-save').dblclick();
      await notice(page, /تم تحويل .*10\.00.* بنجاح/);
      await waitUntil('the transfer at the server', async () => (await balances(s)).funds['3'] === '10.00');
      const transfers = await s.shop.requests('/api/funds/transfers/', 'POST');
      assert.equal(transfers.length, 1, 'one transfer however often clicked');
      assert.equal(transfers[0].body.amount, 10);

      await t(page, 'fund-row-3').locator('[data-testid="fund-deposit"]').click();
      await t(page, 'deposit-amount').fill('90');
      await t(page, 'deposit-after').filter({ hasText: '100.00' }).waitFor();
      await t(page, 'deposit-save').click();
      await notice(page, /تم تسجيل الإيداع وتحديث الرصيد/);

      await page.goto(s.url('/funds/3/reconcile'));
      await t(page, 'recon-system').filter({ hasText: '100.00' }).waitFor();
      await t(page, 'recon-actual').fill('100');
      await t(page, 'recon-lines').click();
      await t(page, 'recon-tick-all').click();
      await t(page, 'recon-difference').filter({ hasText: 'مفسَّر' }).waitFor();
      // Another device records a deposit while the preview is open.
      assert.equal((await call('POST', 'funds/deposits/', { fund: 3, amount: '5.00' })).status, 201);
      await t(page, 'recon-submit').click();
      await t(page, 'confirm-accept').click();
      await t(page, 'recon-warning').filter({ hasText: 'تغيّرت حركات الصندوق' }).waitFor();
      await t(page, 'recon-system').filter({ hasText: '105.00' }).waitFor();
      await s.screenshot(page, 'reconcile after a stale preview');
      await t(page, 'recon-actual').fill('105');
      await t(page, 'recon-tick-all').click();
      await t(page, 'recon-submit').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /تمّت مطابقة «بنك فلسطين — شبكة البطاقات» حتى الآن\./);
      await t(page, 'statement-recon-row').waitFor();
      await t(page, 'statement-balance').filter({ hasText: '105.00' }).waitFor();
      await s.screenshot(page, 'fund statement with its reconciliation');

      // A payment bigger than the wallet, fed automatically, then settled from the safe.
      assert.equal((await call('POST', 'expenses/', { category: 1, fund: 6, amount: 350, description: 'صيانة', auto_feed: true })).status, 201);
      await page.goto(s.url('/funds'));
      await t(page, 'feeds-banner').filter({ hasText: '1 تغذية تلقائية بانتظار التسوية' }).waitFor();
      await t(page, 'tab-auto-feeds').click();
      await t(page, 'feed-settle').click();
      await t(page, 'settle-fund').click();
      await t(page, 'settle-source').selectOption('4');
      await s.screenshot(page, 'settling a feed from another fund');
      await t(page, 'settle-save').click();
      await notice(page, /تمت التسوية/);
      await waitUntil('the feed settled', async () => (await balances(s)).funds['6'] === '0.00' && (await call('GET', 'funds/deposits/auto-feed-summary/')).json.pending_count === 0);
    },
  },
  {
    name: 'expenses: a short fund through both resolver roads, the repeat under a new mutation id, edit, cancel, the voucher downloaded, and a queued expense at the top of today',
    timeoutMs: 150_000,
    async run(s) {
      const page = await open(s, '/expenses');
      await t(page, 'expenses-workspace').waitFor();
      await t(page, 'day-heading').filter({ hasText: 'اليوم' }).first().waitFor();
      await s.screenshot(page, 'expenses of today');

      await t(page, 'expense-new').click();
      await t(page, 'expense-form').waitFor();
      await t(page, 'expense-save').click();
      await t(page, 'expense-error').filter({ hasText: 'الرجاء إدخال مبلغ صحيح أكبر من الصفر' }).waitFor();
      await t(page, 'expense-amount').fill('500');
      await t(page, 'expense-fund').selectOption('6');
      await t(page, 'expense-fund-warning').filter({ hasText: 'سيُطلب منك اختيار طريقة التغطية' }).waitFor();
      await t(page, 'expense-description').fill('صيانة الثلاجة');
      await t(page, 'expense-save').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'رصيد «جوال باي (محفظة)» لا يغطّي المبلغ' }).waitFor();
      await s.screenshot(page, 'shortfall question');
      await t(page, 'confirm-accept').click();
      await notice(page, /تم تسجيل وصرف المصروف بنجاح/);
      await waitUntil('the wallet below zero', async () => (await balances(s)).funds['6'] === '-200.00');
      const posts = await s.shop.requests('/api/expenses/', 'POST');
      assert.equal(posts.length, 2);
      assert.equal(posts[0].body.client_uuid, posts[1].body.client_uuid, 'the repeat keeps the client uuid');
      const ledger = (await s.shop.control('GET', 'mutations')).filter((m) => m.path === '/api/expenses/');
      assert.deepEqual(ledger.map((m) => [m.refusals, m.commits]).sort(), [[0, 1], [1, 0]], 'the repeat went under a new mutation id');

      await t(page, 'expense-new').click();
      await t(page, 'expense-amount').fill('40');
      await t(page, 'expense-fund').selectOption('3');
      await t(page, 'expense-description').fill('قرطاسية');
      await t(page, 'expense-save').click();
      await t(page, 'confirm-extra').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'تغذية الصندوق تلقائياً؟' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, /تم تسجيل وصرف المصروف بنجاح/);
      const fed = (await s.shop.requests('/api/expenses/', 'POST')).at(-1);
      assert.equal(fed.body.auto_feed, true);
      const row = t(page, 'expense-row').filter({ hasText: 'قرطاسية' });
      await row.waitFor();

      // The stored expense arrives late: what is typed goes in once it is there, and is what is sent.
      await s.shop.rule({ path: '/api/expenses/*/', method: 'GET', action: 'pass', delay_ms: 1500 });
      await row.locator('[data-testid="expense-edit"]').click();
      await t(page, 'expense-form').waitFor();
      assert.equal(await t(page, 'expense-description').isDisabled(), true, 'the fields wait for the stored expense');
      await t(page, 'expense-description').fill('قرطاسية وأحبار');
      await t(page, 'expense-save').click();
      await notice(page, /تم تحديث المصروف بنجاح/);
      await s.shop.clearRules();
      assert.equal((await s.shop.requests('/api/expenses/*/', 'PATCH')).at(-1).body.description, 'قرطاسية وأحبار', 'what was typed is what is sent');
      const edited = t(page, 'expense-row').filter({ hasText: 'قرطاسية وأحبار' });
      await edited.waitFor();
      await edited.locator('[data-testid="expense-print-open"]').click();
      await t(page, 'expense-words').filter({ hasText: 'أربعون' }).waitFor();
      await s.screenshot(page, 'expense voucher preview');
      const [download] = await Promise.all([page.waitForEvent('download'), t(page, 'print-download').click()]);
      assert.match(download.suggestedFilename(), /^سند_مصروف_EXP-\d{4}_/);
      await t(page, 'expense-print').waitFor({ state: 'detached' });
      await edited.locator('[data-testid="expense-cancel"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, /تم إلغاء المصروف بنجاح/);
      await t(page, 'expense-row').filter({ hasText: 'قرطاسية وأحبار' }).locator('[data-testid="expense-cancelled"]').first().waitFor();
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'expense-new').click();
      await t(page, 'expense-amount').fill('12.5');
      await t(page, 'expense-fund').selectOption('4');
      await t(page, 'expense-description').fill('ماء للمحل');
      await t(page, 'expense-save').click();
      await notice(page, /تم تسجيل وصرف المصروف بنجاح/);
      const pending = t(page, 'expense-row').first();
      await pending.filter({ hasText: 'ماء للمحل' }).locator('[data-testid="expense-pending"]').waitFor();
      await s.screenshot(page, 'queued expense at the top of today');
      // Today's total offline: what the local copy holds and the queued 12.50.
      const withQueued = async () => Number((await t(page, 'summary-today').textContent()).replace(/[^\d.]/g, ''));
      await waitUntil('the queued expense in the day\'s total', async () => (await withQueued()) >= 12.5);
      const before = await withQueued();
      const [job] = (await outbox(page)).filter((j) => j.type === 'expense');
      assert.ok(job, 'the expense waits in the outbox');
      assert.match(String(job.payload.expense_date), /^\d{4}-\d{2}-\d{2}T/, 'queued for today, it carries the moment it was recorded');
      assert.equal(job.payload.amount, 12.5);

      // Edited while still queued, it goes with the edited values; cancelled before it ever left, it is folded away and nothing is sent.
      await pending.locator('[data-testid="expense-edit"]').click();
      await t(page, 'expense-form').waitFor();
      await t(page, 'expense-description').fill('ماء وثلج للمحل');
      await t(page, 'expense-amount').fill('15');
      await t(page, 'expense-save').click();
      const changed = t(page, 'expense-row').filter({ hasText: 'ماء وثلج للمحل' });
      await changed.locator('[data-testid="expense-row-amount"]').filter({ hasText: '15.00' }).waitFor();
      await changed.locator('[data-testid="expense-pending"]').waitFor();
      // The edit moves the day's total by the 2.50 it adds.
      await waitUntil('the edit in the day\'s total', async () => Math.abs((await withQueued()) - (before + 2.5)) < 0.001);
      await s.screenshot(page, 'a queued expense edited offline');
      await changed.locator('[data-testid="expense-cancel"]').click();
      await t(page, 'confirm-accept').click();
      await changed.waitFor({ state: 'detached' });
      assert.deepEqual((await outbox(page)).filter((j) => j.type.startsWith('expense')), [], 'nothing left to send');
      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await page.reload();
      await t(page, 'expense-row').filter({ hasText: 'عامل تحميل' }).waitFor();
      assert.equal((await s.shop.requests('/api/expenses/', 'POST')).filter((r) => /ماء/.test(String(r.body.description ?? ''))).length, 0, 'the folded expense never reached the server');
    },
  },
  {
    name: 'funds: a user without the transfer and settling rights sees neither action',
    timeoutMs: 60_000,
    async run(s) {
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'funds.view', 'funds.deposit'] });
      const page = await s.newPage();
      await signIn(s, page, 'cashier');
      await page.goto(s.url('/funds'));
      await t(page, 'fund-row-1').locator('[data-testid="fund-deposit"]').waitFor();
      assert.equal(await t(page, 'fund-transfer').count(), 0);
      assert.equal(await t(page, 'fund-new').count(), 0);
      await t(page, 'tab-auto-feeds').click();
      await t(page, 'feeds-table').waitFor();
      assert.equal(await t(page, 'feeds-settle').count(), 0);
    },
  },
  {
    name: 'expenses: the insights of the month from the server summary, a category row filtering the list',
    timeoutMs: 60_000,
    async run(s) {
      // 23:30 on 18 March in Hebron: the seeded expenses of 0, 1, 3 and 12 days ago all lie in this month.
      const page = await open(s, '/expenses', '2026-03-18T21:30:00Z');
      await t(page, 'period-month').click();
      await t(page, 'view-insights').click();
      await t(page, 'insights-per-day').waitFor();
      await t(page, 'insights-top').locator('li').first().waitFor();
      // The chart names the first of its largest bars until another is hovered; the axis carries at most five labels.
      const chart = t(page, 'insights-chart');
      const readout = chart.locator('[data-testid="chart-readout"]');
      await readout.filter({ hasText: 'عملية' }).waitFor();
      // The bars and their labels are read together once the chart has drawn the month.
      let bars = 0;
      let labelled = 0;
      await waitUntil('the chart\'s bars and axis labels', async () => {
        bars = await chart.locator('.kc__col').count();
        labelled = (await chart.locator('[data-testid="chart-axis-label"]').allTextContents()).filter((x) => x.trim()).length;
        return bars > 1 && labelled === Math.min(bars, 5);
      }).catch((error) => assert.fail(`${error.message}: ${bars} bars, ${labelled} labels`));
      await t(page, 'insights-chart-period').filter({ hasText: 'هذا الشهر أعلى يوم:' }).waitFor();
      const first = await readout.textContent();
      assert.ok(bars > 1, 'the seeded month spends on several days');
      const cols = chart.locator('.kc__col');
      for (const i of [0, bars - 1]) {
        await cols.nth(i).hover();
        const label = await cols.nth(i).getAttribute('aria-label');
        await readout.filter({ hasText: new RegExp(`^${label} · \\d+ عملية · `) }).waitFor();
      }
      await t(page, 'insights-top').hover();
      await readout.filter({ hasText: first }).waitFor();
      await s.screenshot(page, 'expense insights');
      await t(page, 'insights-categories').locator('tbody tr').first().click();
      await t(page, 'expense-summary').waitFor();
      await waitUntil('the list filtered by the category', async () => (await t(page, 'filter-category').inputValue()) !== 'all');
      // With the internal chat on, an expense on the server is shared as its card.
      await s.shop.control('POST', 'seed-chat', {});
      await page.reload();
      const share = t(page, 'expense-share').first();
      await share.waitFor();
      await share.click();
      await t(page, 'chat-share').locator('[data-testid="share-card"]', { hasText: 'مصروف:' }).waitFor();
    },
  },
  {
    name: 'expense categories show the icon each one names, an emoji one as the icon of its kind, and the form previews the chosen icon',
    timeoutMs: 60_000,
    async run(s) {
      const call = await api(s);
      assert.equal((await call('POST', 'expenses/categories/', { name: 'نقل وتوصيل', icon: '🚚', color: 'teal' })).status, 201);
      const page = await open(s, '/expenses?tab=categories');
      const row = (name) => t(page, 'category-row').filter({ hasText: name }).locator('[data-testid="category-icon-shown"]');
      await row('إيجار المحل').locator('svg path').waitFor();
      assert.equal(await row('إيجار المحل').getAttribute('data-icon'), 'building');
      assert.equal(await row('نقل وتوصيل').getAttribute('data-icon'), 'truck');
      const drawings = new Set();
      for (const name of ['إيجار المحل', 'كهرباء ومياه', 'نقل وتوصيل']) drawings.add(await row(name).locator('svg path').getAttribute('d'));
      assert.equal(drawings.size, 3, 'each icon its own drawing');
      // The icon's name is not shown as text.
      assert.doesNotMatch(await t(page, 'categories-table').innerText(), /[a-z]/);
      const preview = t(page, 'category-icon-preview').locator('path');
      const before = await preview.getAttribute('d');
      await t(page, 'category-icon').selectOption('gift');
      await waitUntil('the preview of the chosen icon', async () => (await preview.getAttribute('d')) !== before);
      await s.screenshot(page, 'expense categories with their icons');
    },
  },
  {
    name: 'expenses: a new obligation with its reminder, usual fund and automatic record; one edited keeps its other fields, and deleted it leaves the list',
    timeoutMs: 60_000,
    async run(s) {
      const page = await open(s, '/expenses?tab=recurring');
      const soon = t(page, 'recurring-head').locator('.p-card').nth(1);
      await soon.filter({ hasText: '·' }).waitFor();
      const soonBefore = Number((await soon.locator('strong').textContent()).split('·')[0].trim());
      await t(page, 'recurring-new').click();
      await t(page, 'recurring-name').fill('  قسط المولّد  ');
      await t(page, 'recurring-amount').fill('200');
      assert.ok(await t(page, 'recurring-auto').isDisabled(), 'no automatic record without a usual fund');
      await t(page, 'recurring-fund').selectOption('5');
      await t(page, 'recurring-remind').fill('5');
      await t(page, 'recurring-notes').fill('خصم بنكي');
      await t(page, 'recurring-auto').check();
      await s.screenshot(page, 'new obligation');
      await t(page, 'recurring-save').click();
      await notice(page, 'أُضيف الالتزام — سيذكّرك بموعد كل قسط');
      const [made] = await s.shop.requests('/api/expenses/recurring/', 'POST');
      assert.deepEqual([made.body.name, made.body.fund, made.body.remind_days_before, made.body.auto_record, made.body.end_date, made.body.notes], ['قسط المولّد', '5', 5, true, null, 'خصم بنكي']);
      const generator = t(page, 'obligation').filter({ hasText: 'قسط المولّد' });
      await generator.locator('[data-testid="obligation-reminder"]').filter({ hasText: /^تذكير قبل 5 أيام · يُسجَّل تلقائياً من «البنك الإسلامي العربي — الحساب الجاري»$/ }).waitFor();
      // Its first instalment is due today, inside its reminder days: it counts among the ones due soon.
      await soon.locator('strong').filter({ hasText: new RegExp(`^${soonBefore + 1} ·`) }).waitFor();
      const internet = t(page, 'obligation').filter({ hasText: 'اشتراك الإنترنت' });
      await internet.locator('[data-testid="obligation-edit"]').click();
      await t(page, 'recurring-amount').fill('150');
      await t(page, 'recurring-save').click();
      await notice(page, 'حُفظ الالتزام');
      const [edit] = await s.shop.requests('/api/expenses/recurring/2/', 'PATCH');
      assert.deepEqual([edit.body.amount, edit.body.frequency, edit.body.interval, edit.body.notes], ['150', 'weekly', 2, 'الفاتورة باسم المحل']);
      await internet.locator('[data-testid="obligation-delete"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'حُذف الالتزام');
      await internet.waitFor({ state: 'detached' });
      await t(page, 'obligation').filter({ hasText: 'إيجار المحل' }).waitFor();
    },
  },
  {
    name: 'expenses: three instalments paid from a short wallet, the short ones fed, all three recorded from the same fund; the monthly cost of the obligations',
    timeoutMs: 90_000,
    async run(s) {
      const page = await open(s, '/expenses?tab=recurring');
      // Rent 1500 a month and internet 120 every two weeks: 1500 + 260 = 1760.
      await t(page, 'recurring-monthly').filter({ hasText: '1,760.00' }).waitFor();
      await t(page, 'obligation').filter({ hasText: 'إيجار المحل' }).locator('[data-testid="obligation-schedule"]').click();
      for (const n of [1, 2, 3]) await t(page, `pick-1-${n}`).check();
      for (const [n, amount] of [[1, '100'], [2, '250'], [3, '20']]) await t(page, `pay-amount-1-${n}`).fill(amount);
      await t(page, 'pay-fund').selectOption('6');
      await s.screenshot(page, 'three instalments to pay');
      await t(page, 'pay-installments').click();
      for (let fed = 0; fed < 2; fed++) {
        await t(page, 'confirm-extra').click();
        await t(page, 'confirm-dialog').filter({ hasText: 'تغذية الصندوق تلقائياً؟' }).waitFor();
        await t(page, 'confirm-accept').click();
        await t(page, 'confirm-dialog').filter({ hasText: 'تغذية الصندوق تلقائياً؟' }).waitFor({ state: 'detached' });
      }
      await notice(page, /سُجّل دفع 3 أقساط/);
      const made = (await s.shop.control('GET', 'documents?collection=expenses')).filter((e) => e.recurring_installment);
      assert.deepEqual(made.map((e) => [e.recurring_installment, String(e.fund), e.amount]), [['1-1', '6', '100.00'], ['1-2', '6', '250.00'], ['1-3', '6', '20.00']]);
      await t(page, 'installment-status').filter({ hasText: 'مدفوع' }).nth(2).waitFor();
    },
  },
  {
    name: 'expenses and bank returns at 00:30 in Hebron with the browser in UTC: today is the shop\'s day',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.clock({ now: '2026-03-05T22:30:00Z' });
      await s.shop.control('POST', 'seed-funds');
      const call = await api(s);
      const categories = (await call('GET', 'expenses/categories/')).json;
      const [category] = categories.results ?? categories;
      for (const [at, what] of [['2026-03-05T22:20:00Z', 'بعد منتصف الليل'], ['2026-03-05T12:00:00Z', 'ظهر الأمس']]) {
        const made = await call('POST', 'expenses/', { category: category.id, fund: 4, amount: '7.00', description: what, expense_date: at });
        assert.equal(made.status, 201, JSON.stringify(made.json));
      }
      // The browser runs in the machine's zone (UTC here and in CI).
      const page = await s.newPage();
      await page.clock.install({ time: new Date('2026-03-05T22:30:00Z') });
      await page.clock.resume();
      await page.setViewportSize({ width: 1366, height: 860 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/expenses'));
      await t(page, 'expense-row').filter({ hasText: 'بعد منتصف الليل' }).waitFor();
      assert.equal(await t(page, 'expense-row').filter({ hasText: 'ظهر الأمس' }).count(), 0);
      const asked = (await s.shop.requests('/api/expenses/', 'GET')).at(-1);
      assert.deepEqual([asked.query.start_date, asked.query.end_date], ['2026-03-06', '2026-03-06']);
      await t(page, 'day-heading').filter({ hasText: 'اليوم' }).first().waitFor();
      await s.screenshot(page, 'expenses at half past midnight');

      // The first seeded bank return was at 23:30 on the 5th in Hebron: yesterday, not today.
      await page.goto(s.url('/bank-transfers'));
      await t(page, 'bank-return-1').waitFor();
      await t(page, 'bank-returns-period').selectOption('today');
      await t(page, 'bank-return-1').waitFor({ state: 'detached' });
      const today = (await s.shop.requests('/api/sales/bank-returns/', 'GET')).at(-1);
      assert.deepEqual([today.query.start_date, today.query.end_date], ['2026-03-06', '2026-03-06']);
      await t(page, 'bank-returns-period').selectOption('yesterday');
      await t(page, 'bank-return-1').waitFor();
    },
  },
  {
    name: 'funds: dollars into shekels at a rate with the received amount, the currency locked after a movement; offline a transfer moves both balances at once, the statement comes from the device and the reconciliation shows the gate',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/funds');
      await t(page, 'fund-row-2').waitFor();
      const before = (await balances(s)).funds;
      const milli = (v) => Math.round(Number(v) * 1000);
      const shown = (m) => (m / 1000).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
      await t(page, 'fund-transfer').click();
      await t(page, 'transfer-source').selectOption('2');
      await t(page, 'transfer-dest').selectOption('4');
      await t(page, 'transfer-amount').fill('10');
      await t(page, 'transfer-rate').fill('3.65');
      await waitUntil('the received amount at the rate', async () => (await t(page, 'transfer-received').inputValue()) === '36.50');
      await s.screenshot(page, 'dollars into shekels');
      await t(page, 'transfer-save').click();
      await notice(page, /تم تحويل .* بنجاح/);
      const [sent] = await s.shop.requests('/api/funds/transfers/', 'POST');
      assert.deepEqual([String(sent.body.amount), String(sent.body.exchange_rate), String(sent.body.dest_amount)], ['10.00', '3.650000', '36.50']);
      await waitUntil('both funds moved at the server', async () => {
        const b = (await balances(s)).funds;
        return milli(b['2']) === milli(before['2']) - 10_000 && milli(b['4']) === milli(before['4']) + 36_500;
      });

      // The dollar fund has movements now: its currency can no longer change.
      await page.reload();
      await t(page, 'fund-row-2').locator('[data-testid="fund-edit"]').click();
      await t(page, 'fund-form').waitFor();
      await waitUntil('the currency locked', () => t(page, 'fund-currency').isDisabled());
      await page.keyboard.press('Escape');

      await page.goto(s.url('/funds'));
      await t(page, 'fund-row-5').locator('[data-testid="fund-balance"]').filter({ hasText: shown(milli(before['5'])) }).waitFor();
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'fund-transfer').click();
      await t(page, 'transfer-source').selectOption('4');
      await t(page, 'transfer-dest').selectOption('5');
      await t(page, 'transfer-amount').fill('20');
      await t(page, 'transfer-save').click();
      await notice(page, /محلياً وسيُرفع عند عودة الاتصال/);
      await t(page, 'fund-row-5').locator('[data-testid="fund-balance"]').filter({ hasText: shown(milli(before['5']) + 20_000) }).waitFor();
      await t(page, 'fund-row-4').locator('[data-testid="fund-balance"]').filter({ hasText: shown(milli(before['4']) + 36_500 - 20_000) }).waitFor();
      assert.deepEqual((await outbox(page)).map((j) => j.type), ['fund_transfer']);
      await s.screenshot(page, 'transfer queued offline');

      await t(page, 'fund-row-5').locator('[data-testid="fund-statement"]').click();
      await t(page, 'statement-balance').filter({ hasText: shown(milli(before['5']) + 20_000) }).waitFor();
      assert.equal(await t(page, 'offline-gate').count(), 0, 'the statement is built on the device');
      await s.screenshot(page, 'statement offline from the device');
      await t(page, 'statement-reconcile').click();
      await t(page, 'offline-gate').waitFor();
      await s.shop.setOffline(false);
    },
  },
  {
    name: 'funds: automatic feeds settled each its own way: reversed (the wallet goes negative), paid by a partner, confirmed as cash that was there',
    timeoutMs: 90_000,
    async run(s) {
      const page = await open(s, '/funds?tab=auto-feeds');
      const call = await api(s);
      // The wallet holds 300.00: each payment past that is fed automatically (50, then 20 and 30 in full).
      for (const amount of [350, 20, 30]) assert.equal((await call('POST', 'expenses/', { category: 1, fund: 6, amount, description: 'صيانة', auto_feed: true })).status, 201);
      await page.reload();
      const row = (amount) => t(page, 'feeds-table').locator('tbody tr', { hasText: amount });
      const dialog = t(page, 'settle-dialog').last();
      const inDialog = (id) => dialog.locator(`[data-testid="${id}"]`);
      for (const [amount, way, fill] of [
        ['50.00', 'reverse', null],
        ['20.00', 'partner', async () => inDialog('settle-partner-select').selectOption('1')],
        ['30.00', 'confirm', async () => inDialog('settle-note').fill('كان في الدرج ولم يُسجَّل')],
      ]) {
        await row(amount).locator('[data-testid="feed-settle"]').click();
        await inDialog(`settle-${way}`).click();
        if (fill) await fill();
        if (way === 'reverse') await inDialog('settle-after').filter({ hasText: '-50.00' }).waitFor();
        await inDialog('settle-save').click();
        await notice(page, 'تمت التسوية');
        await row(amount).waitFor({ state: 'detached' });
        await t(page, 'settle-dialog').waitFor({ state: 'detached' });
      }
      await t(page, 'feeds-table').locator('tbody', { hasText: 'لا توجد تغذيات.' }).waitFor();
      assert.equal((await balances(s)).funds['6'], '-50.00', 'only the reversed feed leaves the wallet short');
      assert.equal((await call('GET', 'funds/deposits/auto-feed-summary/')).json.pending_count, 0);
    },
  },
];
