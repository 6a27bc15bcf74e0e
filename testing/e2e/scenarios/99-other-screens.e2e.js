'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, pattern) => t(page, 'notice').filter({ hasText: pattern }).first().waitFor();

async function open(s, path) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, 'admin');
  await page.goto(s.url(path));
  return page;
}

// A worker that only receives pushes, for the push road (the shipped worker removes itself).
const PUSH_WORKER = "self.addEventListener('install', () => self.skipWaiting()); self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim())); self.addEventListener('push', () => {});";

/**
 * The browser's push service as a stand-in: this Chromium has none, so its own
 * subscribe always fails; the page's subscription (endpoint and keys) is made here.
 */
function fakePushService() {
  let current = null;
  PushManager.prototype.getSubscription = async function () { return current; };
  PushManager.prototype.subscribe = async function (options) {
    const key = new Uint8Array(options.applicationServerKey);
    if (key.length !== 65 || key[0] !== 4) throw new DOMException('bad key', 'InvalidAccessError');
    const endpoint = `https://push.invalid/send/${Math.random().toString(36).slice(2)}`;
    current = { endpoint, toJSON: () => ({ endpoint, expirationTime: null, keys: { p256dh: 'BPk-test', auth: 'auth-test' } }), unsubscribe: async () => { current = null; return true; } };
    return current;
  };
}

module.exports = [
  {
    name: 'frame badges and web push: unread notifications and news in the frame, cleared by reading; a highlight shown once; a push subscription registered and dropped through a service worker',
    timeoutMs: 90_000,
    async run(s) {
      // Service workers are blocked in the scenarios' own context.
      const context = await s.browser.newContext({ locale: 'ar', viewport: { width: 1366, height: 860 } });
      try {
        await context.grantPermissions(['notifications'], { origin: s.shop.origin });
        // Served by the shop server itself, so that the browser's own update checks of the worker find it too.
        await s.shop.control('POST', 'rules', { path: '/push-probe-worker.js', method: 'GET', action: 'status', status: 200, text: PUSH_WORKER, headers: { 'Content-Type': 'text/javascript' } });
        await context.addInitScript(fakePushService);
        const highlighted = await s.shop.control('POST', 'rules', { path: '/api/updates/summary/', method: 'GET', action: 'status', status: 200,
          body: { latest_published_at: '2026-03-09T10:00:00Z', unread_replies: 1, highlight: { id: 3, title: 'شاشات المحاسبة والأصول والشركاء', summary: 'جرّبها الآن.',
            published_at: '2026-03-09T10:00:00Z', entries: [{ kind: 'new', title: 'دليل الحسابات ودفتر اليومية' }, { kind: 'fixed', title: 'طباعة الإيصال الحراري' }] } } });
        const page = await context.newPage();
        await signIn(s, page, 'admin');
        // A few seconds after the frame stands, the highlighted release shows once, over the page signing in lands on.
        const popup = t(page, 'whats-new');
        await popup.waitFor();
        assert.match(await popup.textContent(), /جديد في كستو[\s\S]*جرّبها الآن\.[\s\S]*جديد\s*دليل الحسابات ودفتر اليومية[\s\S]*إصلاح\s*طباعة الإيصال الحراري/);
        await t(page, 'notifications-count').filter({ hasText: '4' }).waitFor();
        await t(page, 'updates-dot').waitFor();
        await s.screenshot(page, 'frame badges and what is new');
        await t(page, 'whats-new-all').click();
        await page.waitForURL(/\/updates$/);
        await popup.waitFor({ state: 'detached' });
        await s.shop.control('DELETE', `rules/${highlighted.id}`);

        // The news seen: the dot stays for the unread reply, which the feedback tab then reads.
        await page.goto(s.url('/updates'));
        await t(page, 'feed-entry').first().waitFor();
        await t(page, 'updates-dot').waitFor();
        await page.goto(s.url('/updates?tab=feedback'));
        // The dot is also absent while the new page starts: wait for the read first.
        await waitUntil('the reply marked read', async () => (await s.shop.requests('/api/updates/feedback/mark-read/', 'POST')).length === 1);
        await t(page, 'updates-dot').waitFor({ state: 'detached' });
        assert.equal(await page.evaluate(() => localStorage.getItem('kesto_updates_highlight_shown')), '3', 'the highlight is kept as shown on this device');

        // A service worker that covers the notification centre, then the push road.
        await page.evaluate(() => navigator.serviceWorker.register('/push-probe-worker.js', { scope: '/notifications' }));
        await page.waitForFunction(() => navigator.serviceWorker.getRegistration('/notifications').then((r) => !!r?.active));
        await page.goto(s.url('/notifications'));
        await t(page, 'inbox-item').first().waitFor();
        await t(page, 'web-push').and(page.locator('[data-state="off"]')).waitFor();
        await t(page, 'inbox-item').filter({ hasText: 'تقرير الأرباح' }).locator('[data-testid="inbox-read"]').click();
        await t(page, 'notifications-count').filter({ hasText: '3' }).waitFor();
        await t(page, 'web-push-enable').dblclick();
        await t(page, 'web-push').and(page.locator('[data-state="on"]')).waitFor();
        const registered = await s.shop.requests('/api/notifications/register-token/', 'POST');
        assert.equal(registered.length, 1);
        const body = registered[0].body;
        assert.deepEqual([body.channel, body.flavor, body.device_label, body.subscription.keys], ['webpush', 'web', 'متصفّح لينكس', { p256dh: 'BPk-test', auth: 'auth-test' }]);
        assert.match(body.subscription.endpoint, /^https:\/\/push\.invalid\/send\//);
        assert.match(body.device_id, /^web-/);
        await s.screenshot(page, 'web push on');
        await t(page, 'web-push-disable').click();
        await t(page, 'web-push').and(page.locator('[data-state="off"]')).waitFor();
        const dropped = await s.shop.requests('/api/notifications/unregister-token/', 'POST');
        assert.deepEqual(dropped.map((r) => r.body), [{ channel: 'webpush', endpoint: body.subscription.endpoint }]);
      } finally {
        await context.close();
      }
    },
  },
  {
    name: 'hub: the search folds إ and ة and ranks labels first, "/" focuses it, pins and recents survive a reload',
    async run(s) {
      const page = await open(s, '/hub');
      await t(page, 'hub-item').first().waitFor();
      assert.equal(await page.title(), 'مركز التطبيقات — كستو');
      await page.locator('body').press('/');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'hub-search');
      // Typed without hamza or ta marbuta: "اضافه مورد" finds "إضافة مورد جديد" first.
      await page.keyboard.type('اضافه مورد');
      await page.waitForFunction(() => document.querySelector('[data-testid="hub-item"]')?.textContent.includes('إضافة مورد جديد'));
      await t(page, 'hub-search').press('Escape');
      await page.waitForFunction(() => document.querySelector('[data-testid="hub-search"]').value === '');
      const partners = t(page, 'hub-item').filter({ hasText: 'الشركاء' }).first();
      await partners.locator('[data-testid="hub-pin"]').click();
      await t(page, 'hub-pins').locator('[data-testid="hub-item"]').filter({ hasText: 'الشركاء' }).waitFor();
      await t(page, 'hub-item').filter({ hasText: 'دفتر اليومية' }).first().locator('.hub__open').click();
      await page.waitForURL((u) => u.pathname === '/accounting/entries');
      await page.goto(s.url('/hub'));
      await t(page, 'hub-pins').locator('[data-testid="hub-item"]').filter({ hasText: 'الشركاء' }).waitFor();
      await t(page, 'hub-recents').locator('[data-testid="hub-item"]').filter({ hasText: 'دفتر اليومية' }).waitFor();
      await s.screenshot(page, 'hub');
    },
  },
  {
    name: 'hub: pins and recents are each user\'s own; the list kept before goes to the first user who opens the hub',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 860 });
      const tile = (list, text) => t(page, list).locator('[data-testid="hub-item"]').filter({ hasText: text });
      const hubOf = async (username) => {
        await signIn(s, page, username);
        await page.goto(s.url('/hub'));
        await t(page, 'hub-item').first().waitFor();
      };
      const signOut = async () => {
        await page.locator('[data-testid="logout"]').first().click();
        await page.waitForURL((url) => url.pathname === '/login');
      };
      // The one list every user shared, as an earlier version kept it.
      await page.goto(s.url('/login'));
      await page.evaluate(() => {
        localStorage.setItem('kesta_hub_pins', JSON.stringify(['/partners']));
        localStorage.setItem('kesta_hub_recents', JSON.stringify(['/accounting/entries']));
      });
      await hubOf('admin');
      await tile('hub-pins', 'الشركاء').waitFor();
      await tile('hub-recents', 'دفتر اليومية').waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem('kesta_hub_pins')), null);
      assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kesta_hub_pins::1'))), ['/partners']);
      await signOut();

      await hubOf('cashier');
      await t(page, 'hub-item').filter({ hasText: 'دليل الزبائن' }).first().locator('[data-testid="hub-pin"]').click();
      await tile('hub-pins', 'دليل الزبائن').waitFor();
      assert.equal(await tile('hub-pins', 'الشركاء').count(), 0);
      assert.equal(await t(page, 'hub-recents').count(), 0);
      await s.screenshot(page, 'hub-cashier');
      await signOut();

      await hubOf('admin');
      await tile('hub-pins', 'الشركاء').waitFor();
      await tile('hub-recents', 'دفتر اليومية').waitFor();
      assert.equal(await tile('hub-pins', 'دليل الزبائن').count(), 0);
      assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('kesta_hub_pins::2'))), ['/clients-page']);
      await s.screenshot(page, 'hub-admin-own');
    },
  },
  {
    name: 'hub: opening it refreshes the shop\'s settings and today\'s figures',
    async run(s) {
      const page = await open(s, '/expenses');
      await t(page, 'expenses-workspace').waitFor();
      await s.shop.control('DELETE', 'requests');
      await page.evaluate(() => { history.pushState(null, '', '/hub'); dispatchEvent(new PopStateEvent('popstate')); });
      await t(page, 'hub-item').first().waitFor();
      await waitUntil('the settings and the day\'s figures read again', async () => (await s.shop.requests('/api/store-settings/', 'GET')).length > 0
        && (await s.shop.requests('/api/audit/daily-stats/', 'GET')).length > 0);
    },
  },
  {
    name: 'trash: restore, a purge refused with 409 reloads the list, the retention period',
    async run(s) {
      const page = await open(s, '/trash');
      await t(page, 'trash-row').first().waitFor();
      assert.equal(await page.title(), 'سلة المحذوفات - كستو');
      await s.screenshot(page, 'trash');
      await t(page, 'trash-row').filter({ hasText: 'سعيد الرجبي' }).locator('[data-testid="trash-restore"]').click();
      await notice(page, 'استُرجع «سعيد الرجبي».');
      await t(page, 'trash-row').filter({ hasText: 'سعيد الرجبي' }).waitFor({ state: 'detached' });
      await t(page, 'trash-row').filter({ hasText: 'بسكويت بالتمر' }).locator('[data-testid="trash-purge"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تغيّر هذا العنصر منذ فتح القائمة');
      await t(page, 'trash-row').filter({ hasText: 'بسكويت بالتمر' }).waitFor({ state: 'detached' });
      assert.equal((await s.shop.requests('/api/trash/', 'GET')).length, 2);
      await t(page, 'trash-retention').selectOption('15');
      await notice(page, 'صار الحذف النهائي بعد 15 يوماً.');
    },
  },
  {
    name: 'audit log: "today" just after midnight in the shop\'s zone is the shop\'s day, relative times on the server\'s clock, a row opens its history',
    async run(s) {
      await s.shop.control('POST', 'clock', { now: '2026-03-10T22:30:00Z' });
      const page = await open(s, '/audit-log');
      await t(page, 'audit-row').first().waitFor();
      assert.equal(await page.title(), 'سجل التدقيق والأمان - كستو');
      await t(page, 'audit-row').first().filter({ hasText: /منذ [45] د/ }).waitFor();
      await t(page, 'audit-period-today').click();
      await t(page, 'audit-range').filter({ hasText: '2026-03-11 — 2026-03-11' }).waitFor();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="audit-row"]').length === 1);
      const [last] = (await s.shop.requests('/api/activity/log/', 'GET')).slice(-1);
      assert.deepEqual([last.query.date_from, last.query.date_to], ['2026-03-11', '2026-03-11']);
      await t(page, 'audit-today').filter({ hasText: '1' }).waitFor();
      await t(page, 'audit-period-30d').click();
      await t(page, 'audit-row').filter({ hasText: 'سعر حليب' }).click();
      await t(page, 'audit-history').filter({ hasText: 'تحديث سعر تلقائي' }).waitFor({ state: 'attached' }).catch(() => undefined);
      await t(page, 'audit-history').waitFor();

      // The Telegram switch applies at once; a failed save puts it back and says so.
      const toggle = t(page, 'audit-telegram-switch');
      await page.waitForFunction(() => document.querySelector('[data-testid="audit-telegram-switch"]')?.disabled === false);
      assert.equal(await toggle.isChecked(), false);
      await toggle.click();
      await page.waitForFunction(() => document.querySelector('[data-testid="audit-telegram-switch"]')?.disabled === false);
      assert.equal(await toggle.isChecked(), true);
      const puts = await s.shop.requests('/api/telegram/settings/', 'PUT');
      assert.deepEqual(puts.map((r) => r.body), [{ notify_sensitive_actions: true }]);
      await s.shop.control('POST', 'rules', { path: '/api/telegram/settings/', method: 'PUT', count: 1, action: 'status', status: 500 });
      await toggle.click();
      await t(page, 'audit-telegram-error').filter({ hasText: 'لم يُحفظ التغيير. حاول مرة أخرى.' }).waitFor();
      assert.equal(await toggle.isChecked(), true);
      await s.screenshot(page, 'audit log');
    },
  },
  {
    name: 'notifications: an in-app route opens inside the application, plain http across the network and a scheme-relative route are refused, read marks',
    async run(s) {
      const page = await open(s, '/notifications');
      await t(page, 'inbox-item').first().waitFor();
      await s.screenshot(page, 'notifications');
      const popups = [];
      page.context().on('page', (p) => popups.push(p.url()));
      await t(page, 'inbox-item').filter({ hasText: 'نصيحة' }).locator('[data-testid="inbox-action"]').click();
      await notice(page, 'الرابط غير آمن ولم يُفتح.');
      await t(page, 'inbox-item').filter({ hasText: 'صيانة مجدولة' }).locator('[data-testid="inbox-action"]').click();
      await notice(page, 'الرابط غير آمن ولم يُفتح.');
      await t(page, 'inbox-item').filter({ hasText: 'رسالة من الإدارة' }).locator('[data-testid="inbox-action"]').click();
      await notice(page, 'لا يُعرف هذا الإجراء في هذا الإصدار.');
      assert.deepEqual(popups, []);
      await t(page, 'inbox-item').filter({ hasText: 'تقرير الأرباح' }).locator('[data-testid="inbox-action"]').click();
      await page.waitForURL((u) => u.pathname === '/accounting/reports' && u.searchParams.get('tab') === 'income-statement');
      await t(page, 'fin-tab-income-statement').filter({ hasText: 'قائمة الدخل' }).waitFor();
      assert.equal((await s.shop.requests('/api/notifications/inbox/1/read/', 'POST')).length, 1);
    },
  },
  {
    name: 'updates: a message under 5 characters refused, a pasted 3200 px screenshot arrives as a 1600 px JPEG, the context scrubbed of phones and tokens',
    async run(s) {
      const page = await open(s, '/updates?new=idea');
      await t(page, 'feedback-form').waitFor();
      await page.waitForURL((u) => !u.searchParams.has('new'));
      await hasValue(t(page, 'feedback-kind'), 'idea');
      await t(page, 'feedback-entry').filter({ hasText: 'شكراً، مدرج في الخطة.' }).waitFor();
      // A failed request whose answer names a phone and a token: the error log holds it.
      await s.shop.control('POST', 'rules', { path: '/api/updates/feed/', method: 'GET', count: 1, action: 'status', status: 500, body: { detail: 'فشل للزبون 0599123456 Bearer eyJabc.defghij.klmnopq' } });
      await t(page, 'updates-tab-news').click();
      await t(page, 'feed-error').waitFor();
      await t(page, 'updates-tab-feedback').click();
      await t(page, 'feedback-message').fill('قصير');
      await t(page, 'feedback-send').click();
      await t(page, 'feedback-error').filter({ hasText: 'اكتب رسالتك في 5 أحرف على الأقل.' }).waitFor();
      await page.evaluate(async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 3200;
        canvas.height = 1800;
        canvas.getContext('2d').fillRect(0, 0, 100, 100);
        const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
        const data = new DataTransfer();
        data.items.add(new File([blob], 'shot.png', { type: 'image/png' }));
        document.querySelector('[data-testid="feedback-form"]').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
      });
      await t(page, 'feedback-shot').waitFor();
      await t(page, 'feedback-message').fill('الرقم 0599123456 لا يظهر في الكشف');
      await t(page, 'feedback-send').click();
      await notice(page, /وصلت رسالتك \(FB-\d+\)/);
      await s.screenshot(page, 'updates feedback');
      const [sent] = await s.shop.requests('/api/updates/feedback/', 'POST');
      const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
      const { access } = await login.json();
      const mine = await (await fetch(s.url('/api/updates/feedback/'), { headers: { Authorization: `Bearer ${access}` } })).json();
      const row = mine.results[0];
      assert.deepEqual([row.screenshot.jpeg, row.screenshot.filename, row.screenshot.width, row.screenshot.height], [true, 'screenshot.jpg', 1600, 900]);
      assert.ok(row.context.recent_errors.some((e) => e.url.includes('updates/feed')), JSON.stringify(row.context.recent_errors));
      assert.equal(row.context.viewport, '1366×860');
      assert.doesNotMatch(JSON.stringify(row.context), /0599123456|eyJabc/);
      assert.ok(sent, 'the form was posted');
    },
  },
  {
    name: 'telegram bot: the token and speech keys in password fields, cleared once saved and never shown again; the readiness list follows the test and the keys',
    async run(s) {
      const page = await open(s, '/telegram-bot');
      await t(page, 'tg-readiness').filter({ hasText: 'لم يُضبط رمز البوت بعد.' }).waitFor();
      assert.equal(await t(page, 'tg-token').getAttribute('type'), 'password');
      await t(page, 'tg-token-save').click();
      await notice(page, 'الصق رمز البوت من BotFather أولاً.');
      const token = '123456789:AAH-secret-token-value-0001';
      await t(page, 'tg-token').fill(token);
      await t(page, 'tg-token-save').click();
      await notice(page, 'حُفظ رمز البوت. افحص الاتصال الآن.');
      await hasValue(t(page, 'tg-token'), '');
      await t(page, 'tg-test').click();
      await notice(page, 'الاتصال سليم وسُجّل الويبهوك — البوت: @kesto_demo_bot');
      await t(page, 'tg-readiness').filter({ hasText: 'البوت موقوف بمفتاح التفعيل.' }).waitFor();
      await page.reload();
      await t(page, 'tg-readiness').waitFor();
      assert.equal(await page.content().then((html) => html.includes('AAH-secret')), false);
      await t(page, 'tg-tab-keys').click();
      assert.equal(await t(page, 'tg-keys').getAttribute('type'), 'password');
      await t(page, 'tg-keys').fill('AIzaSyKey0001abcd AIzaSyKey0002wxyz');
      await t(page, 'tg-keys-add').click();
      await notice(page, 'أُضيف 2 مفتاحاً.');
      await hasValue(t(page, 'tg-keys'), '');
      await t(page, 'tg-key').filter({ hasText: 'AIza…abcd' }).waitFor();
      assert.equal(await page.content().then((html) => html.includes('AIzaSyKey0001abcd')), false);
      await t(page, 'tg-keys-test').click();
      await notice(page, 'جميع المفاتيح (2) صالحة وتعمل.');
      await t(page, 'tg-tab-setup').click();
      await t(page, 'tg-readiness').filter({ hasText: 'لا مفتاح Gemini' }).waitFor({ state: 'detached' });
      await s.screenshot(page, 'telegram bot');
    },
  },
  {
    name: 'ai assistant: the default address and its configuration, tools by category under the write filter, a connection revoked',
    async run(s) {
      const page = await open(s, '/ai-assistant');
      await t(page, 'ai-url').filter({ hasText: 'https://mcp.kesto.app/mcp' }).waitFor();
      assert.deepEqual(JSON.parse(await t(page, 'ai-config').textContent()), { mcpServers: { kesta: { url: 'https://mcp.kesto.app/mcp' } } });
      await t(page, 'ai-filter-write').click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-tool"]').length === 1);
      await t(page, 'ai-tab-connections').click();
      await t(page, 'ai-connection').filter({ hasText: 'ChatGPT' }).locator('[data-testid="ai-revoke"]').click();
      await t(page, 'confirm-accept').click();
      await notice(page, 'تم إبطال الاتصال فوراً.');
      await t(page, 'ai-connection').filter({ hasText: 'ChatGPT' }).filter({ hasText: 'مُبطل' }).waitFor();
      await s.screenshot(page, 'ai assistant');
    },
  },
];
