'use strict';

const { HttpError } = require('../http-util');
const { MirrorStore } = require('../mirror/store');
const { storeOf } = require('./jobs');

// The desktop mirror's endpoints (the mirror is written from the shop's
// documents, so the store is made before the mirror is read), under both bases ("v2/mobile-sync/" and
// the older "mobile-sync/"), by POST (JSON body) or GET (query). The older
// base is only asked by GET.

const MAX_PAGE = 2000;

function pageRequest(ctx) {
  if (ctx.req.method === 'POST') return ctx.body ?? {};
  const q = ctx.url.searchParams;
  let cursors = {};
  try {
    cursors = JSON.parse(q.get('cursors') ?? '{}');
  } catch {
    throw new HttpError(400, { cursors: ['Not valid JSON.'] });
  }
  const labels = q.get('labels');
  return { cursors, page_size: Number(q.get('page_size')), labels: labels ? labels.split(',') : undefined };
}

function pages(bootstrap) {
  return (ctx) => {
    ctx.user();
    storeOf(ctx);
    const r = pageRequest(ctx);
    const pageSize = Math.min(Math.max(Number.parseInt(r.page_size, 10) || 1000, 1), MAX_PAGE);
    if (r.cursors !== undefined && (typeof r.cursors !== 'object' || r.cursors === null || Array.isArray(r.cursors))) {
      throw new HttpError(400, { cursors: ['An object.'] });
    }
    const now = ctx.server.clock.now();
    return { body: ctx.shop.mirror.page({ bootstrap, cursors: r.cursors ?? {}, labels: r.labels, pageSize, now }) };
  };
}

function anchors(ctx) {
  ctx.user();
  const model = ctx.req.method === 'POST' ? ctx.body?.model : ctx.url.searchParams.get('model');
  const raw = ctx.req.method === 'POST' ? ctx.body?.ids : (ctx.url.searchParams.get('ids') ?? '').split(',');
  if (model !== 'clients.Client' && model !== 'suppliers.Supplier') throw new HttpError(400, { model: ['Unknown model.'] });
  const ids = Array.isArray(raw) ? raw.filter((id) => id !== '') : [];
  return { body: ctx.shop.mirror.anchors(model, ids, ctx.server.clock.now(), storeOf(ctx).balances()) };
}

/** Rows by id (the live feed's changes); an id the shop no longer holds comes back as a tombstone. */
function rows(ctx) {
  ctx.user();
  const model = ctx.req.method === 'POST' ? ctx.body?.model : ctx.url.searchParams.get('model');
  const raw = ctx.req.method === 'POST' ? ctx.body?.ids : (ctx.url.searchParams.get('ids') ?? '').split(',');
  if (typeof model !== 'string' || !MirrorStore.knows(model)) throw new HttpError(400, { model: ['Unknown model.'] });
  storeOf(ctx);
  const ids = Array.isArray(raw) ? raw.map(String).filter((id) => id !== '') : [];
  const live = new Map(ctx.shop.mirror.live(model).map((r) => [String(r.id), r]));
  return {
    body: {
      server_time: new Date(ctx.server.clock.now()).toISOString(),
      rows: ids.map((id) => live.get(id) ?? { id, is_deleted: true }),
    },
  };
}

const routes = [];
for (const base of ['v2/mobile-sync/', 'mobile-sync/']) {
  const methods = base.startsWith('v2') ? ['POST', 'GET'] : ['GET'];
  for (const method of methods) {
    routes.push([method, `${base}pull/`, pages(false)]);
    routes.push([method, `${base}bootstrap/`, pages(true)]);
    routes.push([method, `${base}anchors/`, anchors]);
    routes.push([method, `${base}rows/`, rows]);
  }
}

module.exports = routes;
