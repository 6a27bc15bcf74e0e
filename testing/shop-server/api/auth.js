'use strict';

const { HttpError, paginate, requireFields } = require('../http-util');
const { secretsEqual } = require('../shops');
const { REFRESH_COOKIE } = require('../tokens');

const REQUIRED = ['This field is required.'];
const BAD_CREDENTIALS = 'لا يوجد حساب نشط بهذه البيانات.';
const BAD_REFRESH = { detail: 'Token is invalid or expired', code: 'token_not_valid' };

/** Web mode keeps the refresh token in a cookie the page cannot read. */
function cookieMode(ctx) {
  return ctx.req.headers['x-refresh-cookie'] === '1';
}

function refreshCookie(token, maxAgeS) {
  return `${REFRESH_COOKIE}=${encodeURIComponent(token)}; Path=/api/auth/; HttpOnly; SameSite=Lax; Max-Age=${maxAgeS}`;
}

function clearedRefreshCookie() {
  return `${REFRESH_COOKIE}=; Path=/api/auth/; HttpOnly; SameSite=Lax; Max-Age=0`;
}

/** The refresh token a call names: the body's, else (cookie mode) the cookie's. */
function givenRefresh(ctx) {
  if (typeof ctx.body?.refresh === 'string' && ctx.body.refresh !== '') return ctx.body.refresh;
  return ctx.cookies[REFRESH_COOKIE] ?? null;
}

/** The sign-in answer: both tokens in the body, or the refresh token as a cookie. */
function session(ctx, user) {
  const { tokens, settings } = ctx.server;
  const access = tokens.issueAccess(ctx.shop, user);
  const refresh = tokens.issueRefresh(ctx.shop, user);
  const body = { access, user: ctx.shop.publicUser(user) };
  if (!cookieMode(ctx)) return { body: { ...body, refresh } };
  return { body, cookies: [refreshCookie(refresh, settings.refreshLifetimeS)] };
}

function login(ctx) {
  requireFields(ctx.body, 'username', 'password');
  const user = ctx.shop.authenticate(ctx.body.username, ctx.body.password);
  if (!user) throw new HttpError(401, { detail: BAD_CREDENTIALS });
  return session(ctx, user);
}

function quickLogin(ctx) {
  if (ctx.body?.user_id === undefined) throw new HttpError(400, { user_id: REQUIRED });
  requireFields(ctx.body, 'pin');
  const user = ctx.shop.userById(ctx.body.user_id);
  if (!user || !user.is_active || !secretsEqual(user.quick_pin, ctx.body.pin)) {
    throw new HttpError(401, { detail: 'الرمز غير صحيح' });
  }
  return session(ctx, user);
}

function refresh(ctx) {
  const { tokens, settings } = ctx.server;
  const token = givenRefresh(ctx);
  if (token === null) throw new HttpError(400, { refresh: REQUIRED });
  const record = tokens.verifyRefresh(ctx.shop, token);
  const user = record && ctx.shop.userById(record.userId);
  if (!user || !user.is_active) throw new HttpError(401, BAD_REFRESH);
  const access = tokens.issueAccess(ctx.shop, user);
  if (!settings.rotateRefresh) return { body: { access } };
  tokens.revokeRefresh(token);
  const next = tokens.issueRefresh(ctx.shop, user);
  if (!cookieMode(ctx) && typeof ctx.body?.refresh === 'string') return { body: { access, refresh: next } };
  return { body: { access }, cookies: [refreshCookie(next, settings.refreshLifetimeS)] };
}

/** Revocation succeeds for unknown or already revoked tokens too: the client only wants it gone. */
function logout(ctx) {
  const token = givenRefresh(ctx);
  if (token !== null) ctx.server.tokens.revokeRefresh(token);
  const cookies = ctx.cookies[REFRESH_COOKIE] !== undefined ? [clearedRefreshCookie()] : [];
  return { body: { detail: 'تم تسجيل الخروج.' }, cookies };
}

function me(ctx) {
  return { body: ctx.shop.publicUser(ctx.user()) };
}

function activeUsers(ctx) {
  ctx.user();
  const users = ctx.shop.users
    .filter((u) => u.is_active)
    .map((u) => {
      const { id, username, full_name, role, role_display, has_quick_pin } = ctx.shop.publicUser(u);
      return { id, username, full_name, role, role_display, has_quick_pin };
    });
  return { body: paginate(users, ctx.url, ctx.req.headers.host) };
}

function confirmAction(ctx) {
  const user = ctx.user();
  requireFields(ctx.body, 'pin');
  const secret = user.quick_pin ? user.quick_pin : user.password;
  if (!secretsEqual(secret, ctx.body.pin)) throw new HttpError(401, { detail: 'الرمز غير صحيح' });
  return { body: { detail: 'ok' } };
}

function resetRequestInfo(ctx) {
  return { body: { enabled: ctx.shop.passwordResetEmailEnabled } };
}

function resetRequest(ctx) {
  if (!ctx.shop.passwordResetEmailEnabled) {
    throw new HttpError(503, { detail: 'استعادة كلمة المرور بالبريد الإلكتروني غير مفعّلة حالياً.' });
  }
  const identifier = typeof ctx.body?.identifier === 'string' ? ctx.body.identifier.trim() : '';
  if (identifier === '') throw new HttpError(400, { identifier: REQUIRED });
  const user = ctx.shop.users.find(
    (u) => u.is_active && (u.username === identifier || (u.email && u.email === identifier)),
  );
  // The answer is the same whether or not the account exists.
  if (user?.email) ctx.shop.issueResetLink(user);
  return { body: { detail: 'إذا كان لهذا الحساب بريد إلكتروني مسجّل لدينا، فقد أرسلنا إليه رابط استعادة كلمة المرور.' } };
}

function resetLinkUser(ctx) {
  const token = ctx.req.headers['x-reset-token'] ?? '';
  const user = ctx.shop.userById(ctx.shop.resetLinks.get(token));
  if (!user) throw new HttpError(400, { detail: 'الرابط غير صالح أو انتهت صلاحيته.' });
  return { token, user };
}

function resetLinkInfo(ctx) {
  const { user } = resetLinkUser(ctx);
  return { body: { username: user.username, full_name: user.full_name, store_name: ctx.shop.settings.name } };
}

function resetPassword(ctx) {
  const { token, user } = resetLinkUser(ctx);
  const { password, password_confirm } = ctx.body ?? {};
  if (typeof password !== 'string' || password.length < 8) {
    throw new HttpError(400, { password: ['كلمة المرور قصيرة جداً.'] });
  }
  if (password !== password_confirm) throw new HttpError(400, { password_confirm: ['الكلمتان غير متطابقتين.'] });
  user.password = password;
  delete user.quick_pin;
  ctx.shop.resetLinks.delete(token);
  ctx.server.tokens.expire({ shop: ctx.shop, userId: user.id, refresh: true });
  return { body: { username: user.username, full_name: user.full_name, store_name: ctx.shop.settings.name } };
}

module.exports = [
  ['POST', 'auth/login/', login],
  ['POST', 'auth/quick-login/', quickLogin],
  ['POST', 'auth/refresh/', refresh],
  ['POST', 'auth/logout/', logout],
  ['GET', 'auth/me/', me],
  ['GET', 'auth/active-users/', activeUsers],
  ['POST', 'auth/confirm-action/', confirmAction],
  ['GET', 'auth/password-reset/request/', resetRequestInfo],
  ['POST', 'auth/password-reset/request/', resetRequest],
  ['GET', 'auth/password-reset/', resetLinkInfo],
  ['POST', 'auth/password-reset/', resetPassword],
];
