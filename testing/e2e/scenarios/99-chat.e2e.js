'use strict';

const assert = require('node:assert/strict');
const { newContext } = require('../harness/browser');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { managerTill } = require('../harness/till');
const { scan } = require('../harness/scanner');

// The internal chat in web mode: two users in two browser contexts talking
// through the fake server's chat socket, the outbox, and the approvals.

async function user(s, name, route) {
  const own = s.pages.length === 0;
  const context = own ? s.context : await newContext(s.browser, s.shop);
  if (!own) s.extraContexts = [...(s.extraContexts ?? []), context];
  const page = await context.newPage();
  if (!own) s.watch(page);
  await page.setViewportSize({ width: 1366, height: 860 });
  await signIn(s, page, name);
  await page.goto(s.url(route));
  return { page, context };
}

const closeExtra = async (s) => {
  for (const c of s.extraContexts ?? []) await c.close().catch(() => {});
};

const message = (page, text) => page.locator('[data-testid="chat-message"]').filter({ hasText: text });
const roomOpen = (page, title) => page.locator('[data-testid="chat-room-title"]', { hasText: title }).waitFor();
const socketCount = async (s) => (await s.shop.control('GET', 'chat/sockets')).count;

async function type(page, text) {
  const input = page.locator('[data-testid="chat-input"]');
  await input.fill(text);
  await input.press('Enter');
}

module.exports = [
  {
    name: 'chat: the cashier writes, the administrator on another screen sees the floating head, opens the room, sees typing and replies',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      try {
        const admin = await user(s, 'admin', '/dashboard');
        await admin.page.locator('[data-testid="chat-button"]').waitFor();
        const cashier = await user(s, 'cashier', '/chat?section=dms&room=3');
        await roomOpen(cashier.page, 'سامر الإداري');
        await message(cashier.page, 'راجعي درج الكاشير').waitFor();
        await waitUntil('both sockets', async () => (await socketCount(s)) === 2, { timeoutMs: 15_000 });
        await cashier.page.locator('[data-testid="chat-socket-status"]', { hasText: 'متصل لحظياً' }).waitFor();

        await type(cashier.page, 'تمت مراجعة الدرج، كل شيء مضبوط');
        await message(cashier.page, 'كل شيء مضبوط').and(cashier.page.locator(':not([data-local])')).waitFor();
        const head = admin.page.locator('[data-testid="chat-floating-head"]');
        await head.waitFor();
        await admin.page.locator('[data-testid="chat-floating-preview"]', { hasText: 'تمت مراجعة الدرج' }).waitFor();
        const badge = admin.page.locator('[data-testid="chat-badge"]');
        await badge.filter({ hasText: /^[1-9]/ }).waitFor();
        const unread = Number(await badge.textContent());
        await s.screenshot(admin.page, 'floating head on the dashboard');

        await head.click();
        const drawer = admin.page.locator('[data-testid="chat-drawer"]');
        await drawer.locator('[data-testid="chat-room-title"]', { hasText: 'ليلى الكاشير' }).waitFor();
        await message(drawer, 'كل شيء مضبوط').waitFor();
        await head.waitFor({ state: 'detached' });

        await cashier.page.locator('[data-testid="chat-input"]').pressSequentially('لحظة');
        await drawer.locator('[data-testid="chat-typing"]', { hasText: 'ليلى الكاشير يكتب الآن…' }).waitFor();
        await s.screenshot(admin.page, 'drawer with the typing notice');

        const hers = message(drawer, 'كل شيء مضبوط');
        await hers.hover();
        await hers.locator('[data-testid="chat-reply"]').click();
        await drawer.locator('[data-testid="chat-replying"]', { hasText: 'ليلى الكاشير' }).waitFor();
        await drawer.locator('[data-testid="chat-input"]').fill('شكراً ليلى');
        await drawer.locator('[data-testid="chat-input"]').press('Enter');
        await message(cashier.page, 'شكراً ليلى').locator('[data-testid="chat-quote"]', { hasText: 'كل شيء مضبوط' }).waitFor();
        // Read in the open drawer: the direct room no longer counts.
        await badge.filter({ hasText: new RegExp(`^${unread - 1}$`) }).waitFor();
        await s.screenshot(cashier.page, 'workspace of the cashier');
        assert.deepEqual(s.pageErrors, []);
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'chat: offline a message shows at once and goes once when back; a 400 fails with the reason and retry sends it; a 503 keeps it pending',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { page, context } = await user(s, 'cashier', '/chat?room=1');
      await roomOpen(page, 'عام');
      await message(page, 'جرد الرفوف').waitFor();

      await context.setOffline(true);
      await page.locator('[data-testid="connection-status"][data-status="offline"]').waitFor();
      await type(page, 'رسالة كُتبت بلا اتصال');
      await message(page, 'رسالة كُتبت بلا اتصال').locator('[data-testid="chat-pending"]').waitFor();
      await s.screenshot(page, 'offline message pending');
      await context.setOffline(false);
      await page.locator('[data-testid="chat-message"]:not([data-local])').filter({ hasText: 'رسالة كُتبت بلا اتصال' }).waitFor({ timeout: 20_000 });
      await page.locator('[data-testid="chat-pending"]').waitFor({ state: 'detached' });
      assert.equal(await message(page, 'رسالة كُتبت بلا اتصال').count(), 1, 'not shown twice');
      const stored = (await s.shop.requests('/api/chat/rooms/1/messages/', 'POST')).filter((r) => r.status === 201);
      assert.equal(stored.length, 1);

      await s.shop.rule({ path: '/api/chat/rooms/1/messages/', method: 'POST', status: 400, body: { detail: 'القناة للقراءة فقط الآن' }, count: 1 });
      await type(page, 'رسالة سترفض');
      const failed = message(page, 'رسالة سترفض').locator('[data-testid="chat-failed"]');
      await failed.filter({ hasText: 'القناة للقراءة فقط الآن' }).waitFor();
      await s.screenshot(page, 'failed message with the reason');
      await failed.locator('[data-testid="chat-retry"]').click();
      await page.locator('[data-testid="chat-message"]:not([data-local])').filter({ hasText: 'رسالة سترفض' }).waitFor();

      await s.shop.rule({ path: '/api/chat/rooms/1/messages/', method: 'POST', status: 503, body: { detail: 'صيانة' }, count: 1 });
      await type(page, 'رسالة تنتظر');
      await waitUntil('the 503', async () => (await s.shop.requests('/api/chat/rooms/1/messages/', 'POST')).some((r) => r.status === 503));
      await message(page, 'رسالة تنتظر').locator('[data-testid="chat-pending"]').waitFor();
      const items = await page.evaluate(() => JSON.parse(localStorage.getItem('kesto_chat_outbox') ?? '[]'));
      assert.equal(items.length, 1);
      assert.equal(items[0].status, 'pending');
      assert.equal(items[0].user_id, '2');
    },
  },
  {
    name: 'chat: a socket closed with 4403 stays closed; one cut (1006) reconnects after the back-off on the page\'s clock',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { page } = await user(s, 'admin', '/chat');
      // The back-off runs on the page's clock alone, at whatever instant it stands.
      await page.clock.install();
      await page.goto(s.url('/chat?room=1'));
      await roomOpen(page, 'عام');
      await waitUntil('the socket', async () => (await socketCount(s)) === 1, { timeoutMs: 15_000 });
      const tickets = async () => (await s.shop.requests('/api/chat/ws-ticket/', 'POST')).length;

      await s.shop.control('POST', 'chat/close', { code: 1006 });
      await page.locator('[data-testid="chat-socket-status"]', { hasText: 'تحديث دوري' }).waitFor();
      const before = await tickets();
      await page.clock.runFor(1_000);
      assert.equal(await tickets(), before, 'not before 1.5 s');
      await page.clock.runFor(800);
      await waitUntil('a reconnection', async () => (await socketCount(s)) === 1);
      await page.locator('[data-testid="chat-socket-status"]', { hasText: 'متصل لحظياً' }).waitFor();

      await s.shop.control('POST', 'chat/close', { code: 4403 });
      await page.locator('[data-testid="chat-socket-status"]', { hasText: 'تحديث دوري' }).waitFor();
      const after = await tickets();
      await page.clock.runFor(60_000);
      assert.equal(await socketCount(s), 0);
      assert.equal(await tickets(), after, 'no new ticket after 4403');
    },
  },
  {
    name: 'chat: the cashier requests an approval, the administrator approves it, the cashier has no decision buttons',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      try {
        const cashier = await user(s, 'cashier', '/chat?room=1');
        await roomOpen(cashier.page, 'عام');
        await cashier.page.locator('[data-testid="chat-approval-open"]').click();
        await cashier.page.locator('[data-testid="chat-approval-kind"]').selectOption('sale_cancel');
        await cashier.page.locator('[data-testid="chat-approval-amount"]').fill('42.50');
        await cashier.page.locator('[data-testid="chat-approval-reason"]').fill('الزبون أعاد البضاعة كاملة');
        await cashier.page.locator('[data-testid="chat-approval-send"]').click();
        await cashier.page.locator('[data-testid="notice"]', { hasText: 'أُرسل طلب الموافقة إلى المحادثة.' }).first().waitFor();
        const mine = cashier.page.locator('[data-testid="chat-approval"]').filter({ hasText: 'الزبون أعاد البضاعة' });
        await mine.waitFor();
        assert.equal(await mine.locator('[data-testid="chat-approve"]').count(), 0, 'the requester cannot decide');

        const admin = await user(s, 'admin', '/chat?room=1');
        const card = admin.page.locator('[data-testid="chat-approval"]').filter({ hasText: 'الزبون أعاد البضاعة' });
        await card.filter({ hasText: 'إلغاء فاتورة بيع' }).waitFor();
        await s.screenshot(admin.page, 'approval card');
        await card.locator('[data-testid="chat-approve"]').click();
        await card.locator('[data-testid="chat-approval-status"]', { hasText: 'معتمد' }).waitFor();
        await mine.locator('[data-testid="chat-approval-status"]', { hasText: 'معتمد' }).waitFor();
        assert.equal(await mine.locator('[data-testid="chat-approve"]').count(), 0);
        const sent = (await s.shop.requests('/api/chat/approvals/', 'POST'))[0];
        assert.match(JSON.stringify(sent.body), /"amount":"42.50"/);
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'chat: a shift is shared from the shifts screen to a channel and a colleague, and shows as its card',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { page } = await user(s, 'admin', '/shifts');
      const row = page.locator('tr').filter({ hasText: '101' }).filter({ has: page.locator('[data-testid="row-share"]') }).first();
      await row.locator('[data-testid="row-share"]').click();
      const modal = page.locator('[data-testid="chat-share"]');
      await modal.locator('[data-testid="share-card"]', { hasText: 'وردية #101' }).waitFor();
      await modal.locator('[data-testid="share-recipient"][data-key="room:1"]').waitFor();
      await modal.locator('[data-testid="share-search"]').fill('ليلى');
      await modal.locator('[data-testid="share-recipient"][data-key="room:1"]').waitFor({ state: 'detached' });
      await modal.locator('[data-testid="share-recipient"][data-key="user:2"] input').check();
      await modal.locator('[data-testid="share-search"]').fill('');
      await modal.locator('[data-testid="share-recipient"][data-key="room:1"] input').check();
      await modal.locator('[data-testid="share-note"]').fill('راجعوا فرق هذه الوردية');
      await s.screenshot(page, 'share window');
      await modal.locator('[data-testid="share-send"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تمت المشاركة في المحادثات' }).first().waitFor();
      const sent = (await s.shop.requests('/api/chat/rooms/*/messages/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual(sent.map((r) => r.path).sort(), ['/api/chat/rooms/1/messages/', '/api/chat/rooms/3/messages/']);
      for (const r of sent) assert.equal(r.body.entity_type, 'shift');

      await page.goto(s.url('/chat?room=1'));
      const card = page.locator('[data-testid="chat-entity-card"]', { hasText: 'وردية #101' });
      await card.waitFor();
      await message(page, 'راجعوا فرق هذه الوردية').waitFor();
      await card.locator('[data-testid="chat-card-open"]').click();
      await page.waitForURL((url) => url.pathname === '/shifts');
    },
  },
  {
    name: 'chat: a 3000 x 2000 image goes as 1600 x 1067, a renamed non-PDF is refused, a voice note is recorded from the fake microphone',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { page, context } = await user(s, 'admin', '/chat?room=2');
      await context.grantPermissions(['microphone'], { origin: s.shop.origin });
      await roomOpen(page, 'المستودع');
      const png = await page.evaluate(() => {
        const c = document.createElement('canvas');
        c.width = 3000;
        c.height = 2000;
        const g = c.getContext('2d');
        const grad = g.createLinearGradient(0, 0, 3000, 2000);
        grad.addColorStop(0, '#0a7');
        grad.addColorStop(1, '#fc3');
        g.fillStyle = grad;
        g.fillRect(0, 0, 3000, 2000);
        return c.toDataURL('image/png').split(',')[1];
      });
      await page.locator('[data-testid="chat-image-input"]').setInputFiles({ name: 'رف الأرز.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
      const img = page.locator('[data-testid="chat-image"]').last();
      await img.waitFor();
      assert.deepEqual([await img.getAttribute('data-width'), await img.getAttribute('data-height')], ['1600', '1067']);
      const [upload] = (await s.shop.requests('/api/chat/rooms/2/messages/', 'POST')).filter((r) => r.status === 201);
      assert.ok(upload, 'the image was sent');

      await page.locator('[data-testid="chat-pdf-input"]').setInputFiles({ name: 'فاتورة.pdf', mimeType: 'application/pdf', buffer: Buffer.from('PK\u0003\u0004 not a pdf at all') });
      await page.locator('[data-testid="notice"]', { hasText: 'الملف ليس مستند PDF صالحاً.' }).first().waitFor();
      await page.locator('[data-testid="chat-pdf-input"]').setInputFiles({ name: 'empty.pdf', mimeType: 'application/pdf', buffer: Buffer.alloc(0) });
      await page.locator('[data-testid="notice"]', { hasText: 'ملف PDF فارغ.' }).first().waitFor();
      assert.equal((await s.shop.requests('/api/chat/rooms/2/messages/', 'POST')).length, 1, 'nothing sent for refused files');

      await page.locator('[data-testid="chat-voice-record"]').click();
      await page.locator('[data-testid="chat-voice-record"]', { hasText: 'إيقاف التسجيل' }).waitFor();
      await page.waitForTimeout(1_300);
      await page.locator('[data-testid="chat-voice-record"]').click();
      await page.locator('[data-testid="chat-message"][data-kind="voice"]').waitFor();
      const voice = (await s.shop.requests('/api/chat/rooms/2/messages/', 'POST')).at(-1);
      assert.equal(voice.status, 201);
      await s.screenshot(page, 'image and voice note');
    },
  },
  {
    name: 'support chat: a new thread carries a scrubbed context snapshot; the desk\'s answer arrives on the open thread',
    timeoutMs: 60_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      await s.shop.rule({ path: '/api/chat/support/status/', method: 'GET', status: 500, body: { detail: 'upstream said Bearer abcdefghijklmnop token' }, count: 1 });
      const { page } = await user(s, 'admin', '/support-chat');
      await page.locator('[data-testid="support-thread"]').first().waitFor();
      await page.locator('[data-testid="support-new"]').click();
      await page.locator('[data-testid="support-subject"]').fill('الطابعة لا تستجيب');
      await page.locator('[data-testid="support-body"]').fill('توقفت الطابعة بعد آخر تحديث');
      await page.locator('[data-testid="support-create"]').click();
      await page.locator('[data-testid="support-message"]', { hasText: 'توقفت الطابعة' }).waitFor();
      const [created] = await s.shop.requests('/api/chat/support/threads/', 'POST');
      const snap = created.body.context_snapshot;
      assert.equal(snap.platform, 'web');
      assert.equal(snap.source_screen, '/support-chat');
      assert.ok(snap.recent_errors.some((e) => e.status === 500), 'the failed request is listed');
      assert.doesNotMatch(JSON.stringify(snap), /abcdefghijklmnop/, 'the credential is scrubbed');

      await waitUntil('the socket', async () => (await socketCount(s)) === 1, { timeoutMs: 15_000 });
      const threads = (await s.shop.requests('/api/chat/support/threads/*/messages/', 'GET')).map((r) => r.path);
      const id = threads.at(-1).split('/')[5];
      await s.shop.control('POST', 'chat/support-reply', { thread: id, body: 'وصلتنا رسالتك، نراجع الآن' });
      await page.locator('[data-testid="support-message"]', { hasText: 'وصلتنا رسالتك' }).first().waitFor();
      await s.screenshot(page, 'support thread');
    },
  },
  {
    name: 'chat: the cashier closes her shift with the hand-over card; the administrator confirms its receipt in the channel',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      await s.shop.patchSettings({ chat_auto_shift_handover: true });
      try {
        const cashier = await user(s, 'cashier', '/shifts');
        await cashier.page.locator('[data-testid="shift-close-mine"]').click();
        const box = cashier.page.locator('[data-testid="close-handover"]');
        await box.waitFor();
        assert.equal(await box.isChecked(), true, 'on by the shop\'s setting');
        await cashier.page.locator('[data-testid="count-ILS"]').fill('250');
        await cashier.page.locator('[data-testid="close-submit"]').click();
        // Her held invoices stay open.
        await cashier.page.locator('[data-testid="confirm-dialog"]', { hasText: 'فواتير معلّقة في يدك' }).waitFor();
        await cashier.page.locator('[data-testid="confirm-accept"]').click();
        await cashier.page.locator('[data-testid="notice"]', { hasText: 'تم إغلاق الوردية رقم' }).first().waitFor();
        const closed = (await s.shop.requests('/api/shifts/*/close/', 'POST')).at(-1);
        assert.equal(closed.status, 200);
        assert.equal(closed.body.send_handover_to_chat, true);

        const admin = await user(s, 'admin', '/chat?room=1');
        const card = admin.page.locator('[data-testid="chat-handover"]').filter({ hasText: 'ليلى الكاشير' });
        await card.filter({ hasText: 'المعدود بالدرج' }).filter({ hasText: 'بانتظار تأكيد الاستلام' }).waitFor();
        await card.locator('[data-testid="chat-handover-ack"]').click();
        await card.filter({ hasText: 'تم الاستلام ✓' }).waitFor();
        await s.screenshot(admin.page, 'hand-over card received');
      } finally {
        await closeExtra(s);
      }
    },
  },
  {
    name: 'chat: a sale of the till\'s last sales goes to a channel as its card',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const page = await managerTill(s);
      await scan(page, '6251002');
      await page.locator('[data-testid="till-total"]').filter({ hasText: /^6\.00$/ }).waitFor();
      await page.locator('[data-testid="pay-cash"]').click();
      await page.locator('[data-testid="cash-confirm"]').click();
      await waitUntil('the sale sent', async () => (await s.shop.requests('/api/sales/', 'POST')).length === 1);
      await page.locator('[data-testid="till-tools"]').click();
      await page.locator('[data-testid="tool-last-sales"]').click();
      const row = page.locator('[data-testid="last-sale-row"]').filter({ hasText: /INV-\d{4}-\d{5}/ }).first();
      await row.locator('[data-testid="last-sale-chat"]').click();
      const modal = page.locator('[data-testid="chat-share"]');
      await modal.locator('[data-testid="share-card"]', { hasText: /فاتورة بيع INV-\d{4}-\d{5}/ }).waitFor();
      await modal.locator('[data-testid="share-recipient"][data-key="room:1"] input').check();
      await modal.locator('[data-testid="share-send"]').click();
      await page.locator('[data-testid="notice"]', { hasText: 'تمت المشاركة في المحادثات' }).first().waitFor();
      const sent = (await s.shop.requests('/api/chat/rooms/1/messages/', 'POST')).at(-1);
      assert.equal(sent.status, 201);
      assert.equal(sent.body.entity_type, 'sale');
      assert.match(sent.body.entity_id, /^\d+$/);
    },
  },
  {
    name: 'chat: the document picker attaches a cheque and a radar alert found by the server\'s search',
    timeoutMs: 60_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { page } = await user(s, 'admin', '/chat?room=1&section=channels');
      await roomOpen(page, 'عام');
      const input = page.locator('[data-testid="chat-input"]');
      for (const [kind, query, title, text] of [['cheque', '100231', 'شيك 100231', 'هل حُصّل هذا الشيك؟'], ['radar_alert', 'INV-2026-00031', 'سحب أضخم من عادة الزبون', 'راجعوا هذا التنبيه']]) {
        await input.fill('#');
        const picker = page.locator('[data-testid="chat-entity-picker"]');
        await picker.waitFor();
        await picker.locator('[data-testid="chat-entity-type"]').selectOption(kind);
        await picker.locator('[data-testid="chat-entity-search"]').fill(query);
        await picker.locator('[data-testid="chat-entity-result"]', { hasText: title }).click();
        await page.locator('[data-testid="chat-attached"]', { hasText: title }).waitFor();
        await type(page, text);
        await message(page, text).locator('[data-testid="chat-entity-card"]', { hasText: title }).waitFor();
        const sent = (await s.shop.requests('/api/chat/rooms/1/messages/', 'POST')).at(-1);
        assert.equal(sent.body.entity_type, kind);
      }
      await s.screenshot(page, 'document cards from the picker');
    },
  },
  {
    name: 'chat: a room of 1,500 messages paints only what is in view, stays at its end as messages come, keeps the place of one reading older ones and jumps to a quoted old message',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.control('POST', 'seed-chat', {});
      const { ids } = await s.shop.control('POST', 'chat/fill-room', { room: 1, count: 1500, sender: 'admin', announce: false });
      const { page } = await user(s, 'cashier', '/chat?room=1&section=channels');
      await roomOpen(page, 'عام');
      const rows = page.locator('[data-testid="chat-messages"]');
      await waitUntil('the whole room', async () => Number(await rows.getAttribute('data-count')) >= 1500, { timeoutMs: 30_000 });
      await page.locator('[data-testid="chat-socket-status"]', { hasText: 'متصل لحظياً' }).waitFor();
      // The scrolling box is the list around the rows.
      const place = () => rows.evaluate((el) => {
        const box = el.parentElement;
        return { top: box.scrollTop, atEnd: box.scrollTop + box.clientHeight >= box.scrollHeight - 4, painted: el.querySelectorAll(':scope > [data-message]').length };
      });
      const fill = async () => (await s.shop.control('POST', 'chat/fill-room', { room: 1, count: 1, sender: 'admin', announce: true })).ids[0];

      await page.locator(`[data-message="${ids[ids.length - 1]}"]`).waitFor();
      await waitUntil('the end of the room in view', async () => (await place()).atEnd);
      const first = await place();
      assert.ok(first.painted > 0 && first.painted < 120, `only the rows near the view are painted (${first.painted})`);

      // At the end, a new message comes into view and the list stays at its end.
      const id1 = await fill();
      await page.locator(`[data-message="${id1}"]`).waitFor();
      await waitUntil('still at the end', async () => (await place()).atEnd);
      await s.screenshot(page, 'large room at its end');

      // Reading older messages: a new one does not move them.
      await rows.evaluate((el) => { el.parentElement.scrollTop = el.parentElement.scrollHeight / 3; });
      const reading = await waitUntil('older messages painted', async () => {
        const p = await place();
        const row = await rows.evaluate((el) => {
          const box = el.parentElement.getBoundingClientRect();
          const seen = [...el.querySelectorAll(':scope > [data-message]')].find((r) => r.getBoundingClientRect().top >= box.top);
          return seen ? { id: seen.dataset.message, at: seen.getBoundingClientRect().top - box.top } : null;
        });
        return !p.atEnd && row ? { ...row, top: p.top } : null;
      });
      const id2 = await fill();
      await waitUntil('the new message counted', async () => Number(await rows.getAttribute('data-count')) >= 1503);
      await page.waitForTimeout(300);
      const still = await page.locator(`[data-message="${reading.id}"]`).evaluate((r) => r.getBoundingClientRect().top - r.closest('kit-measured-list').getBoundingClientRect().top);
      assert.ok(Math.abs(still - reading.at) <= 2, `the message read stays in place (${reading.at} -> ${still})`);
      assert.equal((await place()).atEnd, false);
      assert.equal(await page.locator(`[data-message="${id2}"]`).count(), 0, 'the new message is not painted far below the view');

      // A reply quoting the room's first filled message; its quote jumps up to it and marks it.
      await s.shop.control('POST', 'chat/push', { frame: { type: 'room.message', room_id: 1, message: {
        id: 900_001, room_id: 1, seq: 99_999, sender_id: 1, sender_name: 'سامر الإداري', kind: 'text', body: 'انظروا إلى أول رسالة', reply_to: ids[0], created_at: new Date().toISOString(),
      } } });
      await rows.evaluate((el) => { el.parentElement.scrollTop = el.parentElement.scrollHeight; });
      const quote = message(page, 'انظروا إلى أول رسالة').locator('[data-testid="chat-quote"]');
      await quote.waitFor();
      await quote.click();
      const quoted = page.locator(`[data-message="${ids[0]}"]`);
      await quoted.locator('.bubble--flash').waitFor();
      assert.equal(await page.locator(`[data-message="${ids[ids.length - 1]}"]`).count(), 0, 'the end of the room is no longer painted');
      await waitUntil('the quoted message in the middle of the view', async () => quoted.evaluate((r) => {
        const box = r.closest('kit-measured-list').getBoundingClientRect();
        const at = r.getBoundingClientRect();
        return at.top >= box.top && at.bottom <= box.bottom;
      }));
      await s.screenshot(page, 'jumped to a quoted old message');
      await quoted.locator('.bubble--flash').waitFor({ state: 'detached', timeout: 5_000 });
      assert.deepEqual(s.pageErrors, []);
    },
  },
];
