'use strict';

const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { signIn, visit } = require('../harness/screens');

const t = (page, id) => page.locator(`[data-testid="${id}"]`);
const notice = (page, text) => t(page, 'notice').filter({ hasText: text }).first().waitFor();
const REFUSED = 'لا تملك صلاحية لهذا الإجراء';
const SELF = 'لا يمكنك تسجيل حضورك أو انصرافك بنفسك';

/** 12:00 in Hebron on 5 March 2026, on the server's clock and the page's. */
const NOON = '2026-03-05T10:00:00Z';

async function page(s, username, { time = NOON } = {}) {
  const p = await s.newPage();
  await p.setViewportSize({ width: 1366, height: 860 });
  await s.shop.clock({ now: time });
  await p.clock.install({ time: new Date(time) });
  await p.clock.resume();
  await signIn(s, p, username);
  return p;
}

/** Calls the shop's API as the user signed in on the page (a request forced past the screen), or as a user by name. */
async function api(s, who) {
  let token;
  if (typeof who === 'string') {
    const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: who, password: `${who}1234` }) });
    token = (await login.json()).access;
  } else {
    token = await who.evaluate(() => localStorage.getItem('access_token'));
  }
  return (method, p, body) => fetch(s.url(`/api/${p}`), { method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: body === undefined ? undefined : JSON.stringify(body) })
    .then(async (r) => ({ status: r.status, json: await r.json().catch(() => null) }));
}

/** The codes "عرض فقط" leaves on: the catalogue's views that need nothing but views. */
function viewOnlyCodes() {
  const groups = JSON.parse(fs.readFileSync(path.join(__dirname, '../../../schema/permission_catalogue.json'), 'utf8'));
  const byCode = new Map(groups.flatMap((g) => g.permissions.map((p) => [p.code, p])));
  const isView = (c) => { const a = c.slice(c.indexOf('.') + 1); return a === 'view' || a.startsWith('view_'); };
  const closure = (c, seen = new Set()) => { if (!seen.has(c)) { seen.add(c); byCode.get(c).implies.forEach((x) => closure(x, seen)); } return seen; };
  return [...byCode.keys()].filter((c) => [...closure(c)].every(isView)).sort();
}

module.exports = [
  {
    name: 'rights: a role of the administration base kind opens only what its seven codes open; only the system administrator holds every code',
    timeoutMs: 90_000,
    async run(s) {
      // «محاسب الفرع»: base kind "admin", seven codes; given to the clerk by the administrator.
      assert.equal((await (await api(s, 'admin'))('PUT', 'auth/users/5/', { access_role: 6 })).status, 200);
      const clerk = await page(s, 'clerk');
      for (const route of ['/users', '/users/new', '/settings', '/audit-log', '/trash', '/telegram-bot', '/hr/payroll']) {
        assert.equal(await visit(clerk, route), '/hub', route);
      }
      assert.equal(await visit(clerk, '/funds'), '/funds');
      const forced = await (await api(s, clerk))('GET', 'auth/users/');
      assert.equal(forced.status, 403, 'the server refuses the users list too');
      const token = await clerk.evaluate(() => localStorage.getItem('access_token'));
      assert.equal((await s.shop.requests('/api/auth/users/', 'GET')).filter((r) => r.authorization === `Bearer ${token}`).length, 1, 'only the forced request');

      const admin = await page(s, 'admin');
      await admin.goto(s.url('/users'));
      const row = admin.locator('[data-testid="user-row"][data-username="clerk"]');
      await row.locator('[data-testid="user-rights"]').filter({ hasText: 'محاسب الفرع · 7 صلاحية' }).waitFor();
      assert.equal(await row.locator('[data-testid="user-rights"]').filter({ hasText: 'جميع الصلاحيات' }).count(), 0);
      await admin.locator('[data-testid="user-row"][data-username="admin"] [data-testid="user-rights"]').filter({ hasText: 'جميع الصلاحيات' }).waitFor();
      await s.screenshot(admin, 'users table, a custom role of the administration base kind');
    },
  },
  {
    name: 'rights: no one raises himself; a role beyond the editor or of the administration base kind is neither edited nor given',
    timeoutMs: 90_000,
    async run(s) {
      await s.shop.patchUser('clerk', { permissions_list: ['roles.manage', 'users.view', 'users.edit', 'users.create', 'sales.view', 'inventory.view', 'products.view'] });
      const clerk = await page(s, 'clerk');
      await clerk.goto(s.url('/users?tab=roles'));
      await clerk.locator('[data-testid="role-item"][data-role="أمين مخزن"]').click();
      await t(clerk, 'role-draft').locator('h2').filter({ hasText: 'أمين مخزن' }).waitFor();
      // His own role, within his codes: editable, but not to the administration.
      const kind = t(clerk, 'role-base-kind');
      assert.equal(await kind.isDisabled(), false);
      assert.notEqual(await kind.locator('option[value="admin"]').getAttribute('disabled'), null);
      await t(clerk, 'role-save').waitFor();
      await s.screenshot(clerk, 'roles tab, own role without the administration base kind');
      // A role of the administration base kind, and one holding codes he lacks: read-only with the refusal.
      for (const name of ['محاسب الفرع', 'كاشير']) {
        await clerk.locator(`[data-testid="role-item"][data-role="${name}"]`).click();
        await t(clerk, 'role-draft').locator('h2').filter({ hasText: name }).waitFor();
        await t(clerk, 'role-beyond').filter({ hasText: REFUSED }).waitFor();
        assert.equal(await t(clerk, 'role-save').count(), 0, name);
        assert.equal(await t(clerk, 'role-copy').count(), 0, name);
      }
      await s.screenshot(clerk, 'roles tab, a role beyond the editor');
      assert.equal((await s.shop.requests('/api/auth/roles/*', 'PATCH')).length, 0);

      // Giving a role: those beyond him are listed but cannot be chosen.
      await clerk.goto(s.url('/users/4/edit'));
      await t(clerk, 'permission-editor').waitFor();
      for (const name of ['محاسب الفرع', 'كاشير']) {
        assert.notEqual(await t(clerk, 'user-role').locator('option', { hasText: name }).getAttribute('disabled'), null, name);
      }
      await clerk.getByText(`الأدوار المعطّلة: ${REFUSED}`).waitFor();
      await s.screenshot(clerk, 'user form, roles beyond the editor');
      assert.equal((await s.shop.requests('/api/auth/users/*', 'PUT')).length, 0);

      // Forced through the API, the server refuses both and keeps him where he was.
      const as = await api(s, clerk);
      assert.equal((await as('PATCH', 'auth/roles/3/', { base_kind: 'admin' })).status, 403);
      assert.equal((await as('PUT', 'auth/users/4/', { access_role: 6 })).status, 403);
      const me = (await as('GET', 'auth/me/')).json;
      assert.deepEqual([me.role, me.access_role_system_kind], ['storekeeper', '']);
      const roles = (await (await api(s, 'admin'))('GET', 'auth/roles/')).json.results;
      assert.equal(roles.find((r) => r.id === 3).base_kind, 'cashier');
    },
  },
  {
    name: 'rights: self-attendance is refused on every road, and recording by hand needs its own right',
    timeoutMs: 90_000,
    async run(s) {
      // Employee 4 is linked to the cashier.
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'hr.attendance'] });
      let cashier = await page(s, 'cashier');
      await cashier.goto(s.url('/hr/attendance'));
      const own = t(cashier, 'board-row-4');
      await own.waitFor();
      await t(cashier, 'board-row-1').locator('[data-testid="check-in"]').waitFor();
      assert.equal(await own.locator('[data-testid="check-in"]').count(), 0);
      assert.equal(await t(cashier, 'day-edit').count(), 0, 'no edit without the manual right');
      assert.equal(await t(cashier, 'attendance-manual').count(), 0);
      const as = await api(s, cashier);
      const forced = await as('POST', 'hr/attendance/', { employee: 4, date: '2026-03-05', status: 'present' });
      assert.equal(forced.status, 403);
      const checkIn = await as('POST', 'hr/attendance/check_in/', { employee_id: 4 });
      assert.deepEqual([checkIn.status, checkIn.json.detail], [403, SELF]);

      // With the manual right: other rows may be edited, his own row still not, by no road.
      await s.shop.patchUser('cashier', { permissions_list: ['sales.create', 'hr.attendance', 'hr.attendance_manual', 'hr.employees'], perm_version: 2 });
      await cashier.close();
      cashier = await page(s, 'cashier');
      await cashier.goto(s.url('/hr/attendance'));
      await t(cashier, 'board-row-1').locator('[data-testid="day-edit"]').waitFor();
      await t(cashier, 'attendance-manual').waitFor();
      assert.equal(await t(cashier, 'board-row-4').locator('[data-testid="day-edit"]').count(), 0);
      await s.screenshot(cashier, 'attendance board, own row without buttons');
      await cashier.goto(s.url('/hr/attendance/log?employee_id=4&date=2026-03-05'));
      await t(cashier, 'mf-employee').locator('option[value="4"]').waitFor({ state: 'attached' });
      await t(cashier, 'mf-save').click();
      await cashier.getByText(SELF).first().waitFor();
      await s.screenshot(cashier, 'manual attendance of oneself refused');
      assert.equal((await s.shop.requests('/api/hr/attendance/', 'POST')).filter((r) => r.body?.employee === 4 || r.body?.employee === '4').length, 1, 'only the forced request');
      const own2 = await (await api(s, cashier))('POST', 'hr/attendance/', { employee: 4, date: '2026-03-05', status: 'present' });
      assert.deepEqual([own2.status, own2.json.detail], [403, SELF]);
    },
  },
  {
    name: 'rights: paying a salary needs the right to pay; approve, void, manual net and quick pay are not offered without their codes',
    timeoutMs: 120_000,
    async run(s) {
      const admin = await api(s, 'admin');
      const runId = (await admin('GET', 'hr/runs/')).json.results[0].id;
      assert.equal((await admin('POST', `hr/runs/${runId}/approve/`, {})).status, 200);
      await s.shop.patchUser('clerk', { permissions_list: ['hr.payroll', 'hr.employees'] });
      let clerk = await page(s, 'clerk');
      const openLine = async (p) => {
        await p.goto(s.url(`/hr/payroll?tab=runs&run=${runId}`));
        await t(p, 'run-details').waitFor();
        await t(p, 'run-details').locator('tbody tr', { hasText: 'ريم المحاسبة' }).first().locator('[data-testid="line-open"]').click();
        await t(p, 'line-panel').filter({ hasText: 'ريم المحاسبة' }).waitFor();
      };
      await openLine(clerk);
      await t(clerk, 'run-calculate').waitFor();
      for (const id of ['run-approve', 'run-void', 'line-pay-form', 'line-net', 'line-remove']) assert.equal(await t(clerk, id).count(), 0, id);
      await s.screenshot(clerk, 'runs tab without the rights to approve, pay or adjust');
      await clerk.goto(s.url('/hr/employees'));
      await t(clerk, 'employee-1').waitFor();
      assert.equal(await t(clerk, 'employee-quick-pay').count(), 0);
      assert.equal((await s.shop.requests('/api/hr/payments/', 'POST')).length, 0);
      const line = (await admin('GET', `hr/runs/${runId}/`)).json.lines.find((l) => l.employee_name === 'ريم المحاسبة');
      const forced = await (await api(s, clerk))('POST', 'hr/payments/', { run: runId, line: line.id, method: 'cash', cash_amount: '10.00', bank_amount: '0.00', fund_id: 1 });
      assert.equal(forced.status, 403);

      // With the right to pay: the form, and the amount of the other method at the shop's decimals.
      await s.shop.patchUser('clerk', { permissions_list: ['hr.payroll', 'hr.employees', 'hr.payroll_pay'], perm_version: 2 });
      await clerk.close();
      clerk = await page(s, 'clerk');
      await openLine(clerk);
      await t(clerk, 'pay-method').selectOption('bank');
      await t(clerk, 'pay-bank').fill('1500');
      await t(clerk, 'pay-send').click();
      await notice(clerk, 'تم صرف الراتب وتخصيص الدفعة بنجاح');
      const paid = (await s.shop.requests('/api/hr/payments/', 'POST')).filter((r) => r.status === 201);
      assert.equal(paid.length, 1);
      assert.deepEqual([paid[0].body.method, paid[0].body.bank_amount, paid[0].body.cash_amount], ['bank', '1500.00', '0.00']);
      await clerk.goto(s.url('/hr/employees'));
      await t(clerk, 'employee-quick-pay').first().waitFor();
    },
  },
  {
    name: 'rights: cancelling a partner movement needs the right to cancel; recording and adding are not offered offline',
    timeoutMs: 90_000,
    async run(s) {
      const move = (await (await api(s, 'admin'))('POST', 'partners/transactions/', { partner: 1, transaction_type: 'cash_withdrawal', amount: '40', client_uuid: 'rights-pm-1' })).json;
      const openMoves = async (p) => {
        await p.goto(s.url('/partners'));
        await t(p, 'partner-row').filter({ hasText: 'خالد التميمي' }).click();
        await t(p, 'partner-move').first().waitFor();
      };
      await s.shop.patchUser('clerk', { permissions_list: ['partners.view', 'partners.transact', 'partners.manage'] });
      let clerk = await page(s, 'clerk');
      await openMoves(clerk);
      await t(clerk, 'partner-move-new').waitFor();
      assert.equal(await t(clerk, 'partner-move-cancel').count(), 0, 'recording is not cancelling');
      assert.equal((await (await api(s, clerk))('POST', `partners/transactions/${move.id}/cancel/`, {})).status, 403);
      // Offline: the gate, and no button that needs the server.
      await s.shop.setOffline('api');
      await clerk.reload();
      await t(clerk, 'offline-gate').waitFor();
      assert.equal(await t(clerk, 'partner-move-new').count(), 0);
      assert.equal(await t(clerk, 'partner-new').count(), 0);
      await s.screenshot(clerk, 'partners offline');
      await s.shop.setOffline(false);

      await s.shop.patchUser('clerk', { permissions_list: ['partners.view', 'partners.cancel'], perm_version: 2 });
      await clerk.close();
      clerk = await page(s, 'clerk');
      await openMoves(clerk);
      assert.equal(await t(clerk, 'partner-move-new').count(), 0);
      await t(clerk, 'partner-move-cancel').first().click();
      await t(clerk, 'confirm-accept').click();
      await notice(clerk, 'تم إلغاء الحركة بنجاح');
      const cancels = await s.shop.requests('/api/partners/transactions/*/cancel/', 'POST');
      assert.deepEqual(cancels.map((r) => r.status), [403, 200]);
    },
  },
  {
    name: 'rights: a revoked right is gone at the next start while the server answers; offline the saved record serves',
    timeoutMs: 90_000,
    async run(s) {
      const clerk = await page(s, 'clerk');
      assert.equal(await visit(clerk, '/products'), '/products');
      await s.shop.patchUser('clerk', { permissions_list: ['inventory.view'], perm_version: 2 });
      await clerk.reload();
      await clerk.waitForURL((u) => u.pathname === '/hub');
      assert.equal(await clerk.evaluate(() => JSON.parse(localStorage.getItem('current_user')).permissions_list.includes('products.view')), false);
      await s.screenshot(clerk, 'revoked right, the hub at the next start');

      // The right again, then revoked while the server cannot be reached: the saved record opens the screen.
      await s.shop.patchUser('clerk', { permissions_list: ['inventory.view', 'products.view'], perm_version: 3 });
      await clerk.goto(s.url('/products'));
      await clerk.waitForFunction(() => / — كستو$/.test(document.title));
      assert.equal(new URL(clerk.url()).pathname, '/products', 'the right given back is there at the next start');
      await s.shop.setOffline('api');
      await s.shop.patchUser('clerk', { permissions_list: ['inventory.view'], perm_version: 4 });
      await clerk.reload();
      // A screen's title ends in " — كستو" once a navigation has ended (the page's own title does not).
      await clerk.waitForFunction(() => / — كستو$/.test(document.title));
      assert.equal(new URL(clerk.url()).pathname, '/products');
      await s.shop.setOffline(false);
    },
  },
  {
    name: 'rights: a paid advance opened by address shows the refusal, and a refused role assignment is one line',
    timeoutMs: 90_000,
    async run(s) {
      const admin = await api(s, 'admin');
      const paid = (await admin('POST', 'hr/advances/', { pay_now: true, fund_id: 1, employee: 1, amount: '300', installments_count: 1, request_date: '2026-03-05' })).json;
      assert.equal(paid.status, 'paid');
      await s.shop.patchUser('clerk', { permissions_list: ['hr.advances', 'hr.employees', 'users.view', 'users.edit', 'restaurant.kitchen'] });
      const clerk = await page(s, 'clerk');
      await clerk.goto(s.url(`/hr/advances/${paid.id}/edit`));
      await t(clerk, 'advance-refused').filter({ hasText: REFUSED }).waitFor();
      assert.equal(await t(clerk, 'af-amount').count(), 0);
      assert.equal(await t(clerk, 'advance-save').count(), 0);
      await s.screenshot(clerk, 'paid advance opened by address');
      assert.equal((await s.shop.requests(`/api/hr/advances/${paid.id}/`, 'PATCH')).length, 0);

      // The kitchen user's own role is within the clerk's codes; the server refuses anyway, listing 150 codes.
      const codes = Array.from({ length: 150 }, (_, i) => `code.n${i}`).join('، ');
      await s.shop.rule({ path: '/api/auth/users/4/', method: 'PUT', action: 'status', status: 403, body: { detail: `لا يمكنك منح صلاحية لا تملكها: ${codes}` } });
      await clerk.goto(s.url('/users/4/edit'));
      await t(clerk, 'permission-editor').waitFor();
      await t(clerk, 'user-save').click();
      const error = t(clerk, 'user-form-error');
      await error.waitFor();
      assert.equal((await error.textContent()).trim(), REFUSED);
      // The notice keeps the server's text, but not 150 codes down the screen.
      const detail = t(clerk, 'notice-detail').filter({ hasText: 'code.n0' }).first();
      await detail.waitFor();
      const lineHeight = await detail.evaluate((el) => parseFloat(getComputedStyle(el).lineHeight) || 21);
      assert.ok((await detail.boundingBox()).height <= 3 * lineHeight + 1, 'three lines at most');
      await s.screenshot(clerk, 'a refused role assignment, one line');
    },
  },
  {
    name: 'rights: «عرض فقط» leaves exactly the view codes in every view, clearing those the view does not show',
    timeoutMs: 90_000,
    async run(s) {
      const views = viewOnlyCodes();
      const admin = await page(s, 'admin');
      for (const view of ['pe-view-cards', 'pe-view-matrix', 'pe-view-tree']) {
        await admin.goto(s.url('/users/new'));
        await t(admin, 'permission-editor').waitFor();
        await t(admin, 'user-role').selectOption({ label: 'كاشير' });
        await t(admin, 'pe-count').filter({ hasText: '6 صلاحية' }).waitFor();
        await t(admin, view).click();
        await t(admin, 'pe-view-only').click();
        await t(admin, 'pe-count').filter({ hasText: `${views.length} صلاحية` }).waitFor();
        if (view === 'pe-view-cards') await s.screenshot(admin, 'view only from the cards');
      }
      // The selection itself, as the form sends it: every view code, nothing else (sales.create gone).
      await t(admin, 'user-full-name').fill('مراقب');
      await t(admin, 'user-username').fill('watcher');
      await t(admin, 'user-password').fill('watcher1234');
      await t(admin, 'user-save').click();
      await admin.waitForURL((u) => u.pathname === '/users');
      const body = (await s.shop.requests('/api/auth/users/', 'POST'))[0].body;
      assert.ok(body.revoked_permissions.includes('sales.create'));
      const user = (await (await api(s, 'admin'))('GET', 'auth/users/')).json.results.find((u) => u.username === 'watcher');
      assert.deepEqual([...user.permissions_list].sort(), views);
    },
  },
];
