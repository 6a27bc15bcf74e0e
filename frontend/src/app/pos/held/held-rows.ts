import { normalizeSearchText } from '../../offline/search/normalize';
import { Draft } from '../drafts/draft';
import { LocalHeldInvoice } from './held-invoice.service';
import { HeldSnapshot } from '../drafts/held-snapshot';
import { WALK_IN_NAME, snapshotSummary } from './held-snapshot';
import { openedByOther } from './hold-rules';
import { HeldRow } from './till-holds.service';

export type HeldFilter = 'all' | 'held' | 'draft' | 'mine' | 'attention' | 'archived' | 'deleted';

export const HELD_FILTERS: { key: HeldFilter; label: string }[] = [
  { key: 'all', label: 'الكل' }, { key: 'held', label: 'معلّقة' }, { key: 'draft', label: 'مؤقتة' }, { key: 'mine', label: 'لي' },
  { key: 'attention', label: 'نظرة' }, { key: 'archived', label: 'الأرشيف' }, { key: 'deleted', label: 'المحذوفة' },
];

/** A row as the panel shows it. */
export interface HeldView extends HeldRow {
  client: string;
  total: string;
  lines: number;
  pieces: number;
  names: string;
  updatedAt: number | string | null;
  creator: string;
  updater: string;
  mine: boolean;
  openedBy: string | null;
  onScreen: boolean;
  attention: boolean;
  /** The text the search looks in. */
  haystack: string;
}

const EMPTY: HeldSnapshot = {
  client_id: 'cash', client_name: WALK_IN_NAME, lines: [], discount: 0, rounding_direction: null, additional_amount: null, direct_amount: null,
  payment_type: 'cash', fund_id: null, notes: '', recipient: '', total: '0', client_uuid: '', created_at: 0, updated_at: 0,
};

/** Search texts by snapshot: the panel rebuilds its rows every minute and on every change of the cart on screen. */
const searchTexts = new WeakMap<object, { parts: string; text: string }>();

function searchText(snapshot: HeldSnapshot, parts: string[]): string {
  const joined = parts.join('\u0001');
  const known = searchTexts.get(snapshot);
  if (known?.parts === joined) return known.text;
  const names = (snapshot.lines ?? []).map((l) => l.product_name).join(' ');
  const text = normalizeSearchText([...parts, names].join(' '));
  searchTexts.set(snapshot, { parts: joined, text });
  return text;
}

function view(row: HeldRow, extra: Pick<HeldView, 'updatedAt' | 'creator' | 'updater' | 'mine' | 'openedBy' | 'attention'>, onScreen: boolean): HeldView {
  const sum = snapshotSummary(row.snapshot);
  const client = row.snapshot.client_name || WALK_IN_NAME;
  return {
    ...row, ...extra, client, total: String(row.draft?.total ?? row.snapshot.total ?? ''), lines: sum.lines, pieces: sum.pieces, names: sum.names, onScreen,
    haystack: searchText(row.snapshot, [row.number, client, extra.creator, extra.updater]),
  };
}

export interface RowContext {
  me: string | number | null;
  localOnScreen: number | null;
  serverOnScreen: string | number | null;
  now: number;
}

/** The local held invoices first, then the server drafts no local copy shadows. */
export function heldViews(local: readonly LocalHeldInvoice[], server: readonly Draft[], ctx: RowContext): HeldView[] {
  const me = ctx.me === null ? '' : String(ctx.me);
  const rows: HeldView[] = local.map((h) => view({
    source: 'local', key: `l${h.id}`, localId: h.id, serverId: h.server_id === null || h.server_id === undefined ? null : String(h.server_id), kind: h.kind, number: '', snapshot: h, local: h,
  }, { updatedAt: h.updated_at, creator: '', updater: '', mine: true, openedBy: null, attention: false }, h.id === ctx.localOnScreen));
  for (const d of server) {
    const assigned = d.assigned_to !== undefined && d.assigned_to !== null && d.assigned_to !== '';
    const mine = assigned ? String(d.assigned_to) === me : String(d.created_by ?? '') === me;
    const attention = !!d.has_conflict || d.last_event === 'overwritten' || !!d.is_stale || (assigned && String(d.assigned_to) === me)
      || (d.takeover_requested_by !== undefined && d.takeover_requested_by !== null);
    rows.push(view({
      source: 'server', key: `s${d.id}`, localId: null, serverId: String(d.id), kind: d.kind === 'draft' ? 'draft' : 'held',
      number: d.number === undefined || d.number === null ? '' : String(d.number), snapshot: d.payload ?? { ...EMPTY, client_name: d.client_name ?? WALK_IN_NAME, total: d.total ?? '0' }, draft: d,
    }, {
      updatedAt: d.updated_at ?? null, creator: d.created_by_name ?? '', updater: d.updated_by_name ?? '', mine,
      openedBy: openedByOther(d, ctx.me, ctx.now), attention,
    }, ctx.serverOnScreen !== null && String(d.id) === String(ctx.serverOnScreen)));
  }
  return rows;
}

/** The rows a filter and a search keep. */
export function filterViews(rows: readonly HeldView[], filter: HeldFilter, search: string): HeldView[] {
  const q = normalizeSearchText(search.trim());
  return rows.filter((r) => {
    if (filter === 'held' && r.kind !== 'held') return false;
    if (filter === 'draft' && r.kind !== 'draft') return false;
    if (filter === 'mine' && !r.mine) return false;
    if (filter === 'attention' && !r.attention) return false;
    return !q || r.haystack.includes(q);
  });
}

/** "لا فواتير معلّقة", "لا فواتير مؤقتة مطابقة". */
export function emptyText(filter: HeldFilter, search: string): string {
  return `لا فواتير ${filter === 'draft' ? 'مؤقتة' : 'معلّقة'}${search.trim() ? ' مطابقة' : ''}`;
}
