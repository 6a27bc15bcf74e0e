'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

const bearer = (token) => ({ Authorization: `Bearer ${token}` });

async function session(call, username) {
  const { json } = await signIn(call, username);
  const h = bearer(json.access);
  return { h, get: (p) => call('GET', `/api/${p}`, { headers: h }), send: (m, p, body) => call(m, `/api/${p}`, { headers: h, body }) };
}

test('named path parameters reach the handler by name and by position', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  const one = await admin.get('auth/users/2/');
  assert.equal(one.status, 200);
  assert.equal(one.json.username, 'cashier');
  assert.equal(one.json.access_role_name, 'كاشير');
  assert.equal((await admin.get('auth/users/999/')).status, 404);
  assert.equal((await admin.get('auth/roles/2/users/')).json.results.map((u) => u.username).join(), 'cashier,former');
  // Older regular-expression routes still capture by position.
  assert.equal((await admin.send('POST', 'hr/employees/1/link_client/', { create: true })).status, 200);
});

test('every call checks its permission and answers 403 with a detail', async (t) => {
  const { call } = await startServer(t);
  const cashier = await session(call, 'cashier');
  for (const [method, path, body] of [
    ['GET', 'auth/users/'], ['POST', 'auth/users/', { username: 'x' }], ['PUT', 'auth/users/3/', {}], ['DELETE', 'auth/users/3/'],
    ['POST', 'auth/roles/', { name: 'x' }], ['PATCH', 'auth/roles/3/', { name: 'y' }], ['DELETE', 'auth/roles/6/'], ['POST', 'auth/roles/3/clone/', {}],
  ]) {
    const r = await cashier.send(method, path, body);
    assert.equal(r.status, 403, `${method} ${path}`);
    assert.equal(typeof r.json.detail, 'string');
  }
  assert.equal((await cashier.get('auth/permissions-catalog/')).json.total, 155);
  assert.equal((await call('GET', '/api/auth/users/')).status, 401);
});

test('a user from a role with a grant and a revocation; editing the role raises the holders\' version', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  const made = await admin.send('POST', 'auth/users/', {
    username: 'sara', full_name: 'سارة', password: 'sara1234', quick_pin: '4567', access_role: 2, is_active: true,
    granted_permissions: ['inventory.stocktake_commit'], revoked_permissions: ['sales.return'],
  });
  assert.equal(made.status, 201);
  assert.deepEqual(made.json.permissions_list, ['clients.view', 'inventory.stocktake', 'inventory.stocktake_commit', 'inventory.stocktake_view_system',
    'inventory.view', 'products.view', 'sales.create', 'sales.hold_invoice', 'sales.view']);
  assert.equal((await call('POST', '/api/auth/quick-login/', { body: { user_id: made.json.id, pin: '4567' } })).status, 200);
  const sara = await session(call, 'sara');
  assert.equal((await sara.get('auth/me/')).headers['x-perm-version'], '1');
  const edited = await admin.send('PATCH', 'auth/roles/2/', { name: 'كاشير', permissions: ['sales.create', 'sales.view'] });
  assert.equal(edited.status, 200);
  const me = await sara.get('auth/me/');
  assert.equal(me.headers['x-perm-version'], '2');
  assert.equal(me.json.permissions_list.includes('clients.view'), false);
  assert.equal(me.json.permissions_list.includes('inventory.stocktake_commit'), true);
});

test('bad users and roles are refused field by field', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  const cases = [
    [{ username: 'cashier', full_name: 'x', password: 'p', access_role: 2 }, 'username'],
    [{ username: 'n1', full_name: '', password: 'p', access_role: 2 }, 'full_name'],
    [{ username: 'n2', full_name: 'x', access_role: 2 }, 'password'],
    [{ username: 'n3', full_name: 'x', password: 'p', access_role: 2, quick_pin: '12ab' }, 'quick_pin'],
    [{ username: 'n4', full_name: 'x', password: 'p', access_role: 2, quick_pin: '2222' }, 'quick_pin'],
    [{ username: 'n5', full_name: 'x', password: 'p', access_role: 77 }, 'access_role'],
    [{ username: 'n6', full_name: 'x', password: 'p', access_role: 2, email: 'admin@demo.kesto.test' }, 'email'],
  ];
  for (const [body, field] of cases) {
    const r = await admin.send('POST', 'auth/users/', body);
    assert.equal(r.status, 400, field);
    assert.ok(Array.isArray(r.json[field]), `${field}: ${r.text}`);
  }
  assert.ok((await admin.send('POST', 'auth/roles/', { name: ' ' })).json.name);
  assert.ok((await admin.send('POST', 'auth/roles/', { name: 'كاشير' })).json.name);
});

test('a non-administrator cannot grant a code they lack, nor hand out the administrator role', async (t) => {
  const { call, control } = await startServer(t);
  await control('PATCH', 'users/clerk', { permissions_list: ['users.view', 'users.edit', 'inventory.view', 'products.view'] });
  const clerk = await session(call, 'clerk');
  const refused = await clerk.send('PUT', 'auth/users/3/', { access_role: 4, granted_permissions: ['settings.manage'] });
  assert.equal(refused.status, 403);
  assert.match(refused.json.detail, /settings\.manage/);
  assert.equal((await clerk.send('PUT', 'auth/users/3/', { access_role: 1 })).status, 403);
  const fine = await clerk.send('PUT', 'auth/users/3/', { access_role: 4, granted_permissions: ['inventory.view'] });
  assert.equal(fine.status, 200);
  assert.ok(fine.json.permissions_list.includes('inventory.view'));
});

test('roles: copy, delete unheld, refuse a held or system role, protect the administrator role', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  const copy = await admin.send('POST', 'auth/roles/3/clone/', {});
  assert.equal(copy.status, 201);
  assert.equal(copy.json.name, 'أمين مخزن (نسخة)');
  assert.deepEqual(copy.json.permissions, ['inventory.view', 'products.view']);
  assert.equal((await admin.send('POST', 'auth/roles/3/clone/', {})).json.name, 'أمين مخزن (نسخة 2)');
  const held = await admin.send('DELETE', 'auth/roles/3/');
  assert.equal(held.status, 409);
  assert.equal(held.json.detail, 'الدور مُسنَد إلى مستخدمين — انقلهم أوّلاً إلى دور آخر');
  assert.equal((await admin.send('DELETE', 'auth/roles/2/')).status, 400);
  assert.equal((await admin.send('PATCH', 'auth/roles/1/', { name: 'x' })).status, 403);
  assert.equal((await admin.send('DELETE', `auth/roles/${copy.json.id}/`)).status, 204);
  const names = (await admin.get('auth/roles/')).json.results.map((r) => r.name);
  assert.equal(names.includes('أمين مخزن (نسخة)'), false);
  const made = await admin.send('POST', 'auth/roles/', { name: 'جرد', base_kind: 'cashier', permissions: ['inventory.stocktake_commit'] });
  assert.deepEqual(made.json.permissions, ['inventory.stocktake', 'inventory.stocktake_commit', 'inventory.stocktake_view_system', 'inventory.view']);
});

test('deleting a user deactivates the account and ends its sessions', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  const waiter = await session(call, 'waiter');
  assert.equal((await admin.send('DELETE', 'auth/users/3/')).status, 204);
  assert.equal((await admin.get('auth/users/3/')).json.is_active, false);
  assert.equal((await waiter.get('auth/me/')).status, 401);
  assert.equal((await admin.send('DELETE', 'auth/users/1/')).status, 400);
});

test('a role of the administration base kind grants only its codes; only the system administrator role holds every code', async (t) => {
  const { call } = await startServer(t);
  const admin = await session(call, 'admin');
  // «محاسب الفرع»: a custom role of base kind "admin" with seven codes.
  assert.equal((await admin.send('PUT', 'auth/users/5/', { access_role: 6 })).status, 200);
  const clerk = await session(call, 'clerk');
  const me = (await clerk.get('auth/me/')).json;
  assert.deepEqual([me.role, me.access_role_system_kind], ['admin', '']);
  for (const path of ['auth/users/', 'hr/runs/', 'trash/', 'telegram/settings/', 'audit/balance-check/']) assert.equal((await clerk.get(path)).status, 403, path);
  assert.equal((await admin.get('auth/me/')).json.access_role_system_kind, 'admin');
  assert.equal((await admin.get('hr/runs/')).status, 200);
});

test('no one raises himself: a role beyond the editor, or of the administration base kind, is neither given nor edited', async (t) => {
  const { call, control } = await startServer(t);
  // The clerk (role 3 «أمين مخزن», base kind "cashier") manages roles and users.
  await control('PATCH', 'users/clerk', { permissions_list: ['roles.manage', 'users.view', 'users.edit', 'users.create', 'sales.view', 'inventory.view', 'products.view'] });
  const clerk = await session(call, 'clerk');
  for (const [method, path, body, why] of [
    ['PATCH', 'auth/roles/3/', { base_kind: 'admin' }, 'his own role to the administration'],
    ['POST', 'auth/roles/', { name: 'مدير ظل', base_kind: 'admin', permissions: ['sales.view'] }, 'a new role of the administration'],
    ['PATCH', 'auth/roles/6/', { name: 'محاسب' }, 'a role of the administration base kind'],
    ['PATCH', 'auth/roles/2/', { description: 'x' }, 'a role holding codes he lacks'],
    ['POST', 'auth/roles/6/clone/', {}, 'a copy of a role of the administration'],
    ['POST', 'auth/roles/2/clone/', {}, 'a copy of a role beyond him'],
    ['PUT', 'auth/users/4/', { access_role: 6 }, 'giving a role of the administration'],
    ['PUT', 'auth/users/4/', { access_role: 2 }, 'giving a role beyond him'],
    ['PUT', 'auth/users/5/', { access_role: 6 }, 'taking a role of the administration himself'],
  ]) {
    const r = await clerk.send(method, path, body);
    assert.equal(r.status, 403, why);
    assert.equal(r.json.detail.includes('\n'), false, why);
  }
  const roles = (await clerk.get('auth/roles/')).json.results;
  assert.equal(roles.find((r) => r.id === 3).base_kind, 'cashier');
  assert.equal(roles.some((r) => r.name === 'مدير ظل'), false);
  assert.equal((await clerk.send('PATCH', 'auth/roles/3/', { description: 'جرد المخزن' })).status, 200, 'his own role within his codes');
  // The refusal of a whole catalogue stays one short line.
  const admin = await session(call, 'admin');
  const wide = await admin.send('POST', 'auth/roles/', { name: 'واسع', base_kind: 'cashier', permissions: ['settings.manage', 'backups.manage', 'trash.purge', 'telegram.manage', 'sync.resolve'] });
  const refused = await clerk.send('PUT', 'auth/users/4/', { access_role: wide.json.id });
  assert.equal(refused.status, 403);
  assert.ok(refused.json.detail.length < 120, refused.json.detail);
});
