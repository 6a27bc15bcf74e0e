'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { HttpError, paginate } = require('../http-util');

// Users and roles as the users screens manage them. A user holds the codes of
// one role (`access_role`) corrected by per-user grants and revocations; the
// server keeps each user's effective codes in `permissions_list`, the list
// every other call checks, and raises the user's `perm_version` whenever
// they change, so signed-in pages reload the user.

const CATALOGUE = JSON.parse(fs.readFileSync(path.join(__dirname, '../../../schema/permission_catalogue.json'), 'utf8'));
const BY_CODE = new Map(CATALOGUE.flatMap((g) => g.permissions.map((p) => [p.code, p])));
const ALL_CODES = [...BY_CODE.keys()];

const FORBIDDEN = 'ليست لديك صلاحية لتنفيذ هذا الإجراء.';
const REQUIRED = ['هذا الحقل مطلوب.'];

function closure(codes) {
  const out = new Set();
  const todo = [...codes].filter((c) => BY_CODE.has(c));
  while (todo.length) {
    const c = todo.pop();
    if (out.has(c)) continue;
    out.add(c);
    todo.push(...BY_CODE.get(c).implies);
  }
  return out;
}

/** The role's codes plus the grants minus the revocations, closed, without every code that needs a revoked one. */
function effectiveCodes(roleCodes, granted, revoked) {
  const gone = new Set(revoked);
  const base = closure([...roleCodes, ...granted].filter((c) => !gone.has(c)));
  return [...base].filter((c) => ![...closure([c])].some((x) => gone.has(x))).sort();
}

// Only the system administrator role holds every code; a role's base kind
// ("admin" among them) chooses the landing screen and the layout, nothing more.
const isAdmin = (user) => user?.access_role_system_kind === 'admin';
const codesOf = (user) => (isAdmin(user) ? new Set(ALL_CODES) : new Set(user?.permissions_list ?? []));

/** Whether the user holds the code (the system administrator holds all, present and future). */
const holds = (user, code) => isAdmin(user) || (user?.permissions_list ?? []).includes(code);

/** The signed-in user, refused with 403 unless they hold one of the codes. */
function requireAny(ctx, ...codes) {
  const user = ctx.user();
  if (!codes.some((c) => holds(user, c))) throw new HttpError(403, { detail: FORBIDDEN });
  return user;
}

function rolesOf(shop) {
  return shop.roles;
}

function roleById(shop, id) {
  return rolesOf(shop).find((r) => String(r.id) === String(id)) ?? null;
}

const roleCodes = (role) => (role?.system_kind === 'admin' ? ALL_CODES : role?.permissions ?? []);

function roleRecord(shop, role) {
  return { description: '', base_kind: 'cashier', system_kind: '', is_system: false, permissions: [], ...role,
    users_count: shop.users.filter((u) => String(u.access_role) === String(role.id)).length };
}

function managedUser(shop, user) {
  const role = roleById(shop, user.access_role);
  return {
    id: user.id, username: user.username, full_name: user.full_name ?? '', email: user.email ?? '', phone: user.phone ?? '',
    phone_verified: user.phone_verified === true, role: user.role, access_role: user.access_role ?? null,
    access_role_name: role?.name ?? '', access_role_system_kind: role?.system_kind ?? '', is_active: user.is_active !== false,
    granted_permissions: user.granted_permissions ?? [], revoked_permissions: user.revoked_permissions ?? [],
    permissions_list: isAdmin(user) ? [] : [...(user.permissions_list ?? [])], has_quick_pin: Boolean(user.quick_pin),
  };
}

/** Recomputes a user's codes from their role and exceptions; a change raises their permission version. */
function recompute(shop, user) {
  const role = roleById(shop, user.access_role);
  if (!role) return;
  const state = () => JSON.stringify([user.role, user.access_role_system_kind ?? '', [...(user.permissions_list ?? [])].sort()]);
  const before = state();
  user.access_role_system_kind = role.system_kind ?? '';
  user.role = role.system_kind === 'admin' ? 'admin' : role.base_kind ?? user.role;
  user.permissions_list = role.system_kind === 'admin' ? [] : effectiveCodes(roleCodes(role), user.granted_permissions ?? [], user.revoked_permissions ?? []);
  if (state() !== before) user.perm_version = Number(user.perm_version ?? 1) + 1;
}

const ADMIN_KIND = 'بيئة لوحة الإدارة يمنحها مدير النظام وحده';
const NAMED_MISSING = 3;

/** A non-administrator may give nobody a code they do not hold themselves (one short line, however many codes it would be). */
function refuseCodesBeyond(editor, gained) {
  if (isAdmin(editor)) return;
  const held = codesOf(editor);
  const missing = [...gained].filter((c) => !held.has(c));
  if (!missing.length) return;
  const named = missing.slice(0, NAMED_MISSING).join('، ');
  const more = missing.length > NAMED_MISSING ? ` و${missing.length - NAMED_MISSING} غيرها` : '';
  throw new HttpError(403, { detail: `لا يمكنك منح صلاحية لا تملكها: ${named}${more}` });
}

/**
 * No one raises himself: a non-administrator may not give or edit a role that
 * holds a code he lacks, nor one of the administration's base kind.
 */
function refuseRoleBeyond(editor, role) {
  if (isAdmin(editor)) return;
  if (role.base_kind === 'admin' || role.system_kind === 'admin') throw new HttpError(403, { detail: ADMIN_KIND });
  refuseCodesBeyond(editor, closure(roleCodes(role)));
}

const codeList = (v, field) => {
  if (v === undefined) return [];
  if (!Array.isArray(v) || v.some((c) => typeof c !== 'string')) throw new HttpError(400, { [field]: ['قائمة رموز غير صالحة.'] });
  return v.filter((c) => BY_CODE.has(c));
};

// ---- users ----

function listUsers(ctx) {
  requireAny(ctx, 'users.view');
  return { body: paginate(ctx.shop.users.map((u) => managedUser(ctx.shop, u)), ctx.url, ctx.req.headers.host, { defaultPageSize: 100 }) };
}

function userOf(ctx) {
  const user = ctx.shop.userById(ctx.params.id);
  if (!user) throw new HttpError(404, { detail: 'المستخدم غير موجود.' });
  return user;
}

function getUser(ctx) {
  requireAny(ctx, 'users.view', 'users.edit');
  return { body: managedUser(ctx.shop, userOf(ctx)) };
}

/** Checks a create or update body; answers the fields to store. */
function userFields(ctx, editor, existing) {
  const b = ctx.body ?? {};
  const errors = {};
  const text = (k) => (typeof b[k] === 'string' ? b[k].trim() : '');
  if (!existing || b.username !== undefined) {
    if (!text('username')) errors.username = REQUIRED;
    else if (ctx.shop.users.some((u) => u !== existing && u.username === text('username'))) errors.username = ['اسم المستخدم مستخدم مسبقاً.'];
  }
  if (!existing && !text('full_name')) errors.full_name = REQUIRED;
  if (!existing && (typeof b.password !== 'string' || b.password === '')) errors.password = REQUIRED;
  if (text('email') && ctx.shop.users.some((u) => u !== existing && u.email === text('email'))) errors.email = ['البريد الإلكتروني مستخدم مسبقاً.'];
  if (b.quick_pin !== undefined && b.quick_pin !== '') {
    if (typeof b.quick_pin !== 'string' || !/^[0-9]{4,8}$/.test(b.quick_pin)) errors.quick_pin = ['رمز PIN يجب أن يكون من 4 إلى 8 أرقام.'];
    else if (ctx.shop.users.some((u) => u !== existing && u.quick_pin === b.quick_pin)) errors.quick_pin = ['رمز PIN مستخدم لمستخدم آخر.'];
  }
  const roleId = b.access_role ?? existing?.access_role;
  const role = roleById(ctx.shop, roleId);
  if (!role) errors.access_role = ['الدور غير موجود.'];
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  if (role.system_kind === 'admin' && !isAdmin(editor) && String(existing?.access_role) !== String(role.id)) {
    throw new HttpError(403, { detail: 'إسناد دور المدير للمدير وحده.' });
  }
  if (String(existing?.access_role) !== String(role.id)) refuseRoleBeyond(editor, role);
  const fields = { access_role: role.id };
  for (const k of ['username', 'full_name', 'email']) if (b[k] !== undefined) fields[k] = text(k);
  if (typeof b.is_active === 'boolean') fields.is_active = b.is_active;
  if (typeof b.password === 'string' && b.password !== '') fields.password = b.password;
  if (typeof b.quick_pin === 'string' && b.quick_pin !== '') fields.quick_pin = b.quick_pin;
  if (b.granted_permissions !== undefined || !existing) fields.granted_permissions = codeList(b.granted_permissions, 'granted_permissions').sort();
  if (b.revoked_permissions !== undefined || !existing) fields.revoked_permissions = codeList(b.revoked_permissions, 'revoked_permissions').sort();
  return fields;
}

/** Stores the fields, refusing a non-administrator who would give the user a code they lack. */
function applyUser(ctx, editor, user, fields) {
  const before = isAdmin(user) ? new Set(ALL_CODES) : new Set(user.permissions_list ?? []);
  const trial = { ...user, ...fields };
  recompute(ctx.shop, trial);
  const after = isAdmin(trial) ? ALL_CODES : trial.permissions_list;
  refuseCodesBeyond(editor, after.filter((c) => !before.has(c)));
  Object.assign(user, fields);
  recompute(ctx.shop, user);
  if (user.is_active === false) ctx.server.tokens.expire({ shop: ctx.shop, userId: user.id, refresh: true });
}

function createUser(ctx) {
  const editor = requireAny(ctx, 'users.create');
  const fields = userFields(ctx, editor, null);
  const user = { id: ctx.shop.nextId++, role: 'cashier', is_active: true, email: '', phone: '', permissions_list: [], perm_version: 1 };
  applyUser(ctx, editor, user, fields);
  user.perm_version = 1;
  ctx.shop.users.push(user);
  return { status: 201, body: managedUser(ctx.shop, user) };
}

function updateUser(ctx) {
  const editor = requireAny(ctx, 'users.edit');
  const user = userOf(ctx);
  if (isAdmin(user) && !isAdmin(editor)) throw new HttpError(403, { detail: 'لا يعدّل حساب المدير إلا مدير.' });
  applyUser(ctx, editor, user, userFields(ctx, editor, user));
  return { body: managedUser(ctx.shop, user) };
}

function deleteUser(ctx) {
  const editor = requireAny(ctx, 'users.delete');
  const user = userOf(ctx);
  if (String(user.id) === String(editor.id)) throw new HttpError(400, { detail: 'لا يمكنك حذف حسابك أنت.' });
  if (isAdmin(user) && !isAdmin(editor)) throw new HttpError(403, { detail: 'لا يحذف حساب المدير إلا مدير.' });
  user.is_active = false;
  ctx.server.tokens.expire({ shop: ctx.shop, userId: user.id, refresh: true });
  return { status: 204, body: null };
}

// ---- roles ----

function listRoles(ctx) {
  requireAny(ctx, 'users.view', 'users.create', 'users.edit', 'roles.manage', 'settings.manage');
  return { body: paginate(rolesOf(ctx.shop).map((r) => roleRecord(ctx.shop, r)), ctx.url, ctx.req.headers.host, { defaultPageSize: 100 }) };
}

function roleOf(ctx) {
  const role = roleById(ctx.shop, ctx.params.id);
  if (!role) throw new HttpError(404, { detail: 'الدور غير موجود.' });
  return role;
}

const BASE_KINDS = ['admin', 'cashier', 'waiter', 'kitchen'];

function roleFields(ctx, editor, existing) {
  const b = ctx.body ?? {};
  const name = typeof b.name === 'string' ? b.name.trim() : existing?.name ?? '';
  if (!name) throw new HttpError(400, { name: ['اسم الدور مطلوب.'] });
  if (rolesOf(ctx.shop).some((r) => r !== existing && r.name === name)) throw new HttpError(400, { name: ['يوجد دور بهذا الاسم.'] });
  const fields = { name };
  if (typeof b.description === 'string') fields.description = b.description.trim();
  if (b.base_kind !== undefined && !existing?.is_system) {
    if (!BASE_KINDS.includes(b.base_kind)) throw new HttpError(400, { base_kind: ['نوع غير معروف.'] });
    if (b.base_kind === 'admin' && !isAdmin(editor)) throw new HttpError(403, { detail: ADMIN_KIND });
    fields.base_kind = b.base_kind;
  }
  if (b.permissions !== undefined || !existing) {
    const codes = [...closure(codeList(b.permissions, 'permissions'))].sort();
    refuseCodesBeyond(editor, codes.filter((c) => !(existing?.permissions ?? []).includes(c)));
    fields.permissions = codes;
  }
  return fields;
}

function holdersChanged(ctx, role) {
  for (const u of ctx.shop.users) if (String(u.access_role) === String(role.id)) recompute(ctx.shop, u);
}

function createRole(ctx) {
  const editor = requireAny(ctx, 'roles.manage');
  const role = { id: ctx.shop.nextId++, description: '', base_kind: 'cashier', system_kind: '', is_system: false, ...roleFields(ctx, editor, null) };
  ctx.shop.roles.push(role);
  return { status: 201, body: roleRecord(ctx.shop, role) };
}

function updateRole(ctx) {
  const editor = requireAny(ctx, 'roles.manage');
  const role = roleOf(ctx);
  if (role.system_kind === 'admin') throw new HttpError(403, { detail: 'دور المدير العام محمي ولا يُعدَّل.' });
  refuseRoleBeyond(editor, role);
  Object.assign(role, roleFields(ctx, editor, role));
  holdersChanged(ctx, role);
  return { body: roleRecord(ctx.shop, role) };
}

function deleteRole(ctx) {
  requireAny(ctx, 'roles.manage');
  const role = roleOf(ctx);
  if (role.is_system) throw new HttpError(400, { detail: 'لا يُحذف دور نظامي.' });
  if (roleRecord(ctx.shop, role).users_count > 0) throw new HttpError(409, { detail: 'الدور مُسنَد إلى مستخدمين — انقلهم أوّلاً إلى دور آخر' });
  ctx.shop.roles.splice(ctx.shop.roles.indexOf(role), 1);
  return { status: 204, body: null };
}

function cloneRole(ctx) {
  const editor = requireAny(ctx, 'roles.manage');
  const role = roleOf(ctx);
  let name = typeof ctx.body?.name === 'string' && ctx.body.name.trim() ? ctx.body.name.trim() : `${role.name} (نسخة)`;
  for (let n = 2; rolesOf(ctx.shop).some((r) => r.name === name); n++) name = `${role.name} (نسخة ${n})`;
  const codes = [...roleCodes(role)];
  refuseRoleBeyond(editor, role);
  const copy = { id: ctx.shop.nextId++, name, description: role.description ?? '', base_kind: role.base_kind ?? 'cashier', system_kind: '', is_system: false, permissions: codes };
  ctx.shop.roles.push(copy);
  return { status: 201, body: roleRecord(ctx.shop, copy) };
}

function roleHolders(ctx) {
  requireAny(ctx, 'users.view', 'roles.manage');
  const role = roleOf(ctx);
  const holders = ctx.shop.users.filter((u) => String(u.access_role) === String(role.id)).map((u) => managedUser(ctx.shop, u));
  return { body: paginate(holders, ctx.url, ctx.req.headers.host, { defaultPageSize: 100 }) };
}

function catalogue(ctx) {
  ctx.user();
  return { body: { groups: CATALOGUE, total: ALL_CODES.length } };
}

module.exports = [
  ['GET', 'auth/users/', listUsers],
  ['POST', 'auth/users/', createUser],
  ['GET', 'auth/users/:id/', getUser],
  ['PUT', 'auth/users/:id/', updateUser],
  ['PATCH', 'auth/users/:id/', updateUser],
  ['DELETE', 'auth/users/:id/', deleteUser],
  ['GET', 'auth/roles/', listRoles],
  ['POST', 'auth/roles/', createRole],
  ['PATCH', 'auth/roles/:id/', updateRole],
  ['PUT', 'auth/roles/:id/', updateRole],
  ['DELETE', 'auth/roles/:id/', deleteRole],
  ['POST', 'auth/roles/:id/clone/', cloneRole],
  ['GET', 'auth/roles/:id/users/', roleHolders],
  ['GET', 'auth/permissions-catalog/', catalogue],
];
module.exports.requireAny = requireAny;
module.exports.holds = holds;
module.exports.isAdministrator = isAdmin;
