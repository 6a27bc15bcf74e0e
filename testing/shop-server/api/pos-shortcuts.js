'use strict';

const { HttpError } = require('../http-util');
const { holds } = require('./users');

// The tills' key overrides: the shop's layer (store-settings/pos-shortcuts/,
// written by users who manage settings) and each user's own (auth/me/...).
// Both keep whatever map of action id to key lists they are given.

function overridesOf(body) {
  const o = body?.overrides;
  if (!o || typeof o !== 'object' || Array.isArray(o)) throw new HttpError(400, { overrides: ['يجب أن تكون الاختصارات كائناً.'] });
  return o;
}

function mine(ctx) {
  const user = ctx.user();
  ctx.shop.userShortcuts ??= new Map();
  if (ctx.req.method === 'PUT') ctx.shop.userShortcuts.set(String(user.id), overridesOf(ctx.body));
  return { body: { overrides: ctx.shop.userShortcuts.get(String(user.id)) ?? {} } };
}

function shop(ctx) {
  const user = ctx.user();
  if (ctx.req.method === 'PUT') {
    if (!holds(user, 'settings.manage')) throw new HttpError(403, { detail: 'ليست لديك صلاحية تعديل افتراضيات المحل.' });
    ctx.shop.storeShortcuts = overridesOf(ctx.body);
  }
  return { body: { overrides: ctx.shop.storeShortcuts ?? {} } };
}

module.exports = [
  ['GET', 'auth/me/pos-shortcuts/', mine],
  ['PUT', 'auth/me/pos-shortcuts/', mine],
  ['GET', 'store-settings/pos-shortcuts/', shop],
  ['PUT', 'store-settings/pos-shortcuts/', shop],
];
