'use strict';

const { HttpError, paginate } = require('../http-util');
const { storeOf } = require('./jobs');
const { toMilli, text } = require('../party-ledger');

// What the client and supplier endpoints share: the party record with its
// computed balance, deleted ones included when asked, pages and filters.

/** Every party of the collection, deleted ones too, each with its balance. */
function allParties(ctx, collection) {
  const store = storeOf(ctx);
  const balances = store.balances()[collection];
  return (store.collections[collection] ?? []).map((d) => ({ ...d, balance: balances[String(d.id)] ?? '0.00' }));
}

/** The stored party (deleted ones too) or a 404. */
function storedParty(ctx, collection, id = ctx.params[0]) {
  const doc = (storeOf(ctx).collections[collection] ?? []).find((d) => String(d.id) === String(id));
  if (!doc) throw new HttpError(404, { detail: 'Not found.' });
  return doc;
}

function withBalance(ctx, collection, doc) {
  return { ...doc, balance: storeOf(ctx).balances()[collection][String(doc.id)] ?? '0.00' };
}

/** A searched or searching text as the server compares it: lower case, Arabic-Indic and Persian digits as ASCII. */
const searchFold = (v) => String(v ?? '').toLowerCase().replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (d) => String(d.charCodeAt(0) - (d >= '\u06f0' ? 0x06f0 : 0x0660)));

const flag = (v) => (v === null ? null : ['1', 'true', 'yes'].includes(v) ? true : ['0', 'false', 'no'].includes(v) ? false : null);

/** Answers a page when the query asks for one, else the plain list. */
function pageOrList(ctx, rows) {
  const q = ctx.url.searchParams;
  if (!q.has('page') && !q.has('page_size')) return { body: rows };
  return { body: paginate(rows, ctx.url, ctx.req.headers.host, { defaultPageSize: 50, maxPageSize: 500 }) };
}

const collator = new Intl.Collator('ar');

/** Days since the last document of the party naming it in `field` of the collections, or Infinity. */
function daysSinceLast(ctx, collections, field, id, dateFields) {
  const store = storeOf(ctx);
  let last = null;
  for (const c of collections) {
    for (const d of store.list(c)) {
      if (String(d[field]) !== String(id) || d.is_cancelled) continue;
      const date = dateFields.map((f) => d[f]).find(Boolean) ?? d.created_at;
      if (!last || String(date) > last) last = String(date);
    }
  }
  if (!last) return { days: Infinity, last: null };
  return { days: Math.max(0, Math.floor((ctx.server.clock.now() - Date.parse(last.slice(0, 10))) / 86_400_000)), last };
}

function inDateRange(value, from, to) {
  const day = String(value ?? '').slice(0, 10);
  return (!from || day >= from) && (!to || day <= to);
}

const sumPositive = (rows) => rows.reduce((s, r) => s + Math.max(0, toMilli(r.balance)), 0);
const sumNegative = (rows) => rows.reduce((s, r) => s + Math.max(0, -toMilli(r.balance)), 0);

/** The directory's list and its filter summary over `filtered(ctx)`, the two sums under the given names. */
function directory(filtered, [positive, negative]) {
  return {
    list: (ctx) => (ctx.user(), pageOrList(ctx, filtered(ctx))),
    filterSummary: (ctx) => {
      ctx.user();
      const rows = filtered(ctx);
      return { body: { count: rows.length, [positive]: text(sumPositive(rows)), [negative]: text(sumNegative(rows)) } };
    },
  };
}

module.exports = { directory, allParties, storedParty, withBalance, flag, searchFold, pageOrList, collator, daysSinceLast, inDateRange, sumPositive, sumNegative };
