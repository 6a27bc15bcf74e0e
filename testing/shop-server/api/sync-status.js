'use strict';

const { HttpError } = require('../http-util');

// The server's side of the sync status screen: its view of this shop's
// devices, the sync it can be asked to run, and the conflicts it found.

function conflictsOf(shop) {
  shop.syncConflicts ??= [
    {
      id: 1, kind: 'duplicate_sale', status: 'open', created_at: '2026-03-09T08:15:00Z',
      title: 'فاتورة مكررة من جهازين', detail: 'وصلت الفاتورة نفسها من جهاز الكاشير وجهاز المخزن.',
      documents: [{ id: 'S-1041', label: 'فاتورة 1041' }, { id: 'S-1042', label: 'فاتورة 1042' }],
    },
    {
      id: 2, kind: 'stock_mismatch', status: 'open', created_at: '2026-03-09T11:40:00Z',
      title: 'فرق مخزون بعد المزامنة', detail: 'كمية حليب طازج على الجهاز تختلف عن الخادم.', documents: [],
    },
  ];
  return shop.syncConflicts;
}

module.exports = [
  ['GET', 'sync/status/', (ctx) => {
    ctx.user();
    const open = conflictsOf(ctx.shop).filter((c) => c.status === 'open').length;
    return {
      body: {
        server_time: new Date(ctx.server.clock.now()).toISOString(),
        last_trigger_at: ctx.shop.syncTriggeredAt ?? null,
        open_conflicts: open,
        alerts: open ? [{ level: 'warning', message: `يوجد ${open} تعارض مفتوح بانتظار المراجعة` }] : [],
      },
    };
  }],
  ['POST', 'sync/trigger/', (ctx) => {
    ctx.user();
    ctx.shop.syncTriggeredAt = new Date(ctx.server.clock.now()).toISOString();
    return { body: { status: 'queued', triggered_at: ctx.shop.syncTriggeredAt } };
  }],
  ['GET', 'sync/conflicts/', (ctx) => {
    ctx.user();
    const status = ctx.url.searchParams.get('status') ?? 'open';
    const kind = ctx.url.searchParams.get('kind');
    return { body: conflictsOf(ctx.shop).filter((c) => c.status === status && (!kind || c.kind === kind)) };
  }],
  ['POST', /^sync\/conflicts\/([^/]+)\/resolve\/$/, (ctx) => {
    ctx.user();
    const conflict = conflictsOf(ctx.shop).find((c) => String(c.id) === ctx.params[0]);
    if (!conflict) throw new HttpError(404, { detail: 'Not found.' });
    const status = ctx.body?.status ?? 'resolved';
    if (!['resolved', 'dismissed'].includes(status)) throw new HttpError(400, { status: ['resolved or dismissed.'] });
    Object.assign(conflict, { status, note: String(ctx.body?.note ?? ''), cancel_id: ctx.body?.cancel_id ?? null });
    return { body: conflict };
  }],
];
