'use strict';

const { HttpError, readBody, parseJsonBody, sendJson, globToRegExp } = require('./http-util');
const { messageArrived } = require('./api/contact');
const { storeOf } = require('./api/jobs');
const { seedParties } = require('./party-seed');
const { seedPurchases } = require('./purchase-seed');
const { seedFunds } = require('./api/expenses');
const { seedPharmacy } = require('./api/pharmacy');
const { seedHighlight } = require('./api/updates');
const { patchForTest } = require('./api/drafts');
const { MirrorStore } = require('./mirror/store');
const { generatedCatalogue } = require('./generated-catalogue');
const { generatedOperations } = require('./generated-operations');

const CONTROL_PREFIX = '/__control/';

/**
 * The test's remote control of the server (never under /api/, never logged,
 * never subject to faults). JSON in, JSON out; `shop` (a slug, in the query
 * or the body) picks the shop, the fixture's first shop by default.
 */
const ROUTES = [
  ...require('./chat-control'),
  ['GET', 'state', state],
  ['POST', 'reset', (s) => (s.server.reset(), { ok: true })],
  ['POST', 'offline', setOffline],
  ['GET', 'rules', (s) => s.server.faults.describe()],
  ['POST', 'rules', addRule],
  ['DELETE', 'rules', (s) => (s.server.faults.clearRules(), { ok: true })],
  ['DELETE', /^rules\/(\d+)$/, removeRule],
  ['GET', 'requests', requests],
  ['DELETE', 'requests', (s) => (s.server.log.clear(), { ok: true })],
  ['POST', 'clock', setClock],
  ['POST', 'settings', setSettings],
  ['POST', 'tokens/expire', expireTokens],
  ['POST', 'tokens/company-access', companyAccess],
  ['GET', /^users\/([^/]+)$/, getUser],
  ['PATCH', /^users\/([^/]+)$/, patchUser],
  ['POST', /^phone-challenges\/([^/]+)\/message$/, phoneMessage],
  ['PATCH', 'store-settings', patchStoreSettings],
  ['PUT', 'update', setUpdate],
  ['POST', 'reset-links', resetLink],
  ['GET', 'reports', (s) => ({ error_reports: s.shop.errorReports, devices: [...s.shop.devices.values()] })],
  ['POST', 'feed/push', feedPush],
  ['POST', 'feed/close', feedClose],
  ['GET', 'documents', documents],
  ['POST', 'documents', addDocument],
  ['GET', 'mutations', ({ server, shop }) => server.mutations.list(shop.slug)],
  ['GET', 'balances', (s) => storeOf({ shop: s.shop, server: s.server }).balances()],
  ['POST', 'shift-required', shiftRequired],
  ['POST', 'seed-parties', (s) => seedParties(storeOf({ shop: s.shop, server: s.server }), s.shop.settings.timezone || 'UTC')],
  ['POST', 'seed-purchases', (s) => seedPurchases(storeOf({ shop: s.shop, server: s.server }), s.shop.settings.timezone || 'UTC')],
  ['POST', 'seed-funds', (s) => seedFunds({ shop: s.shop, server: s.server })],
  ['POST', 'seed-pharmacy', (s) => seedPharmacy({ shop: s.shop, server: s.server })],
  ['POST', 'seed-release-highlight', (s) => seedHighlight({ shop: s.shop, server: s.server })],
  ['GET', 'mirror', (s) => mirrorOf(s).describe()],
  ['POST', 'mirror/rows', mirrorRows],
  ['POST', 'mirror/delete', mirrorDelete],
  ['POST', 'mirror/min-valid-cursor', mirrorMinValidCursor],
  ['PATCH', /^drafts\/([^/]+)$/, ({ server, shop, body, params }) => patchForTest(server, shop, params[0], body.changes ?? {})],
  ['POST', 'products/generated', generatedProducts],
  ['POST', 'operations/generated', generatedTrade],
];

async function handleControl(server, req, res, url) {
  const sub = url.pathname.slice(CONTROL_PREFIX.length).replace(/\/$/, '');
  const body = parseJsonBody(await readBody(req)) ?? {};
  for (const [method, pattern, handler] of ROUTES) {
    const match = typeof pattern === 'string' ? (sub === pattern ? [sub] : null) : pattern.exec(sub);
    if (!match || method !== req.method) continue;
    const slug = url.searchParams.get('shop') ?? body.shop ?? server.registry.defaultShop.slug;
    const shop = server.registry.bySlug(slug);
    if (!shop) throw new HttpError(404, { detail: `No shop "${slug}".` });
    sendJson(res, 200, await handler({ server, shop, body, url, params: match.slice(1) }));
    return;
  }
  throw new HttpError(404, { detail: `No control call ${req.method} ${url.pathname}.` });
}

function state({ server }) {
  return {
    port: server.port,
    clock: server.clock.describe(),
    settings: server.settings,
    ...server.faults.describe(),
    shops: server.registry.shops.map((s) => ({
      slug: s.slug,
      hostnames: s.hostnames,
      name: s.settings.name,
      feed_sockets: server.feed.count(s.slug),
    })),
  };
}

/** The shop's documents of one collection (?collection=sales), deleted ones included. */
function documents({ server, shop, url }) {
  const name = url.searchParams.get('collection') ?? '';
  const store = storeOf({ shop, server });
  if (!(name in store.collections)) throw new HttpError(400, { collection: [`One of ${Object.keys(store.collections).join(', ')}.`] });
  return store.collections[name];
}

/** Stores one document as a test needs it (a client with a balance, a payment made elsewhere): {collection, fields}. */
function addDocument({ server, shop, body }) {
  const store = storeOf({ shop, server });
  const name = String(body?.collection ?? '');
  if (!(name in store.collections)) throw new HttpError(400, { collection: [`One of ${Object.keys(store.collections).join(', ')}.`] });
  return store.insert(name, body.fields ?? {});
}

/** Adds `count` generated products to the shop's catalogue (a benchmark's large shop). */
function generatedProducts({ server, shop, body }) {
  const count = body.count;
  if (!Number.isInteger(count) || count < 1 || count > 200_000) throw new HttpError(400, { count: ['A whole number from 1 to 200000.'] });
  storeOf({ shop, server }).seed('products', generatedCatalogue(count));
  return { count };
}

/** Adds `count` generated operations over the last 366 days to the shop's documents and its mirror (a benchmark's busy shop). */
function generatedTrade({ server, shop, body }) {
  const count = body.count;
  if (!Number.isInteger(count) || count < 1 || count > 200_000) throw new HttpError(400, { count: ['A whole number from 1 to 200000.'] });
  const { documents, mirror } = generatedOperations(count, server.clock.now());
  const store = storeOf({ shop, server });
  for (const [name, docs] of Object.entries(documents)) store.seed(name, docs);
  const at = new Date(server.clock.now()).toISOString();
  for (const [label, rows] of Object.entries(mirror)) for (const row of rows) shop.mirror.upsert(label, row, at);
  return { count };
}

function shiftRequired({ shop, body }) {
  shop.requireShift = body.required === true;
  return { required: shop.requireShift };
}

function setOffline({ server, body }) {
  if (typeof body.offline !== 'boolean' && body.offline !== 'api') throw new HttpError(400, { offline: ['true, false or "api".'] });
  server.setOffline(body.offline);
  return { offline: server.faults.offline };
}

function addRule({ server, body }) {
  const { pattern, ...rule } = server.faults.addRule(body);
  return rule;
}

function removeRule({ server, params }) {
  if (!server.faults.removeRule(Number(params[0]))) throw new HttpError(404, { detail: 'No such rule.' });
  return { ok: true };
}

function requests({ server, url }) {
  const path = url.searchParams.get('path');
  return server.log.query({
    pattern: path ? globToRegExp(path) : null,
    method: url.searchParams.get('method')?.toUpperCase() ?? null,
  });
}

/** {frozen: bool}, {now: ISO text or ms}, {advance_ms: n}, or {real: true} to go back to the real time. */
function setClock({ server, body }) {
  const { clock } = server;
  if (body.real === true) clock.reset();
  if (body.now !== undefined) {
    const ms = typeof body.now === 'number' ? body.now : Date.parse(body.now);
    if (!Number.isFinite(ms)) throw new HttpError(400, { now: ['An ISO 8601 time or milliseconds.'] });
    clock.set(ms);
  }
  if (body.advance_ms !== undefined) {
    if (!Number.isFinite(body.advance_ms)) throw new HttpError(400, { advance_ms: ['A number.'] });
    clock.advance(body.advance_ms);
  }
  if (body.frozen === true) clock.freeze();
  if (body.frozen === false) clock.unfreeze();
  return clock.describe();
}

function setSettings({ server, body }) {
  const fields = { access_lifetime_s: 'accessLifetimeS', refresh_lifetime_s: 'refreshLifetimeS' };
  for (const [key, name] of Object.entries(fields)) {
    if (body[key] === undefined) continue;
    if (!(Number.isFinite(body[key]) && body[key] > 0)) throw new HttpError(400, { [key]: ['Seconds > 0.'] });
    server.settings[name] = body[key];
  }
  if (body.rotate_refresh !== undefined) server.settings.rotateRefresh = body.rotate_refresh === true;
  return server.settings;
}

function userNamed(shop, username) {
  const user = shop.userByName(username);
  if (!user) throw new HttpError(404, { detail: `No user "${username}" in shop "${shop.slug}".` });
  return user;
}

/** Ends access tokens now (of one user or all); `refresh: true` ends the refresh tokens too. */
function expireTokens({ server, shop, body }) {
  const userId = body.username ? userNamed(shop, body.username).id : null;
  server.tokens.expire({ shop, userId, refresh: body.refresh === true });
  return { ok: true };
}

/** A token as the platform hands it to a company administrator or to support acting in the shop. */
function companyAccess({ server, shop, body }) {
  const user = userNamed(shop, body.username ?? shop.users[0].username);
  const claims =
    body.kind === 'superadmin'
      ? { acting_superadmin: { id: 900, username: body.actor ?? 'support' } }
      : { acting_company_admin: { id: 800, username: body.actor ?? 'company-admin', company: body.company ?? 'شركة التجربة' } };
  return { token: server.tokens.issueAccess(shop, user, claims) };
}

/** Everything the server holds about a user, the mailed e-mail code included. */
function getUser({ shop, params }) {
  return userNamed(shop, decodeURIComponent(params[0]));
}

/** The user's WhatsApp message for a phone challenge arrived, from `sender` (the challenge's phone by default). */
function phoneMessage({ shop, body, params }) {
  const challenge = shop.phoneChallenges.get(params[0]);
  if (!challenge) throw new HttpError(404, { detail: 'No such challenge.' });
  if (!messageArrived(challenge, body.sender ?? challenge.phone)) throw new HttpError(409, { detail: `The challenge is ${challenge.status}.` });
  return { ok: true };
}

function patchUser({ shop, body, params }) {
  const user = userNamed(shop, decodeURIComponent(params[0]));
  const { shop: _ignored, id, ...changes } = body;
  Object.assign(user, changes);
  return shop.publicUser(user);
}

function patchStoreSettings({ shop, body }) {
  const { shop: _ignored, ...changes } = body;
  Object.assign(shop.settings, changes);
  return shop.settings;
}

function setUpdate({ shop, body }) {
  const { shop: _ignored, ...info } = body;
  shop.updateInfo = info;
  return info;
}

function resetLink({ shop, body }) {
  return { token: shop.issueResetLink(userNamed(shop, body.username)) };
}

/** {event: {...}} is sent as JSON, {raw: "text"} as it is. */
function feedPush({ server, shop, body }) {
  const message = body.raw !== undefined ? String(body.raw) : body.event;
  if (message === undefined) throw new HttpError(400, { event: ['An event object or raw text.'] });
  return { sent: server.feed.push(shop.slug, message) };
}

function feedClose({ server, shop, body }) {
  const code = body.code ?? 1000;
  if (!(Number.isInteger(code) && (code === 1000 || (code >= 3000 && code <= 4999)))) {
    throw new HttpError(400, { code: ['1000 or 3000-4999.'] });
  }
  return { closed: server.feed.close(shop.slug, code, body.reason ?? '') };
}

/** The shop's mirror, its documents written into it first (a row changed here is not overwritten by the store's seed later). */
function mirrorOf({ server, shop }) {
  storeOf({ shop, server });
  return shop.mirror;
}

/** Changes (or adds) rows of one label: {label, rows: [{id, ...}], feed?}; with `feed` the change is announced on the live feed too. */
function mirrorRows({ server, shop, body }) {
  const at = new Date(server.clock.now()).toISOString();
  if (!MirrorStore.knows(body.label) || !Array.isArray(body.rows)) throw new HttpError(400, { detail: 'label and rows' });
  const mirror = mirrorOf({ server, shop });
  const rows = body.rows.map((row) => mirror.upsert(body.label, row, at));
  if (body.feed) for (const row of rows) server.feed.push(shop.slug, { type: 'sync', action: 'updated', model: body.label.split('.')[1], id: String(row.id) });
  return { rows, seq: shop.mirror.seq };
}

/** Deletes rows of one label: {label, ids}; the pull then carries their tombstones. */
function mirrorDelete({ server, shop, body }) {
  if (!MirrorStore.knows(body.label) || !Array.isArray(body.ids)) throw new HttpError(400, { detail: 'label and ids' });
  const mirror = mirrorOf({ server, shop });
  return { deleted: body.ids.filter((id) => mirror.remove(body.label, id)).length, seq: mirror.seq };
}

/** Moves the oldest position the server still continues from: {value?} (now by default). */
function mirrorMinValidCursor({ server, shop, body }) {
  shop.mirror.minValidCursor = body.value ?? new Date(server.clock.now()).toISOString();
  return { min_valid_cursor: shop.mirror.minValidCursor };
}

module.exports = { handleControl, CONTROL_PREFIX };
