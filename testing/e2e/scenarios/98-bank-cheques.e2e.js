'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { outbox } = require('../harness/outbox');
const { pinClocks } = require('../harness/clock');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();
const docs = (s, collection) => s.shop.control('GET', `documents?collection=${collection}`);

async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) })
    .then(async (r) => ({ status: r.status, json: await r.json().catch(() => null) }));
}

/** Signs `user` in on `path`, on a new page or on `given` (one whose clock is pinned). */
async function open(s, path, user = 'admin', given = null) {
  const page = given ?? (await s.newPage());
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, user);
  await page.goto(s.url(path));
  return page;
}

const dayBefore = (iso, n) => new Date(Date.parse(`${iso}T12:00:00Z`) - n * 86_400_000).toISOString().slice(0, 10);

module.exports = [
  {
    name: 'bank: a bank return confirmed, a notification linked to a client receipt, a device made and its connection test ended by a notice',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/bank-transfers');
      await t(page, 'bank-returns-pending').filter({ hasText: '1' }).waitFor();
      assert.equal(await page.title(), 'حوالات الإرجاع البنكية — كستو');
      await t(page, 'bank-return-state-1').filter({ hasText: 'بانتظار التحويل' }).waitFor();
      const returnFund = t(page, 'bank-return-1').locator('img[data-bank]');
      await waitUntil('the fund\'s logo drawn', () => returnFund.evaluate((img) => img.complete && img.naturalWidth > 0).catch(() => false));
      await s.screenshot(page, 'bank returns');
      // The invoice's date opens its timeline.
      await t(page, 'bank-return-timeline-1').click();
      await t(page, 'timeline-event-approved').filter({ hasText: 'INV-0501' }).waitFor();
      await s.screenshot(page, 'bank return invoice timeline');
      await page.keyboard.press('Escape');
      await t(page, 'timeline-event-approved').waitFor({ state: 'detached' });
      await t(page, 'bank-return-confirm-1').click();
      await t(page, 'bank-return-reference').fill('TR-55');
      await t(page, 'bank-return-confirm-save').click();
      await notice(page, 'تم تأكيد تحويل باقي الفاتورة INV-0501 بنجاح');
      await t(page, 'bank-return-state-1').filter({ hasText: 'تم التحويل — مرجع: TR-55' }).waitFor();
      await t(page, 'bank-returns-period').selectOption('today');
      await t(page, 'bank-return-2').waitFor({ state: 'detached' });

      await page.goto(s.url('/bank-alerts'));
      await t(page, 'alert-1').waitFor();
      await t(page, 'alert-link-1').click();
      await t(page, 'link-client').click();
      await t(page, 'link-client-search').fill('أحمد');
      await t(page, 'link-client-1').click();
      await t(page, 'link-amount').fill('');
      await t(page, 'link-save').click();
      await t(page, 'link-error').filter({ hasText: 'أدخل المبلغ.' }).waitFor();
      await t(page, 'link-amount').fill('٢٥٠');
      await s.screenshot(page, 'link a notification');
      await t(page, 'link-save').click();
      await notice(page, 'رُبط الإشعار وسُجّل القيد.');
      await t(page, 'alert-1').filter({ hasText: 'مربوط · معاينة السند' }).waitFor();
      const [link] = await s.shop.requests('/api/banking/notifications/1/link/', 'POST');
      assert.deepEqual(link.body, { target: 'client_payment', fund: '3', amount: '250.00', client: '1' });

      await t(page, 'tab-setup').click();
      await t(page, 'setup-create').click();
      await t(page, 'setup-error').filter({ hasText: 'سمِّ الجهاز أولاً' }).waitFor();
      await t(page, 'setup-label').fill('هاتف المالك');
      await t(page, 'setup-create').click();
      const ingest = (await t(page, 'setup-ingest').textContent()).trim();
      await t(page, 'setup-qr').waitFor();
      await t(page, 'setup-test').click();
      await t(page, 'setup-test-running').waitFor();
      const sent = await fetch(ingest, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ title: 'بنك فلسطين', text: 'إيداع وارد 75.00 شيكل', package_name: 'ps.bop' }) });
      assert.equal(sent.status, 201);
      await t(page, 'setup-test-result').filter({ hasText: 'وصل إشعار جديد بنجاح — الجسر يعمل كما يجب!' }).waitFor({ timeout: 10_000 });
      await t(page, 'setup-test-note').filter({ hasText: 'إيداع وارد 75.00' }).waitFor();
      await s.screenshot(page, 'bank alert setup after the test');
    },
  },
  {
    name: 'payment requests approved into a cash and a bank fund; a wallet channel needs its phone',
    timeoutMs: 90_000,
    async run(s) {
      const page = await open(s, '/payment-requests');
      await t(page, 'request-2').waitFor();
      await t(page, 'requests-pending-count').filter({ hasText: '2' }).waitFor();
      await t(page, 'request-2').filter({ hasText: 'عليه' }).waitFor();
      await t(page, 'request-1').filter({ hasText: 'حسابه خالص' }).waitFor();
      await t(page, 'request-open-1').click();
      await t(page, 'request-receipt').waitFor();
      await s.screenshot(page, 'payment requests');
      await t(page, 'request-approve-2').click();
      await t(page, 'approve-fund').selectOption('1');
      await t(page, 'approve-save').click();
      await notice(page, 'سُجّل سند القبض');
      await t(page, 'request-2').waitFor({ state: 'detached' });
      await t(page, 'request-approve-1').click();
      await t(page, 'approve-amount').fill('abc');
      await t(page, 'approve-save').click();
      await t(page, 'approve-error').filter({ hasText: 'أدخل المبلغ الذي وصل فعلاً.' }).waitFor();
      await t(page, 'approve-amount').fill('120');
      await t(page, 'approve-save').click();
      await t(page, 'requests-empty').waitFor();
      await t(page, 'requests-pending-count').filter({ hasText: '0' }).waitFor();
      const approvals = (await s.shop.requests(null, 'POST')).filter((r) => /payment-requests\/\d+\/approve\/$/.test(r.path)).map((r) => [r.path, r.body.fund, r.body.payment_method]);
      assert.deepEqual(approvals, [['/api/portal-staff/payment-requests/2/approve/', '1', 'cash'], ['/api/portal-staff/payment-requests/1/approve/', '3', 'bank']]);

      await t(page, 'tab-channels').click();
      await t(page, 'channel-new').click();
      await t(page, 'channel-provider_name').fill('جوال باي');
      await t(page, 'channel-save').click();
      await t(page, 'channel-error').filter({ hasText: 'المحفظة تحتاج رقم الجوال المرتبط بها.' }).waitFor();
      await t(page, 'channel-phone').fill('0599000111');
      await t(page, 'channel-save').click();
      await notice(page, 'حُفظت طريقة الدفع');
      await t(page, 'channels-list').filter({ hasText: 'جوال باي' }).waitFor();
      await s.screenshot(page, 'payment channels');
    },
  },
  {
    name: 'cheques: new with its checks, collected by a double click as one request, a refused endorsement shows the server status, bounced; offline a new cheque keeps its id on the server and one queued collect',
    timeoutMs: 120_000,
    async run(s) {
      const page = await open(s, '/accounting/cheques');
      await t(page, 'cheque-100231').locator('[data-testid="cheque-near-due"]').waitFor();
      await t(page, 'cheques-total-all').filter({ hasText: '3,130.50' }).waitFor();
      // Each bank shows its logo from the directory, the image itself loaded.
      for (const [number, bank] of [['100232', 'aib'], ['100198', 'quds'], ['100170', 'arabbank']]) {
        const logo = t(page, `cheque-${number}`).locator(`img[data-bank="${bank}"]`);
        await logo.waitFor();
        await waitUntil(`the ${bank} logo drawn`, () => logo.evaluate((img) => img.complete && img.naturalWidth > 0));
      }
      await s.screenshot(page, 'cheques');

      await t(page, 'cheque-new').click();
      await t(page, 'cheque-form').waitFor();
      const shop = await t(page, 'cheque-beneficiary').inputValue();
      assert.ok(shop, 'the shop is the beneficiary of an incoming cheque');
      await t(page, 'cheque-type-outgoing').click();
      await waitUntil('the shop moved to the drawer', async () => (await t(page, 'cheque-drawer').inputValue()) === shop && (await t(page, 'cheque-beneficiary').inputValue()) === '');
      await t(page, 'cheque-type-incoming').click();
      await waitUntil('the shop back as beneficiary', async () => (await t(page, 'cheque-beneficiary').inputValue()) === shop);
      await t(page, 'cheque-amount').fill('50');
      await t(page, 'cheque-save').click();
      await t(page, 'cheque-form-error').filter({ hasText: 'يرجى إدخال رقم الشيك' }).waitFor();
      await t(page, 'cheque-number').fill('9001');
      await t(page, 'cheque-amount').fill('خمسون');
      await t(page, 'cheque-save').click();
      await t(page, 'cheque-form-error').filter({ hasText: 'يرجى إدخال مبلغ صحيح للشيك' }).waitFor();
      await t(page, 'cheque-amount').fill('٥٠٫٥');
      await t(page, 'cheque-save').click();
      await notice(page, 'تم تسجيل الشيك رقم 9001 بنجاح');
      const [posted] = await s.shop.requests('/api/cheques/', 'POST');
      assert.equal(posted.body.amount, '50.50');
      assert.equal(posted.body.bank_name, 'بنك عام');

      await t(page, 'cheque-collect-100231').dblclick();
      await notice(page, 'تم تحصيل الشيك 100231 وإيداعه بنجاح');
      await t(page, 'cheque-status-100231').filter({ hasText: 'تم التحصيل' }).waitFor();
      assert.equal((await s.shop.requests('/api/cheques/chq-1001/clear/', 'POST')).length, 1, 'one request however often clicked');
      // Another device collects 100232 meanwhile: the endorsement is refused and the row shows the server's status, not the one asked.
      assert.equal((await (await api(s))('POST', 'cheques/chq-1002/clear/')).status, 200);
      await t(page, 'cheque-endorse-100232').click();
      await notice(page, 'لا يمكن تظهير شيك بهذه الحالة.');
      await t(page, 'cheque-status-100232').filter({ hasText: 'تم التحصيل' }).waitFor();
      await t(page, 'cheque-bounce-100232').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'هل تريد تسجيل ارتداد الشيك رقم 100232' }).waitFor();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم تسجيل ارتداد الشيك 100232');
      await t(page, 'cheque-status-100232').filter({ hasText: 'مرتد' }).waitFor();

      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'cheque-new').click();
      await t(page, 'cheque-number').fill('9002');
      await t(page, 'cheque-amount').fill('75');
      await t(page, 'cheque-save').click();
      await notice(page, 'تم حفظ الشيك رقم 9002 محلياً بانتظار المزامنة');
      await t(page, 'cheque-9002').locator('[data-testid="cheque-pending"]').waitFor();
      await t(page, 'cheque-collect-9002').dblclick();
      await notice(page, 'تم حفظ تحصيل الشيك 9002 محلياً بانتظار المزامنة');
      await t(page, 'cheque-status-9002').filter({ hasText: 'محصّل' }).waitFor();
      await s.screenshot(page, 'cheques offline');
      const jobs = await outbox(page);
      assert.deepEqual(jobs.map((j) => j.type).sort(), ['cheque', 'cheque_clear']);
      const made = jobs.find((j) => j.type === 'cheque');
      assert.equal(made.client_uuid, made.payload.id, 'the mutation id is the cheque id');

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      const onServer = (await docs(s, 'cheques')).find((c) => c.cheque_number === '9002');
      assert.equal(onServer.id, made.payload.id, 'the id made offline names it on the server');
      assert.equal(onServer.status, 'cleared');
    },
  },
  {
    name: 'cheques: one shared to a channel as its card, another deleted after its question',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const page = await open(s, '/accounting/cheques');
      await t(page, 'cheque-share-100232').click();
      const modal = t(page, 'chat-share');
      await modal.locator('[data-testid="share-card"]', { hasText: 'شيك 100232' }).waitFor();
      await modal.locator('[data-testid="share-recipient"][data-key="room:1"] input').check();
      await modal.locator('[data-testid="share-send"]').click();
      await notice(page, 'تمت المشاركة في المحادثات');
      const [shared] = (await s.shop.requests('/api/chat/rooms/*/messages/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual([shared.body.entity_type, shared.body.entity_id], ['cheque', 'chq-1002']);

      await t(page, 'cheque-delete-100231').click();
      await page.locator('[data-testid="confirm-dialog"]', { hasText: 'سيُحذف الشيك رقم 100231' }).waitFor();
      await page.waitForFunction(() => !document.querySelector('[data-testid="confirm-accept"]')?.disabled, null, { timeout: 15_000 });
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم حذف الشيك رقم 100231');
      await t(page, 'cheque-100231').waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/cheques/chq-1001/', 'DELETE')).length, 1);

      // Another device deletes an outgoing cheque; offline the list is what this device last had from the server, without either.
      assert.equal((await (await api(s))('DELETE', 'cheques/chq-2001/')).status, 204);
      await page.reload();
      await t(page, 'cheque-100232').waitFor();
      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await t(page, 'cheque-collect-100232').click();
      await notice(page, 'تم حفظ تحصيل الشيك 100232 محلياً بانتظار المزامنة');
      await t(page, 'cheques-local').waitFor();
      await t(page, 'cheque-100198').waitFor();
      assert.equal(await t(page, 'cheque-100231').count(), 0, 'deleted here');
      await t(page, 'cheques-outgoing').click();
      await t(page, 'cheque-500009').waitFor();
      assert.equal(await t(page, 'cheque-500011').count(), 0, 'deleted on another device');
      await s.screenshot(page, 'cheques offline from the device');
      await s.shop.setOffline(false);
    },
  },
  {
    name: 'cheques: a user without the right to process them sees no collect, endorse or bounce',
    timeoutMs: 60_000,
    async run(s) {
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'cheques.view'] });
      const page = await open(s, '/accounting/cheques', 'cashier');
      await t(page, 'cheque-100232').waitFor();
      for (const a of ['collect', 'endorse', 'bounce', 'edit']) assert.equal(await page.locator(`[data-testid^="cheque-${a}-"]`).count(), 0, a);
      assert.equal(await t(page, 'cheque-new').count(), 0);
    },
  },
  {
    name: 'bank reconciliation: the statement with a quoted description and (1,200.00), an unreadable line counted, matching at 3 days not 8, never at 11; the gate offline',
    timeoutMs: 90_000,
    async run(s) {
      // 22:15 UTC on 31 December (00:15 on 1 January in Hebron): the statement runs to the shop's today,
      // another day, month and year than UTC's, and its lines are dated back from it.
      const page = await s.newPage();
      await pinClocks(s, '2026-12-31T22:15:00Z', page);
      const call = await api(s);
      const today = '2027-01-01';
      const day = dayBefore(today, 1);
      const entry = (ago, amount, description) => call('POST', 'accounting/entries/', {
        entry_date: dayBefore(day, ago), description, reference_number: '', status: 'posted', client_uuid: `recon-${ago}`,
        lines: [{ account_id: 13, debit: amount, credit: '0', description }, { account_id: 42, debit: '0', credit: amount, description }],
      });
      for (const [ago, amount, text] of [[8, '300', 'إيداع قبل ثمانية أيام'], [3, '300', 'إيداع قبل ثلاثة أيام'], [11, '75', 'إيداع قبل أحد عشر يوماً']]) {
        assert.equal((await entry(ago, amount, text)).status, 201);
      }
      await open(s, '/accounting/bank-reconciliation', 'admin', page);
      await t(page, 'book-gl-0').waitFor();
      const csv = ['\uFEFFالتاريخ;البيان;المبلغ', `${day};"تحويل وارد, فرع رام الله";300.00`, `${day};دفعة;75`, `2026-01-05;"رسوم, وعمولة";(1,200.00)`, `${day};سطر تالف;abc`].join('\n');
      await t(page, 'recon-bank-file').setInputFiles({ name: 'statement.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
      await notice(page, 'استُورد 3 حركة من كشف البنك — 1 سطر تعذّرت قراءة مبلغه');
      await t(page, 'stmt-csv-4').filter({ hasText: '-1,200.00' }).waitFor();
      await t(page, 'recon-bank-auto').click();
      await notice(page, 'طوبقت 1 حركة');
      const matched = page.locator('[data-testid^="book-"]', { has: t(page, 'book-matched') });
      await matched.filter({ hasText: 'إيداع قبل ثلاثة أيام' }).waitFor();
      assert.equal(await matched.count(), 1, 'only the nearer 300; the 75 eleven days away stays open');
      const book = (await t(page, 'recon-bank-book').textContent()).trim();
      await t(page, 'recon-bank-balance').fill(book.replace(/[^\d.,-]/g, '').replace(/,/g, ''));
      await t(page, 'recon-bank-variance').filter({ hasText: 'فارق غير متطابق' }).waitFor();
      await s.screenshot(page, 'bank reconciliation');

      await s.shop.setOffline('api');
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await page.goto(s.url('/bank-transfers'));
      await t(page, 'offline-gate').waitFor();
      await s.shop.setOffline(false);
      // The page's own probe may find the server before the button is pressed.
      await waitUntil('the bank returns back', async () => {
        if (await t(page, 'bank-returns-table').count()) return true;
        await t(page, 'offline-gate-retry').click({ timeout: 2_000 }).catch(() => {});
        return false;
      });
    },
  },
];
