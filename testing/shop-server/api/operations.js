'use strict';

const jobs = require('./jobs');

// The journal's search over the entries the job endpoints stored (the
// operations log itself is in reports.js).

const jobList = (path) => jobs.find(([m, p]) => m === 'GET' && p === path)[2];

function page(ctx, list) {
  const q = ctx.url.searchParams;
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 30, 1), 200);
  const number = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  return { count: list.length, next: null, previous: null, results: list.slice((number - 1) * size, number * size) };
}

const contains = (needle, ...fields) => fields.some((f) => f !== null && f !== undefined && String(f).toLowerCase().includes(needle));

const listEntries = jobList('accounting/entries/');

/** The journal: the plain list, or a page of the entries matching `search`. */
function entries(ctx) {
  const all = listEntries(ctx).body;
  const q = ctx.url.searchParams;
  if (!q.has('search') && !q.has('page')) return { body: all };
  const search = (q.get('search') ?? '').trim().toLowerCase();
  const list = [...all].reverse().filter((e) => !search || contains(search, e.entry_number, e.description, e.reference_number));
  return { body: page(ctx, list) };
}

module.exports = [
  // After the job endpoints: replaces their plain list of entries.
  ['GET', 'accounting/entries/', entries],
];
