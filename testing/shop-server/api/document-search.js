'use strict';

const { storeOf } = require('./jobs');
const { shiftsStore } = require('./shifts');
const { chequesStore } = require('./cheques');
const { radarOf } = require('./radar');
const { onlineOrdersOf } = require('./online-orders');
const { draftsOf } = require('./drafts');

// The shop's documents as a chat card names them: every kind a message can
// attach or a conversation can be about, each with the title and the line
// under it that the picker shows. Search and cards read the same rows, so a
// card always carries the title the picker offered.

const str = (v) => (v === null || v === undefined ? '' : String(v));
const money = (v) => (v === null || v === undefined || v === '' ? '' : str(v));

const KINDS = {
  sale: (ctx) => storeOf(ctx).list('sales').filter((s) => !s.is_cancelled)
    .map((s) => ({ id: s.id, title: s.serial || `#${s.id}`, subtitle: [s.client_name, money(s.final_total ?? s.amount)].filter(Boolean).join(' · ') })),
  purchase: (ctx) => storeOf(ctx).list('purchases').filter((p) => !p.is_cancelled)
    .map((p) => ({ id: p.id, title: p.serial || `#${p.id}`, subtitle: [p.supplier_name ?? storeOf(ctx).find('suppliers', p.supplier)?.supplier_name, money(p.total_amount)].filter(Boolean).join(' · '), extra: [p.invoice_number] })),
  draft_sale: (ctx) => draftsOf(ctx).list.filter((d) => !d.is_deleted && !d.archived_at)
    .map((d) => ({ id: d.id, title: `فاتورة معلّقة #${d.number}`, subtitle: [d.client_name, money(d.total)].filter(Boolean).join(' · ') })),
  client: (ctx) => storeOf(ctx).list('clients').filter((c) => !c.is_deleted)
    .map((c) => ({ id: c.id, title: c.client_name, subtitle: c.phone ?? '' })),
  supplier: (ctx) => storeOf(ctx).list('suppliers').filter((s) => !s.is_deleted)
    .map((s) => ({ id: s.id, title: s.supplier_name, subtitle: s.phone ?? '' })),
  cheque: (ctx) => chequesStore(ctx).list('cheques')
    .map((c) => ({ id: c.id, title: `شيك ${c.cheque_number}`, subtitle: [c.bank_name, money(c.amount), c.due_date].filter(Boolean).join(' · '), extra: [c.drawer_name, c.beneficiary_name] })),
  shift: (ctx) => shiftsStore(ctx).list('shifts')
    .map((s) => ({ id: s.id, title: `وردية #${s.shift_number ?? s.id}`, subtitle: str(s.opened_at).slice(0, 10) })),
  stocktake: (ctx) => storeOf(ctx).list('stocktakes')
    .map((s) => ({ id: s.id, title: s.name || s.serial, subtitle: s.serial ?? '' })),
  radar_alert: (ctx) => radarOf(ctx).alerts
    .map((a) => ({ id: a.id, title: a.title || a.rule_code, subtitle: a.source_ref ?? '', extra: [a.rule_code] })),
  online_order: (ctx) => onlineOrdersOf(ctx).orders
    .map((o) => ({ id: o.id, title: o.order_code || `#${o.id}`, subtitle: [o.customer_name, o.primary_phone].filter(Boolean).join(' · ') })),
  expense: (ctx) => storeOf(ctx).list('expenses').filter((e) => !e.is_cancelled && !e.reversed_expense)
    .map((e) => ({ id: e.id, title: e.serial || `#${e.id}`, subtitle: [e.category_name, e.description, money(e.amount)].filter(Boolean).join(' · ') })),
};

const fold = (s) => str(s).toLowerCase().trim();

/** Whether this server knows a document kind. */
const knownKind = (type) => Object.hasOwn(KINDS, type);

/** Up to 20 documents of one kind whose title, line or reference holds the query; newest first. */
function searchDocuments(ctx, type, query) {
  if (!knownKind(type)) return [];
  const q = fold(query);
  return KINDS[type](ctx)
    .filter((r) => !q || [r.title, r.subtitle, ...(r.extra ?? [])].some((f) => fold(f).includes(q)))
    .reverse().slice(0, 20)
    .map((r) => ({ entity_type: type, entity_id: str(r.id), title: str(r.title), subtitle: str(r.subtitle) }));
}

/** One document as a card: its picker title, or the kind's label and id when it is gone. */
function documentCard(ctx, type, id, label) {
  const row = knownKind(type) ? KINDS[type](ctx).find((r) => str(r.id) === str(id)) : undefined;
  return { entity_type: type, entity_id: str(id), accessible: true, title: row ? str(row.title) : `${label} #${id}`, subtitle: row ? str(row.subtitle) : '' };
}

module.exports = { searchDocuments, documentCard, knownKind };
