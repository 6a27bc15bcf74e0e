'use strict';

const jobs = require('./jobs');

// The operations log and the journal's search, read from the documents the
// job endpoints stored: one row per document, newest first, searched in
// the counterparty, number, note, recipient, fund and id.

const jobList = (path) => jobs.find(([m, p]) => m === 'GET' && p === path)[2];

// [list path, type, label, direction, counterparty kind]
const KINDS = [
  ['sales/', 'sale', 'فاتورة بيع', 'in', 'client'],
  ['sales/returns/', 'sale_return', 'مرتجع بيع', 'out', 'client'],
  ['payments/', 'payment', 'سند زبون', 'in', 'client'],
  ['purchases/', 'purchase', 'فاتورة شراء', 'out', 'supplier'],
  ['purchases/returns/', 'purchase_return', 'مرتجع شراء', 'in', 'supplier'],
  ['payments/supplier-payments/', 'supplier_payment', 'سند مورّد', 'out', 'supplier'],
  ['expenses/', 'expense', 'مصروف', 'out', 'category'],
  ['funds/transfers/', 'transfer', 'تحويل بين الصناديق', 'internal', null],
].filter(([path]) => jobs.some(([m, p]) => m === 'GET' && p === path));

const names = (ctx, path, field) => new Map(jobList(path)(ctx).body.map((d) => [String(d.id), d[field]]));

function rows(ctx) {
  const clients = names(ctx, 'clients/', 'client_name');
  const suppliers = names(ctx, 'suppliers/', 'supplier_name');
  const funds = names(ctx, 'funds/', 'fund_name');
  const out = [];
  for (const [path, type, typeLabel, direction, kind] of KINDS) {
    for (const d of jobList(path)(ctx).body) {
      const partyId = kind === 'client' ? d.client : kind === 'supplier' ? d.supplier : kind === 'category' ? d.category : null;
      const counterparty = kind === 'client' ? clients.get(String(partyId)) ?? d.client_name ?? 'زبون نقدي'
        : kind === 'supplier' ? suppliers.get(String(partyId)) ?? d.supplier_name ?? '' : d.category_name ?? d.description ?? '';
      out.push({
        id: d.id, serial: d.serial ?? d.invoice_serial ?? d.return_serial ?? null, type, typeLabel, direction, counterparty, counterpartyKind: kind,
        counterpartyId: partyId ?? null, recipient: d.recipient ?? '', amount: Number(d.final_total ?? d.amount ?? d.total ?? 0),
        fundName: funds.get(String(d.fund ?? d.source_fund)) ?? '', note: d.notes ?? d.note ?? '', date: d.date ?? d.created_at,
        is_cancelled: d.is_cancelled === true,
      });
    }
  }
  return out.sort((a, b) => String(b.date).localeCompare(String(a.date)));
}

function page(ctx, list) {
  const q = ctx.url.searchParams;
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 30, 1), 200);
  const number = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  return { count: list.length, next: null, previous: null, results: list.slice((number - 1) * size, number * size) };
}

const contains = (needle, ...fields) => fields.some((f) => f !== null && f !== undefined && String(f).toLowerCase().includes(needle));

function operations(ctx) {
  ctx.user();
  const search = (ctx.url.searchParams.get('search') ?? '').trim().toLowerCase();
  const list = rows(ctx).filter((r) => !search || contains(search, r.counterparty, r.serial, r.note, r.recipient, r.fundName, r.id));
  return { body: page(ctx, list) };
}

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
  ['GET', 'audit/operations/', operations],
  // After the job endpoints: replaces their plain list of entries.
  ['GET', 'accounting/entries/', entries],
];
