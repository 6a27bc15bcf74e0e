'use strict';

const { HttpError } = require('../http-util');
const { holds } = require('./users');

// The recycle bin: deleted products, clients, suppliers and held invoices,
// restored or purged for good; a purge of a row the books still use answers
// 409. Seeded on first use.

const can = holds;
const KINDS = [{ key: 'product', label: 'صنف' }, { key: 'client', label: 'زبون' }, { key: 'supplier', label: 'مورد' }, { key: 'held_invoice', label: 'فاتورة معلّقة' }];

function allowed(ctx, code) {
  const user = ctx.user();
  if (!can(user, code)) throw new HttpError(403, { detail: 'ليست لديك صلاحية لهذا الإجراء.' });
}

function bin(ctx) {
  if (!ctx.shop.trash) {
    const day = (n) => new Date(ctx.server.clock.now() - n * 86_400_000).toISOString();
    const rows = [['product', 'عصير برتقال طبيعي 1 لتر', 2], ['product', 'بسكويت بالتمر', 4, true], ['client', 'سعيد الرجبي', 6], ['supplier', 'شركة النور للتوزيع', 9],
      ['held_invoice', 'فاتورة معلّقة — طاولة 4', 1], ['client', 'هالة القواسمي', 12]];
    ctx.shop.trash = rows.map(([kind, label, ago, used], i) => ({ id: i + 1, kind, kind_label: KINDS.find((k) => k.key === kind).label, label, deleted_at: day(ago),
      deleted_by_name: 'مدير المتجر', in_use: used === true }));
  }
  return ctx.shop.trash;
}

function list(ctx) {
  allowed(ctx, 'trash.view');
  const q = ctx.url.searchParams;
  const search = (q.get('search') ?? '').trim();
  const rows = bin(ctx).filter((r) => (!q.get('kind') || r.kind === q.get('kind')) && (!search || r.label.includes(search)));
  const size = Math.min(Math.max(Number.parseInt(q.get('page_size'), 10) || 20, 1), 100);
  const page = Math.max(Number.parseInt(q.get('page'), 10) || 1, 1);
  const next = page * size < rows.length ? page + 1 : null;
  const days = ctx.shop.settings.trash_retention_days;
  return { body: { count: rows.length, next: next && `?page=${next}`, results: rows.slice((page - 1) * size, page * size).map(({ in_use: _u, ...r }) => r),
    kinds: KINDS, retention_days: days === 15 ? 15 : 30 } };
}

function rowOf(ctx) {
  const row = bin(ctx).find((r) => String(r.id) === ctx.params[0]);
  if (!row) throw new HttpError(404, { error: 'العنصر لم يعد في السلة.' });
  return row;
}

function restore(ctx) {
  allowed(ctx, 'trash.restore');
  const row = rowOf(ctx);
  ctx.shop.trash = ctx.shop.trash.filter((r) => r !== row);
  return { body: { message: `استُرجع «${row.label}».` } };
}

function purge(ctx) {
  allowed(ctx, 'trash.purge');
  const row = rowOf(ctx);
  if (row.in_use) {
    // The row was restored or is still named by documents: the list has changed.
    row.in_use = false;
    ctx.shop.trash = ctx.shop.trash.filter((r) => r !== row);
    throw new HttpError(409, { error: 'تغيّر هذا العنصر منذ فتح القائمة — أُعيد تحميلها.' });
  }
  ctx.shop.trash = ctx.shop.trash.filter((r) => r !== row);
  return { body: { message: `حُذف «${row.label}» نهائياً.` } };
}

module.exports = [
  ['GET', 'trash/', list],
  ['POST', /^trash\/(\d+)\/restore\/$/, restore],
  ['POST', /^trash\/(\d+)\/purge\/$/, purge],
];
