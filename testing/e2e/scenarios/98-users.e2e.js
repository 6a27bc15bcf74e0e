'use strict';

const assert = require('node:assert/strict');
const { signIn, visit } = require('../harness/screens');
const { newContext } = require('../harness/browser');
const { waitUntil } = require('../harness/wait');

const notice = (page, text) => page.locator('[data-testid="notice"]').filter({ hasText: text }).first().waitFor();
const card = (page, code) => page.locator(`[data-testid="pe-card"][data-code="${code}"]`).first();

module.exports = [
  {
    name: 'users: a role from a template, a user with a grant and a revocation, kept out once the role changes',
    async run(s) {
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'admin');
      await page.goto(s.url('/users?tab=roles'));
      await page.locator('[data-testid="role-item"]').first().waitFor();
      await page.locator('[data-testid="role-from-template"]').selectOption('storekeeper');
      await notice(page, 'تم تطبيق قالب «أمين مستودع وجرد»');
      await page.locator('[data-testid="role-name"]').fill('جرد المساء');
      await page.locator('[data-testid="role-key"]').filter({ hasText: 'جرد_المساء' }).waitFor();
      await page.locator('[data-testid="role-coverage"]').filter({ hasText: '6%' }).waitFor();
      await s.screenshot(page, 'roles tab, draft from a template');
      await page.locator('[data-testid="role-save"]').click();
      await notice(page, 'أُنشئ الدور الجديد «جرد المساء» بنجاح');
      await page.locator('[data-testid="role-item"][data-role="جرد المساء"][aria-current="true"]').waitFor();
      const role = (await s.shop.requests('/api/auth/roles/', 'POST'))[0];
      assert.equal(role.body.permissions.length, 10);

      // The user: the role's codes, plus clients.view, without inventory.adjust; the quick code typed in Arabic-Indic digits.
      await page.goto(s.url('/users/new'));
      await page.locator('[data-testid="permission-editor"]').waitFor();
      await page.locator('[data-testid="user-role"]').selectOption({ label: 'جرد المساء' });
      await card(page, 'inventory.adjust').filter({ hasText: 'مفعّل' }).waitFor();
      await page.locator('[data-testid="user-full-name"]').fill('سارة الجرد');
      await page.locator('[data-testid="user-username"]').fill('sara');
      await page.locator('[data-testid="user-password"]').fill('sara1234');
      await page.locator('[data-testid="user-pin"]').fill('١٢٣');
      await page.locator('[data-testid="user-save"]').click();
      await page.locator('[data-testid="user-form-error"]').filter({ hasText: 'رمز PIN يجب أن يتراوح بين 4 إلى 8 أرقام' }).waitFor();
      await page.locator('[data-testid="user-pin"]').fill('٤٥٦٧');
      await card(page, 'inventory.adjust').click();
      await card(page, 'inventory.adjust').filter({ hasText: 'مسحوبة' }).waitFor();
      await page.locator('[data-testid="pe-view-tree"]').click();
      await page.locator('[data-testid="pe-tree-search"]').fill('clients.view');
      await page.locator('[data-testid="pe-tree-code"][data-code="clients.view"]').click();
      await page.locator('[data-testid="user-exceptions"]').filter({ hasText: '(2 استثناء)' }).waitFor();
      await s.screenshot(page, 'user form with a grant and a revocation');
      assert.equal((await s.shop.requests('/api/auth/users/', 'POST')).length, 0, 'the 3-digit code was refused before any request');
      await page.locator('[data-testid="user-save"]').click();
      await notice(page, 'تم إنشاء حساب «سارة الجرد» بنجاح');
      await page.waitForURL((u) => u.pathname === '/users');
      const row = page.locator('[data-testid="user-row"][data-username="sara"]');
      await row.locator('[data-testid="user-rights"]').filter({ hasText: 'استثناءات: +1 / −1' }).waitFor();
      await s.screenshot(page, 'users tab');
      const sent = (await s.shop.requests('/api/auth/users/', 'POST'))[0].body;
      assert.equal(sent.quick_pin, '4567');
      assert.deepEqual([sent.granted_permissions, sent.revoked_permissions], [['clients.view'], ['inventory.adjust']]);

      // Sara on another device: in where her codes allow, kept out elsewhere.
      const other = await newContext(s.browser, s.shop);
      try {
        const sara = await other.newPage();
        await signIn(s, sara, 'sara');
        for (const [route, expected] of [['/products', '/products'], ['/clients-page', '/clients-page'], ['/funds', '/hub'], ['/users', '/hub']]) {
          assert.equal(await visit(sara, route), expected, route);
        }
        const token = await sara.evaluate(() => localStorage.getItem('access_token'));
        const saraReloads = async () => (await s.shop.requests('/api/auth/me/', 'GET')).filter((e) => e.authorization === `Bearer ${token}`).length;
        const before = await saraReloads();

        // The role loses products.view (and products.categories, which needs it).
        await page.goto(s.url('/users?tab=roles'));
        await page.locator('[data-testid="role-item"][data-role="جرد المساء"]').click();
        await card(page, 'products.view').click();
        await page.locator('[data-testid="role-dirty"]').waitFor();
        // Another role does not replace the unsaved draft unless the user agrees.
        await page.locator('[data-testid="role-item"][data-role="مطبخ"]').click();
        await page.locator('[data-testid="confirm-dialog"]').filter({ hasText: 'مغادرة النموذج' }).waitFor();
        await page.locator('[data-testid="confirm-cancel"]').click();
        await page.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
        await page.locator('[data-testid="role-dirty"]').waitFor();
        // Nor does the users tab: the question again, and the draft still there after "البقاء".
        await page.locator('[data-testid="tab-users"]').click();
        await page.locator('[data-testid="confirm-dialog"]').filter({ hasText: 'مغادرة النموذج' }).waitFor();
        await s.screenshot(page, 'roles tab, leave question on a tab switch');
        await page.locator('[data-testid="confirm-cancel"]').click();
        await page.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
        assert.equal(new URL(page.url()).searchParams.get('tab'), 'roles');
        await page.locator('[data-testid="role-dirty"]').waitFor();
        await page.locator('[data-testid="role-save"]').click();
        await notice(page, 'حُفظ الدور «جرد المساء» بنجاح');

        assert.equal(await visit(sara, '/clients-page'), '/clients-page');
        await waitUntil('sara\'s user reloaded', async () => (await saraReloads()) === before + 1);
        await waitUntil('the new rights on sara\'s device', () =>
          sara.evaluate(() => !JSON.parse(localStorage.getItem('current_user')).permissions_list.includes('products.view')));
        assert.equal(await visit(sara, '/products'), '/hub');
        assert.equal(await saraReloads(), before + 1, 'one user reload');
        await s.screenshot(sara, 'sara kept out of products');
      } finally {
        await other.close();
      }
    },
  },
  {
    name: 'users: an editor with only users.edit cannot grant settings.manage; a held role is not deleted; offline gate',
    async run(s) {
      await s.shop.patchUser('clerk', { permissions_list: ['users.view', 'users.edit'] });
      const page = await s.newPage();
      await page.setViewportSize({ width: 1366, height: 900 });
      await signIn(s, page, 'clerk');
      await page.goto(s.url('/users/3/edit'));
      await page.locator('[data-testid="permission-editor"]').waitFor();
      const settings = card(page, 'settings.manage');
      assert.equal(await settings.isDisabled(), true);
      await settings.click({ force: true });
      await page.locator('[data-testid="pe-select-all"]').click();
      await page.locator('[data-testid="user-exceptions"]').filter({ hasText: '(0 استثناء)' }).waitFor();
      assert.equal(await settings.getAttribute('aria-checked'), 'false');
      await s.screenshot(page, 'editor without settings.manage');
      await page.locator('[data-testid="pe-view-matrix"]').click();
      const cell = page.locator('[data-testid="pe-cell"][data-code="settings.manage"]').first();
      await cell.waitFor();
      assert.equal(await cell.isDisabled(), true);
      assert.equal(await page.locator('[data-testid="pe-cell"][data-code="users.edit"]').first().isChecked(), false);
      await s.screenshot(page, 'matrix without settings.manage');
      // Unsaved changes are not left without the question.
      await page.locator('[data-testid="user-full-name"]').fill('يوسف النادل الأول');
      await page.locator('a', { hasText: 'رجوع' }).click();
      await page.locator('[data-testid="confirm-dialog"]').filter({ hasText: 'مغادرة النموذج' }).waitFor();
      await page.locator('[data-testid="confirm-cancel"]').click();
      await page.locator('[data-testid="confirm-dialog"]').waitFor({ state: 'detached' });
      assert.equal(new URL(page.url()).pathname, '/users/3/edit');
      await page.locator('[data-testid="user-save"]').click();
      await page.waitForURL((u) => u.pathname === '/users');
      const put = (await s.shop.requests('/api/auth/users/3/', 'PUT'))[0].body;
      assert.equal(put.granted_permissions.includes('settings.manage'), false);
      assert.equal(put.full_name, 'يوسف النادل الأول');
      assert.equal('password' in put, false);

      // The administrator: a role that users hold is refused before any request.
      const admin = await s.newPage();
      await page.close();
      await signIn(s, admin, 'admin');
      await admin.goto(s.url('/users?tab=roles'));
      await admin.locator('[data-testid="role-item"][data-role="أمين مخزن"]').click();
      await admin.locator('[data-testid="role-draft"] h2').filter({ hasText: 'أمين مخزن' }).waitFor();
      await admin.locator('[data-testid="role-delete"]').click();
      await notice(admin, 'الدور مُسنَد إلى مستخدمين — انقلهم أوّلاً إلى دور آخر');
      assert.deepEqual(await s.shop.requests('/api/auth/roles/*', 'DELETE'), []);
      await admin.locator('[data-testid="role-holders-tab"]').click();
      await admin.locator('[data-testid="holders-table"]').filter({ hasText: 'clerk' }).waitFor();
      await admin.locator('[data-testid="role-compare-tab"]').click();
      await admin.locator('[data-testid="role-comparison"]').waitFor();
      await s.screenshot(admin, 'roles tab, comparison');

      // Offline: the tab shows the gate, and the list once the server is back.
      await s.shop.setOffline(true);
      await admin.locator('[data-testid="tab-users"]').click();
      await admin.locator('[data-testid="offline-gate"]').waitFor();
      await s.shop.setOffline(false);
      await admin.locator('[data-testid="offline-gate-retry"]').click();
      await admin.locator('[data-testid="user-row"]').first().waitFor();
    },
  },
];
