'use strict';

const assert = require('node:assert/strict');
const { signIn } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');
const { outbox } = require('../harness/outbox');
const { hasValue } = require('../harness/fields');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => page.locator('[data-testid="notice-title"]', { hasText: text }).first().waitFor();
const row = (page, id) => t(page, `board-row-${id}`);
const policy = (attendance) => ({ offline_policy: { preset: 'balanced', online_first_timeout_sec: 15, actions: { attendance } } });
const sentChecks = async (s, kind) => (await s.shop.requests(`/api/hr/attendance/${kind}/`, 'POST')).filter((r) => r.status !== 0);
// The ones the server took: a check sent while the session's token is being refreshed is refused
// once (401) and sent again with the new one.
const takenChecks = async (s, kind) => (await sentChecks(s, kind)).filter((r) => r.status >= 200 && r.status < 300);

async function api(s) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  return (method, path, body) => fetch(s.url(`/api/${path}`), { method, headers: { Authorization: `Bearer ${access}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) })
    .then(async (r) => ({ status: r.status, json: await r.json().catch(() => null) }));
}

/** Both clocks at one instant: the server's and the page's (the page corrects its clock by the server's). */
async function at(s, page, iso) {
  await s.shop.clock({ now: iso });
  await page.clock.setSystemTime(new Date(iso));
}

async function openBoard(s, { time } = {}) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 860 });
  if (time) {
    await s.shop.clock({ now: time });
    await page.clock.install({ time: new Date(time) });
    await page.clock.resume();
  }
  await signIn(s, page, 'admin');
  await page.goto(s.url('/hr/attendance'));
  await row(page, 1).waitFor();
  return page;
}

module.exports = [
  {
    name: 'attendance: a check-in at 22:30 and a check-out at 06:15 on the same board give 7.75 hours on the page clock',
    timeoutMs: 120_000,
    async run(s) {
      // 22:30 in Hebron on 10 March; half a minute in, so that the page's
      // correction by the server's clock (whole seconds) keeps the minute.
      const page = await openBoard(s, { time: '2026-03-10T20:30:30Z' });
      await waitUntil('the board on the shop day', async () => (await t(page, 'board-date').inputValue()) === '10/03/2026');
      await row(page, 6).locator('[data-testid="check-in"]').click();
      await notice(page, 'تم تسجيل الحضور محلياً بانتظار المزامنة');
      await row(page, 6).locator('[data-testid="board-in"]', { hasText: '22:30' }).waitFor();
      await waitUntil('the check-in sent', async () => (await sentChecks(s, 'check_in')).length === 1, { timeoutMs: 30_000, intervalMs: 200 });
      await row(page, 6).locator('[data-testid="board-pending"]').waitFor({ state: 'detached' });

      await at(s, page, '2026-03-11T04:15:30Z');
      await row(page, 6).locator('[data-testid="check-out"]').click();
      await notice(page, 'تم تسجيل الانصراف محلياً بانتظار المزامنة');
      await row(page, 6).locator('[data-testid="board-hours"]', { hasText: '7.75' }).waitFor();
      await row(page, 6).locator('[data-testid="board-out"]', { hasText: '06:15' }).waitFor();
      // The server's clock moved 7.75 hours, past the access token's life: the check-out may be
      // refused once while the page refreshes its session.
      await waitUntil('the check-out taken', async () => (await takenChecks(s, 'check_out')).length === 1, { timeoutMs: 30_000, intervalMs: 200 });
      const [out] = await takenChecks(s, 'check_out');
      assert.equal(out.body.date, '2026-03-10');
      assert.equal(out.status, 200);
      await row(page, 6).locator('[data-testid="board-pending"]').waitFor({ state: 'detached' });
      await row(page, 6).locator('[data-testid="board-hours"]', { hasText: '7.75' }).waitFor();
      assert.equal((await takenChecks(s, 'check_out')).length, 1, 'the check-out taken once');
      await s.screenshot(page, 'board overnight shift');
    },
  },
  {
    name: 'attendance: offline a check-in is queued and shown pending, and sent once when the server is back',
    timeoutMs: 120_000,
    async run(s) {
      const page = await openBoard(s);
      await s.shop.setOffline('api');
      await row(page, 2).locator('[data-testid="check-in"]').click();
      await notice(page, 'تم تسجيل الحضور محلياً بانتظار المزامنة');
      await row(page, 2).locator('[data-testid="board-pending"]').waitFor();
      await row(page, 2).locator('[data-testid="board-status"]', { hasText: 'حاضر' }).waitFor();
      const jobs = await outbox(page);
      assert.deepEqual(jobs.map((j) => [j.type, j.payload.employee_id, j.payload.recorded_on_device]), [['attendance_check_in', 2, true]]);
      assert.match(jobs[0].payload.check_in, /^\d{2}:\d{2}:\d{2}$/);
      await s.screenshot(page, 'board offline pending');
      assert.equal((await sentChecks(s, 'check_in')).length, 0);

      await s.shop.setOffline(false);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitUntil('the outbox drained', async () => (await outbox(page)).length === 0, { timeoutMs: 40_000, intervalMs: 250 });
      await row(page, 2).locator('[data-testid="board-pending"]').waitFor({ state: 'detached' });
      const sent = await sentChecks(s, 'check_in');
      assert.equal(sent.length, 1);
      assert.equal(sent[0].status, 201);
      assert.equal(sent[0].body.employee_id, 2);
    },
  },
  {
    name: 'attendance: 31 days ago is refused without a request, 30 days ago accepted; a day an approved run covers shows the lock, also to a day edited by hand; a holiday added and deleted',
    timeoutMs: 120_000,
    async run(s) {
      await s.shop.patchSettings(policy('online_first'));
      // 12:00 in Hebron on 20 March: the seeded calculated run is February's.
      const page = await openBoard(s, { time: '2026-03-20T10:00:00Z' });
      const call = await api(s);

      await t(page, 'board-date').fill('2026-02-17');
      await row(page, 1).locator('[data-testid="board-status"]', { hasText: 'لم يُسجّل' }).waitFor();
      await row(page, 1).locator('[data-testid="check-in"]').click();
      await notice(page, 'لا يمكن تسجيل الحضور لتاريخ أقدم من 30 يوماً');
      assert.equal((await s.shop.requests('/api/hr/attendance/check_in/', 'POST')).length, 0);
      assert.deepEqual(await outbox(page), []);

      await t(page, 'board-date').fill('2026-02-18');
      await row(page, 1).locator('[data-testid="check-in"]').click();
      await notice(page, 'تم تسجيل الحضور بنجاح');
      const [sent] = await s.shop.requests('/api/hr/attendance/check_in/', 'POST');
      assert.equal(sent.body.date, '2026-02-18');
      await row(page, 1).locator('[data-testid="board-in"]', { hasText: '12:00' }).waitFor();

      const run = (await call('GET', 'hr/runs/')).json.results.find((r) => r.period_code === '2026-02');
      assert.equal((await call('POST', `hr/runs/${run.id}/approve/`, {})).status, 200);
      await row(page, 2).locator('[data-testid="check-in"]').click();
      await notice(page, 'الفترة مقفلة بمسير رواتب معتمد (PR-2026-02) — لا يمكن تعديل الحضور');
      assert.deepEqual(await outbox(page), []);
      await s.screenshot(page, 'board period locked');
      await row(page, 4).locator('[data-testid="day-edit"]').click();
      await t(page, 'day-save').click();
      await notice(page, 'الفترة مقفلة بمسير رواتب معتمد (PR-2026-02) — لا يمكن تعديل الحضور');

      await t(page, 'board-date').fill('2026-03-20');
      await row(page, 4).locator('[data-testid="board-status"]', { hasText: 'لم يُسجّل' }).waitFor();
      await row(page, 4).locator('[data-testid="day-edit"]').click();
      await t(page, 'day-in').fill('09:00');
      await t(page, 'day-save').click();
      await notice(page, 'تم حفظ سجل الحضور بنجاح');
      await row(page, 4).locator('[data-testid="board-in"]', { hasText: '09:00' }).waitFor();
      const [manual] = (await s.shop.requests('/api/hr/attendance/', 'POST')).filter((r) => r.status === 201);
      assert.deepEqual([manual.body.check_in, manual.body.check_out, manual.body.worked_hours, manual.body.status], ['09:00:00', '16:00:00', 8, 'present']);

      await t(page, 'holidays-open').click();
      await t(page, 'holiday-date').fill('2026-04-10');
      await t(page, 'holiday-name').fill('عيد الفطر');
      await t(page, 'holiday-add').click();
      await t(page, 'holiday-row').filter({ hasText: 'عيد الفطر' }).waitFor();
      await hasValue(t(page, 'holiday-name'), '');
      await t(page, 'holiday-delete').click();
      await t(page, 'confirm-dialog').filter({ hasText: 'العطلة «عيد الفطر» بتاريخ 2026-04-10' }).waitFor();
      await t(page, 'confirm-countdown').waitFor({ state: 'detached', timeout: 7000 });
      await t(page, 'confirm-accept').click();
      await t(page, 'holiday-row').waitFor({ state: 'detached' });
    },
  },
];
