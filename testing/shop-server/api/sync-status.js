'use strict';

const { HttpError } = require('../http-util');

// The server's side of the sync status screen: the exchange between the
// shop's own server and the internet server, a round on demand, and the
// duplicates and other alerts that exchange found.

function syncStateOf(shop) {
  shop.syncState ??= {
    sync_enabled: true,
    node_role: 'shop',
    last_error: '',
    last_success_at: '2026-03-09T18:30:00Z',
    peer_url: 'https://cloud.kesto.example',
    dirty_counts: { clients: 1, quick_sales: 3, client_payments: 0 },
    sync_history: [
      { timestamp: '2026-03-09T18:30:00Z', sync_type_label: 'رفع وتنزيل', status: 'success', status_label: 'ناجحة', records_synced: 42, error_message: '' },
      { timestamp: '2026-03-09T12:10:00Z', sync_type_label: 'رفع', status: 'failed', status_label: 'فشلت', records_synced: 0, error_message: 'انقطع الاتصال بسيرفر الإنترنت' },
    ],
  };
  shop.syncConflicts ??= [
    {
      id: 1, kind: 'duplicate', kind_label: 'عملية مكرّرة', status: 'open', detected_at: '2026-03-09T08:15:00Z',
      summary: 'سند قبض بالمبلغ نفسه للزبون أحمد الخليلي من سيرفرين',
      sides: [
        { id: 'P-501', amount: '50.00', party: 'أحمد الخليلي', date: '2026-03-09T08:01:00Z', is_local_node: true, is_cancelled: false, notes: 'دفعة نقدية' },
        { id: 'P-502', amount: '50.00', party: 'أحمد الخليلي', date: '2026-03-09T08:03:00Z', is_local_node: false, is_cancelled: false, notes: '' },
      ],
    },
    { id: 2, kind: 'stock_mismatch', kind_label: 'فرق مخزون', status: 'open', detected_at: '2026-03-09T11:40:00Z', summary: 'كمية حليب طازج تختلف بين السيرفرين' },
  ];
  return shop.syncState;
}

const openConflicts = (shop) => (syncStateOf(shop), shop.syncConflicts.filter((c) => c.status === 'open'));

module.exports = [
  ['GET', 'sync/status/', (ctx) => {
    ctx.user();
    const state = syncStateOf(ctx.shop);
    const dirty = Object.values(state.dirty_counts).reduce((a, b) => a + b, 0);
    return { body: { ...state, total_dirty_records: dirty, open_conflicts: openConflicts(ctx.shop).length } };
  }],
  ['POST', 'sync/trigger/', (ctx) => {
    ctx.user();
    const state = syncStateOf(ctx.shop);
    if (state.node_role === 'cloud') return { body: { status: 'passive', message: 'سيرفر الإنترنت لا يبادر بالمزامنة.' } };
    const pushed = Object.values(state.dirty_counts).reduce((a, b) => a + b, 0);
    const at = new Date(ctx.server.clock.now()).toISOString();
    for (const k of Object.keys(state.dirty_counts)) state.dirty_counts[k] = 0;
    state.last_success_at = at;
    state.sync_history.unshift({ timestamp: at, sync_type_label: 'رفع وتنزيل', status: 'success', status_label: 'ناجحة', records_synced: pushed + 2, error_message: '' });
    return { body: { status: 'ok', push: { pushed }, pull: { applied: 2 } } };
  }],
  ['GET', 'sync/conflicts/', (ctx) => {
    ctx.user();
    const status = ctx.url.searchParams.get('status') ?? 'open';
    const kind = ctx.url.searchParams.get('kind');
    syncStateOf(ctx.shop);
    return { body: ctx.shop.syncConflicts.filter((c) => c.status === status && (!kind || c.kind === kind)) };
  }],
  ['POST', /^sync\/conflicts\/([^/]+)\/resolve\/$/, (ctx) => {
    ctx.user();
    syncStateOf(ctx.shop);
    const conflict = ctx.shop.syncConflicts.find((c) => String(c.id) === ctx.params[0]);
    if (!conflict) throw new HttpError(404, { detail: 'Not found.' });
    if (conflict.status !== 'open') throw new HttpError(409, { detail: 'تمت معالجة هذا التنبيه مسبقاً.' });
    const status = ctx.body?.status ?? 'resolved';
    if (!['resolved', 'ignored'].includes(status)) throw new HttpError(400, { status: ['resolved or ignored.'] });
    const cancelId = ctx.body?.cancel_id ?? null;
    if (cancelId !== null && !conflict.sides?.some((s) => s.id === cancelId)) throw new HttpError(400, { cancel_id: ['Not a side of this alert.'] });
    for (const side of conflict.sides ?? []) if (side.id === cancelId) side.is_cancelled = true;
    Object.assign(conflict, { status, note: String(ctx.body?.note ?? ''), cancel_id: cancelId });
    return { body: conflict };
  }],
];
