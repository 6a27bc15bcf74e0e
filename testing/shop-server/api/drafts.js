'use strict';

const { HttpError } = require('../http-util');
const { normaliseHeldPolicy } = require('./held-policy');
const { storeOf } = require('./jobs');
const { statementPdf } = require('./draft-statement');
const { holds } = require('./users');

// The shop's shared drafts (held invoices and proformas): numbered per shop,
// revisions with a history, an edit lease per device under "single_editor",
// takeover (at once, or after the holder's answer or wait on the server's
// clock under "ask_holder"), the four conflict policies' outcomes for a save
// against an older revision, hand-over, customer copies and locks,
// reservations and the statement PDF. Every change is announced on the feed
// as model "DraftSale". A sale naming `draft` approves it (see closeBySale).

const CONTENT_SKIP = new Set(['id', 'created_at', 'updated_at', 'client_uuid', 'server_id', 'server_seen_at', 'kind', 'base_rev', 'total']);

function canonical(value, top) {
  if (value === undefined) return 'null';
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  if (Array.isArray(value)) return `[${value.map((v) => canonical(v, false)).join(',')}]`;
  return `{${Object.keys(value).filter((k) => value[k] !== undefined && !(top && CONTENT_SKIP.has(k))).sort()
    .map((k) => `${JSON.stringify(k)}:${canonical(value[k], false)}`).join(',')}}`;
}
const fingerprint = (payload) => canonical(payload ?? {}, true);

function stateOf(ctx) {
  ctx.shop.drafts ??= { list: [], nextNumber: 1, nextId: 1 };
  const st = ctx.shop.drafts;
  if (!st.seeded) {
    st.seeded = true;
    if (ctx.shop.slug === 'demo') seed(ctx, st);
  }
  return st;
}

const policyOf = (ctx) => normaliseHeldPolicy(ctx.shop.settings.held_policy ?? {});
const iso = (ms) => new Date(ms).toISOString();
const nowOf = (ctx) => ctx.server.clock.now();
const nameOf = (u) => u?.full_name || u?.username || '';
const isManager = (u) => holds(u, 'sales.held_view_all');
const hasPerm = holds;
const deviceOf = (ctx) => String(ctx.body?.device ?? ctx.url.searchParams.get('device') ?? '');
const announce = (ctx, d) => ctx.server.feed.push(ctx.shop.slug, { type: 'sync', action: 'updated', model: 'DraftSale', id: d.id });

function leaseActive(ctx, d) {
  return d.lease && d.lease.expires_at > nowOf(ctx) ? d.lease : null;
}

function canEdit(ctx, d, user, device) {
  const p = policyOf(ctx);
  if (d.approved_at || d.is_deleted || d.is_locked) return false;
  if (p.edit_mode === 'owner_only') return isManager(user) || String(d.assigned_to ?? d.created_by) === String(user.id);
  if (p.edit_mode === 'single_editor') {
    const lease = leaseActive(ctx, d);
    return !lease || lease.device === device;
  }
  return true;
}

/** The draft as this user on this device sees it. */
function view(ctx, d, outcome) {
  const user = ctx.user();
  const device = deviceOf(ctx);
  const p = policyOf(ctx);
  const lease = leaseActive(ctx, d);
  const { revisions, lease: _l, takeover, client_uuid: _c, ...rest } = d;
  const out = {
    ...rest,
    lease: lease ? { mine: lease.device === device, holder_name: lease.user_name } : null,
    takeover_requested_by: takeover?.by ?? null,
    takeover_requested_by_name: takeover?.by_name ?? '',
    takeover_requested_at: takeover ? iso(takeover.at) : null,
    can: {
      edit: canEdit(ctx, d, user, device),
      approve: p.approve_who === 'anyone' || hasPerm(user, 'sales.held_approve')
        || (p.approve_who === 'owner_or_permission' && String(d.created_by) === String(user.id)),
      resolve: p.conflict_resolver === 'anyone' || isManager(user) || (p.conflict_resolver === 'owner' && String(d.created_by) === String(user.id)),
    },
  };
  if (outcome !== undefined) out.outcome = outcome;
  return out;
}

function findDraft(ctx, { live = true } = {}) {
  const d = stateOf(ctx).list.find((x) => x.id === ctx.params[0]);
  if (!d || (live && d.is_deleted && ctx.req.method !== 'GET')) throw new HttpError(404, { detail: 'لم تعد هذه الفاتورة موجودة' });
  return d;
}

function event(ctx, d, name, note = '') {
  const user = ctx.user();
  Object.assign(d, { last_event: name, last_event_at: iso(nowOf(ctx)), last_event_by: user.id, last_event_by_name: nameOf(user), last_event_note: note, updated_at: iso(nowOf(ctx)) });
}

function addRevision(ctx, d, payload, eventName, { status = 'head', note = '', overwrote = null } = {}) {
  const user = ctx.user();
  const rev = d.revisions.length + 1;
  d.revisions.push({ rev, event: eventName, status, user_name: nameOf(user), payload: structuredClone(payload), note, overwrote_rev: overwrote, created_at: iso(nowOf(ctx)) });
  return rev;
}

function setHead(d, rev) {
  const r = d.revisions[rev - 1];
  d.head_rev = rev;
  d.payload = structuredClone(r.payload);
  d.total = String(r.payload.total ?? d.total);
  d.client_name = String(r.payload.client_name ?? d.client_name);
  d.client = r.payload.client_id === 'cash' ? null : (r.payload.client_id ?? null);
}

/** A body's snapshot, checked: an object with lines, a kind, a readable total. */
function readSave(body) {
  const payload = body?.payload;
  if (!payload || typeof payload !== 'object' || Array.isArray(payload) || !Array.isArray(payload.lines)) {
    throw new HttpError(400, { detail: 'الفاتورة بلا أصناف صالحة', code: 'invalid_payload' });
  }
  if (!payload.lines.length) throw new HttpError(400, { detail: 'لا توجد أصناف لحفظها', code: 'empty' });
  const kind = body.kind ?? 'held';
  if (kind !== 'held' && kind !== 'draft') throw new HttpError(400, { detail: 'نوع غير معروف', code: 'invalid_kind' });
  if (!/^-?\d+(\.\d+)?$/.test(String(body.total ?? payload.total ?? ''))) throw new HttpError(400, { detail: 'إجمالي غير صالح', code: 'invalid_total' });
  return { payload, kind };
}

function newDraft(ctx, st, { payload, kind, auto, clientUuid, branchedFrom = null, originApproved = false }) {
  const user = ctx.user();
  const now = iso(nowOf(ctx));
  const d = {
    id: `dr-${st.nextId++}`, number: st.nextNumber++, kind, client: null, client_name: '', total: '0', payload: null, head_rev: 0,
    approved_rev: null, proforma_rev: null, created_at: now, updated_at: now, created_by: user.id, created_by_name: nameOf(user),
    updated_by_name: nameOf(user), assigned_to: null, assigned_to_name: '', assigned_by_name: '', opened_by: null, opened_by_name: '',
    opened_at: null, lease: null, takeover: null, has_conflict: false, is_stale: false, is_locked: false,
    is_private: auto === true && policyOf(ctx).auto_hold_private, approved_at: null, approved_by_name: '', approved_sale_serial: '',
    is_deleted: false, delete_reason: '', archived_at: null, branched_from_number: branchedFrom, branch_origin_approved: originApproved,
    last_event: 'created', last_event_at: now, last_event_by: user.id, last_event_by_name: nameOf(user), last_event_note: '',
    client_uuid: clientUuid ?? null, revisions: [],
  };
  setHead(d, addRevision(ctx, d, payload, 'created'));
  st.list.unshift(d);
  return d;
}

function visible(ctx, d, user) {
  const p = policyOf(ctx);
  const rule = d.kind === 'draft' ? p.draft_visibility : p.held_visibility;
  const own = String(d.created_by) === String(user.id) || String(d.assigned_to) === String(user.id);
  if (d.is_private && !own) return false;
  if (rule === 'owner') return own;
  if (rule === 'owner_and_managers') return own || isManager(user);
  return true;
}

function list(ctx) {
  const user = ctx.user();
  const scope = ctx.url.searchParams.get('scope');
  const rows = stateOf(ctx).list.filter((d) => visible(ctx, d, user)).filter((d) => {
    if (scope === 'deleted') return d.is_deleted;
    if (scope === 'archived') return !d.is_deleted && d.archived_at && !d.approved_at;
    return !d.is_deleted && !d.archived_at && !d.approved_at;
  });
  return { body: rows.map((d) => view(ctx, d)) };
}

function getOne(ctx) {
  ctx.user();
  return { body: view(ctx, findDraft(ctx, { live: false })) };
}

function create(ctx) {
  ctx.user();
  const st = stateOf(ctx);
  const { payload, kind } = readSave(ctx.body);
  const uuid = typeof ctx.body.client_uuid === 'string' && ctx.body.client_uuid ? ctx.body.client_uuid : null;
  const again = uuid && st.list.find((d) => d.client_uuid === uuid && !d.is_deleted);
  if (again) return { status: 200, body: view(ctx, again, '') };
  const d = newDraft(ctx, st, { payload, kind, auto: ctx.body.auto, clientUuid: uuid });
  announce(ctx, d);
  return { status: 201, body: view(ctx, d, '') };
}

/** Lines of two snapshots together; on the same product the preferred side's line. */
function mergeLines(mine, theirs, preferMine = true) {
  const key = (l) => `${l.product_id ?? l.product_name}|${l.unit?.id ?? ''}`;
  const out = new Map();
  for (const l of preferMine ? theirs.lines : mine.lines) out.set(key(l), l);
  for (const l of preferMine ? mine.lines : theirs.lines) out.set(key(l), l);
  const lines = [...out.values()];
  const total = lines.reduce((s, l) => s + Number(l.total ?? 0) + Number(l.amount_adjustment ?? 0), 0);
  const decimals = Math.max(...lines.map((l) => (String(l.total ?? '').split('.')[1] ?? '').length), 0);
  return { ...(preferMine ? mine : theirs), lines, total: total.toFixed(decimals) };
}

function save(ctx) {
  const user = ctx.user();
  const st = stateOf(ctx);
  const d = findDraft(ctx);
  const device = deviceOf(ctx);
  const { payload, kind } = readSave(ctx.body);
  const p = policyOf(ctx);
  const base = ctx.body.base_rev !== undefined && ctx.body.base_rev !== null ? Number(ctx.body.base_rev)
    : ctx.body.expected_updated_at === d.updated_at ? d.head_rev : ctx.body.expected_updated_at ? 0 : NaN;
  if (!Number.isInteger(base) || base < 0) throw new HttpError(400, { detail: 'النسخة المرسلة غير صالحة', code: 'invalid_rev' });
  if (base > d.head_rev) throw new HttpError(400, { detail: `لا توجد النسخة ${base} — آخر نسخة ${d.head_rev}`, code: 'unknown_rev', draft: view(ctx, d) });
  if (d.approved_at) {
    if (p.conflict_policy === 'linked_copy') {
      const copy = newDraft(ctx, st, { payload, kind, branchedFrom: d.number, originApproved: true });
      announce(ctx, copy);
      return { status: 201, body: view(ctx, copy, 'branched') };
    }
    throw new HttpError(409, { detail: 'اعتُمدت هذه الفاتورة من قبل', code: 'approved', draft: view(ctx, d) });
  }
  if (d.is_locked) throw new HttpError(423, { detail: 'مقفلة بعد طباعتها أو إرسالها للزبون', code: 'locked', draft: view(ctx, d) });
  const lease = leaseActive(ctx, d);
  if (p.edit_mode === 'single_editor' && lease && lease.device !== device) {
    throw new HttpError(423, { detail: `يكملها ${lease.user_name} الآن`, code: 'leased', draft: view(ctx, d) });
  }
  if (p.edit_mode === 'owner_only' && !canEdit(ctx, d, user, device)) throw new HttpError(403, { detail: 'لصاحبها فقط', code: 'owner_only' });
  // The same cart sent again (a retry after a lost answer): nothing new.
  if (fingerprint(payload) === fingerprint(d.payload) && kind === d.kind) return { body: view(ctx, d, '') };
  let outcome = '';
  if (base === d.head_rev) {
    setHead(d, addRevision(ctx, d, payload, 'edited'));
    d.kind = kind;
    event(ctx, d, 'edited');
  } else if (p.conflict_policy === 'keep_both_inside') {
    addRevision(ctx, d, payload, 'conflict', { status: 'conflict', note: `على النسخة ${base}` });
    d.has_conflict = true;
    event(ctx, d, 'conflict', nameOf(user));
    outcome = 'conflict';
  } else if (p.conflict_policy === 'auto_merge') {
    setHead(d, addRevision(ctx, d, mergeLines(payload, d.payload), 'merged', { note: `دمج مع النسخة ${d.head_rev}` }));
    event(ctx, d, 'edited');
    outcome = 'merged';
  } else if (p.conflict_policy === 'last_wins') {
    const over = d.head_rev;
    setHead(d, addRevision(ctx, d, payload, 'overwritten', { note: `كتب فوق (النسخة ${over})`, overwrote: over }));
    event(ctx, d, 'overwritten', `${nameOf(user)} كتب فوق النسخة ${over}`);
    outcome = 'overwritten';
  } else {
    const copy = newDraft(ctx, st, { payload, kind, branchedFrom: d.number });
    announce(ctx, copy);
    return { status: 201, body: view(ctx, copy, 'branched') };
  }
  d.updated_by_name = nameOf(user);
  announce(ctx, d);
  return { body: view(ctx, d, outcome) };
}

const letters = (s) => [...String(s ?? '').replace(/[\s\u064B-\u065F\u0670\u0640]/gu, '')].length;

function remove(ctx) {
  ctx.user();
  const d = findDraft(ctx);
  const reason = String(ctx.body?.reason ?? '').trim();
  if (letters(reason) < 10) throw new HttpError(400, { detail: 'سبب الحذف إلزامي (10 أحرف على الأقل)', code: 'reason_required' });
  Object.assign(d, { is_deleted: true, delete_reason: reason, lease: null });
  event(ctx, d, 'deleted', reason);
  announce(ctx, d);
  return { body: view(ctx, d) };
}

/** Gives the lease to this user and device. */
function grantLease(ctx, d) {
  const user = ctx.user();
  const p = policyOf(ctx);
  d.lease = { user_id: user.id, user_name: nameOf(user), device: deviceOf(ctx), expires_at: nowOf(ctx) + p.edit_lease_seconds * 1000 };
}

const ACTIONS = {
  open(ctx, d) {
    const user = ctx.user();
    const p = policyOf(ctx);
    const lease = leaseActive(ctx, d);
    if (p.edit_mode !== 'free' && !d.approved_at && (!lease || lease.device === deviceOf(ctx)) && canEdit(ctx, d, user, deviceOf(ctx))) grantLease(ctx, d);
    Object.assign(d, { opened_by: user.id, opened_by_name: nameOf(user), opened_at: iso(nowOf(ctx)) });
    event(ctx, d, 'opened');
  },
  renew(ctx, d) {
    const lease = leaseActive(ctx, d);
    if (policyOf(ctx).edit_mode === 'free') return;
    if (lease && lease.device !== deviceOf(ctx)) throw new HttpError(409, { detail: `استلمها ${lease.user_name}`, code: 'lease_lost', draft: view(ctx, d) });
    grantLease(ctx, d);
  },
  release(ctx, d) {
    if (d.lease?.device === deviceOf(ctx)) d.lease = null;
  },
  takeover(ctx, d) {
    const user = ctx.user();
    const p = policyOf(ctx);
    const lease = leaseActive(ctx, d);
    if (p.takeover_policy === 'never') throw new HttpError(403, { detail: 'الاستلام غير مسموح بسياسة المحل', code: 'takeover_never' });
    if (p.takeover_policy === 'permission' && !hasPerm(user, 'sales.held_takeover')) {
      throw new HttpError(403, { detail: 'الاستلام لمن له صلاحية الاستلام', code: 'takeover_permission' });
    }
    if (lease && lease.device !== deviceOf(ctx) && p.takeover_policy === 'ask_holder') {
      const asked = d.takeover && d.takeover.device === deviceOf(ctx) ? d.takeover : null;
      if (asked?.refused) {
        d.takeover = null;
        throw new HttpError(409, { detail: `رفض ${lease.user_name} التسليم`, code: 'takeover_refused', draft: view(ctx, d) });
      }
      const waited = asked && nowOf(ctx) - asked.at >= p.takeover_ask_seconds * 1000;
      if (!asked?.accepted && !waited) {
        if (!asked) d.takeover = { by: user.id, by_name: nameOf(user), at: nowOf(ctx), device: deviceOf(ctx) };
        announce(ctx, d);
        const left = asked ? Math.max(1, Math.ceil((asked.at + p.takeover_ask_seconds * 1000 - nowOf(ctx)) / 1000)) : p.takeover_ask_seconds;
        return { pending: true, holder: lease.user_name, wait_seconds: left };
      }
    }
    d.takeover = null;
    grantLease(ctx, d);
    event(ctx, d, 'taken_over');
  },
  'takeover-answer'(ctx, d) {
    if (!d.takeover) return;
    if (d.lease?.device !== deviceOf(ctx)) throw new HttpError(409, { detail: 'لست من يعدّلها الآن', code: 'not_holder' });
    if (ctx.body?.accept === true) d.takeover.accepted = true;
    else d.takeover.refused = true;
  },
  handoff(ctx, d) {
    const user = ctx.user();
    if (!policyOf(ctx).handoff_enabled) throw new HttpError(403, { detail: 'التسليم معطّل في إعدادات المحل', code: 'handoff_disabled' });
    const to = ctx.shop.userById(ctx.body?.to);
    if (!to || !to.is_active) throw new HttpError(400, { detail: 'لا يوجد زميل بهذا الرقم', code: 'unknown_user' });
    Object.assign(d, { assigned_to: to.id, assigned_to_name: nameOf(to), assigned_by_name: nameOf(user), lease: null, takeover: null });
    event(ctx, d, 'handed_over', String(ctx.body?.note ?? ''));
  },
  resolve(ctx, d) {
    const rev = Number(ctx.body?.rev);
    const r = d.revisions[rev - 1];
    if (!r || r.status !== 'conflict') throw new HttpError(400, { detail: 'لا تعارض في هذه النسخة', code: 'no_conflict' });
    r.status = 'resolved';
    if (ctx.body?.action === 'merge') {
      setHead(d, addRevision(ctx, d, mergeLines(r.payload, d.payload, ctx.body?.prefer !== 'head'), 'resolved', { note: `حسم النسخة ${rev}` }));
    }
    d.has_conflict = d.revisions.some((x) => x.status === 'conflict');
    event(ctx, d, 'resolved');
  },
  restore(ctx, d) {
    const r = d.revisions[Number(ctx.body?.rev) - 1];
    if (!r) throw new HttpError(400, { detail: 'لا توجد هذه النسخة', code: 'unknown_rev' });
    if (d.approved_at || d.is_locked) throw new HttpError(423, { detail: 'لا تُسترجع الآن', code: 'locked', draft: view(ctx, d) });
    const other = ctx.body?.merge_with_rev ? d.revisions[Number(ctx.body.merge_with_rev) - 1] : null;
    if (ctx.body?.merge_with_rev && !other) throw new HttpError(400, { detail: 'لا توجد هذه النسخة', code: 'unknown_rev' });
    const payload = other ? mergeLines(r.payload, other.payload, ctx.body?.prefer !== 'other') : r.payload;
    setHead(d, addRevision(ctx, d, payload, other ? 'merged' : 'restored', { note: other ? `دمج ${r.rev} و${other.rev}` : `من النسخة ${r.rev}` }));
    event(ctx, d, 'edited');
  },
  events(ctx, d) {
    const name = ctx.body?.event;
    if (name !== 'printed' && name !== 'shared') throw new HttpError(400, { detail: 'حدث غير معروف', code: 'unknown_event' });
    d.proforma_rev = d.head_rev;
    if (policyOf(ctx).proforma_freezes === 'lock') d.is_locked = true;
    event(ctx, d, name);
  },
  unlock(ctx, d) {
    if (!isManager(ctx.user())) throw new HttpError(403, { detail: 'فكّ القفل للمدير', code: 'forbidden' });
    d.is_locked = false;
    event(ctx, d, 'unlocked');
  },
  archive(ctx, d) {
    d.archived_at = iso(nowOf(ctx));
    event(ctx, d, 'archived');
  },
  unarchive(ctx, d) {
    d.archived_at = null;
    event(ctx, d, 'unarchived');
  },
  undelete(ctx, d) {
    if (!isManager(ctx.user())) throw new HttpError(403, { detail: 'الاسترجاع للمدير', code: 'forbidden' });
    Object.assign(d, { is_deleted: false, delete_reason: '' });
    event(ctx, d, 'undeleted');
  },
};

function action(ctx) {
  ctx.user();
  const run = ACTIONS[ctx.params[1]];
  if (!run) throw new HttpError(404, { detail: 'Not found.' });
  const d = ctx.params[1] === 'undelete' ? findDraft(ctx, { live: false }) : findDraft(ctx);
  if (ctx.params[1] === 'undelete' && !d.is_deleted) throw new HttpError(400, { detail: 'ليست محذوفة', code: 'not_deleted' });
  const reply = run(ctx, d);
  announce(ctx, d);
  return { body: reply ?? view(ctx, d) };
}

function history(ctx) {
  ctx.user();
  const d = findDraft(ctx, { live: false });
  return { body: { draft: view(ctx, d), revisions: [...d.revisions].reverse() } };
}

function handoffTargets(ctx) {
  const user = ctx.user();
  const role = policyOf(ctx).handoff_default_role;
  const targets = ctx.shop.users.filter((u) => u.is_active && String(u.id) !== String(user.id) && holds(u, 'sales.hold_invoice'));
  return { body: targets.map((u) => ({ id: u.id, name: nameOf(u), role_name: u.role, preferred: role !== '' && u.role === role })) };
}

function reservations(ctx) {
  const user = ctx.user();
  const p = policyOf(ctx);
  const drafts = stateOf(ctx).list.filter((d) => !d.is_deleted && !d.archived_at && !d.approved_at && visible(ctx, d, user));
  return {
    body: {
      drafts: drafts.map((d) => ({
        id: d.id, number: d.number, client_name: d.client_name, kind: d.kind,
        lines: d.payload.lines.map((l) => ({ product_id: l.product_id, quantity: l.quantity, factor: l.unit?.conversion_factor ?? 1 })),
      })),
      draft_reserve: p.draft_reserve, held_reserve: p.held_reserve,
    },
  };
}

function shareDocument(ctx) {
  ctx.user();
  const body = ctx.body ?? {};
  if (body.mode !== 'statement' || !body.payload || !Array.isArray(body.payload.lines)) {
    throw new HttpError(400, { detail: 'طلب كشف غير صالح', code: 'invalid' });
  }
  const client = body.payload.client_id && body.payload.client_id !== 'cash' ? storeOf(ctx).find('clients', body.payload.client_id) : null;
  return { headers: { 'Content-Type': 'application/pdf' }, body: statementPdf({ client, payload: body.payload, total: body.total, reference: body.reference }) };
}

/** A sale that names a draft approves it; a second sale of the same draft is recorded as a double approval. */
function closeBySale(ctx, sale) {
  const id = sale?.draft;
  if (!id) return;
  const d = stateOf(ctx).list.find((x) => x.id === String(id));
  if (!d) return;
  const user = ctx.user();
  if (d.approved_at) {
    event(ctx, d, 'double_approval', `${sale.serial ?? ''} بعد ${d.approved_sale_serial}`);
  } else {
    Object.assign(d, { approved_at: iso(nowOf(ctx)), approved_by_name: nameOf(user), approved_sale_serial: sale.serial ?? '', approved_rev: d.head_rev, lease: null, takeover: null });
    event(ctx, d, 'approved', sale.serial ?? '');
  }
  announce(ctx, d);
}

/** The demo shop's open drafts: a held invoice, a proforma for a named client and one a colleague is finishing. */
function seed(ctx, st) {
  const products = storeOf(ctx).list('products');
  const byName = (name) => products.find((p) => p.product_name === name);
  const line = (name, quantity) => {
    const p = byName(name);
    const price = Number(p?.sale_price ?? 0);
    return { product_id: p?.id ?? null, product_name: name, quantity, price: price.toFixed(2), cost_price: Number(p?.purchase_price ?? 0), total: (price * quantity).toFixed(2) };
  };
  const snapshot = (client, lines, uuid) => ({
    client_id: client?.id ?? 'cash', client_name: client?.client_name ?? 'زبون نقدي', lines, discount: 0, rounding_direction: null,
    additional_amount: null, direct_amount: null, payment_type: 'cash', fund_id: null, notes: '', recipient: '',
    total: lines.reduce((s, l) => s + Number(l.total), 0).toFixed(2), client_uuid: uuid, created_at: 0, updated_at: 0,
  });
  const client = storeOf(ctx).find('clients', 2);
  const users = { cashier: ctx.shop.userByName('cashier'), admin: ctx.shop.userByName('admin') };
  const add = (by, kind, snap) => {
    const fakeCtx = { ...ctx, user: () => by };
    const d = newDraft(fakeCtx, st, { payload: snap, kind, clientUuid: snap.client_uuid });
    d.last_event_at = iso(nowOf(ctx) - 3_600_000);
    return d;
  };
  add(users.cashier, 'held', snapshot(null, [line('حليب طازج', 2), line('قهوة', 1)], 'seed-held-1'));
  add(users.admin, 'draft', snapshot(client, [line('جبنة نابلسية', 1.5), line('ماء معدني ٥٠٠ مل', 6)], 'seed-draft-2'));
}

/** For tests: sets stored fields of a draft (by id or number) as if the server had changed them, without a revision. */
function patchForTest(server, shop, key, changes) {
  const st = stateOf({ server, shop, user: () => shop.users[0] });
  const d = st.list.find((x) => x.id === key || String(x.number) === String(key));
  if (!d) throw new HttpError(404, { detail: `No draft "${key}".` });
  Object.assign(d, changes);
  if (changes.payload) d.revisions[d.head_rev - 1].payload = structuredClone(changes.payload);
  return view({ server, shop, user: () => shop.users[0], body: {}, url: new URL('http://control/') }, d);
}

module.exports = [
  ['GET', 'sales/drafts/', list],
  ['POST', 'sales/drafts/', create],
  ['GET', 'sales/drafts/handoff-targets/', handoffTargets],
  ['GET', 'sales/drafts/reservations/', reservations],
  ['POST', 'sales/drafts/share-document/', shareDocument],
  ['GET', /^sales\/drafts\/([^/]+)\/history\/$/, history],
  ['GET', /^sales\/drafts\/([^/]+)\/$/, getOne],
  ['PUT', /^sales\/drafts\/([^/]+)\/$/, save],
  ['DELETE', /^sales\/drafts\/([^/]+)\/$/, remove],
  ['POST', /^sales\/drafts\/([^/]+)\/([a-z-]+)\/$/, action],
];
module.exports.closeBySale = closeBySale;
module.exports.patchForTest = patchForTest;
module.exports.draftsOf = stateOf;
