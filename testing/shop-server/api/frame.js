'use strict';

const { HttpError, paginate } = require('../http-util');

const STAT_KEYS = ['daily_sales', 'daily_debts', 'daily_purchases', 'daily_client_payments', 'daily_expenses', 'daily_cash_inflow',
  'daily_cash_outflow', 'daily_net_cash'];

/** Today's figures for a date; a date without figures reads zeros. */
function dailyStats(ctx) {
  ctx.user();
  const date = ctx.url.searchParams.get('date') ?? '';
  const stats = ctx.shop.dailyStats[date] ?? ctx.shop.dailyStats.default ?? {};
  return { body: { date, ...Object.fromEntries(STAT_KEYS.map((k) => [k, stats[k] ?? 0])) } };
}

function notes(ctx) {
  ctx.user();
  return { body: ctx.shop.notes.filter((n) => !n.is_deleted) };
}

function addNote(ctx) {
  const user = ctx.user();
  const text = String(ctx.body?.text ?? ctx.body?.content ?? '').trim();
  if (!text) throw new HttpError(400, { text: ['لا يمكن إضافة ملاحظة فارغة'] });
  const note = { id: ctx.shop.nextId++, text, created_at: new Date(ctx.server.clock.now()).toISOString(), created_by_name: user.full_name };
  ctx.shop.notes.unshift(note);
  ctx.shop.mirror.upsert('notes.GeneralNote', { ...note, client_uuid: ctx.req.headers['x-offline-mutation-id'] ?? null }, note.created_at);
  return { status: 201, body: note };
}

function removeNote(ctx) {
  ctx.user();
  const note = ctx.shop.notes.find((n) => String(n.id) === ctx.params[0]);
  if (!note) throw new HttpError(404, { detail: 'Not found.' });
  note.is_deleted = true;
  ctx.shop.mirror.remove('notes.GeneralNote', note.id);
  return { body: { ok: true } };
}

function serverInfo(ctx) {
  return { body: { lan_ip: '192.168.1.20', mobile_port_http: 8083, server_time: new Date(ctx.server.clock.now()).toISOString() } };
}

function ledgerStatus(shop) {
  const l = shop.ledger;
  const blockers = [];
  if (!l.chart_seeded) blockers.push({ title: 'دليل الحسابات غير مجهّز', message: 'جهّز شجرة الحسابات قبل تفعيل القيد المزدوج.', action: 'chart', action_label: 'تجهيز دليل الحسابات' });
  if (!l.opening_entry) blockers.push({ title: 'لا يوجد قيد افتتاحي', message: 'سجّل القيد الافتتاحي بأرصدة اليوم ليبدأ الترحيل منه.', action: 'opening', action_label: 'تسجيل القيد الافتتاحي' });
  return { ...structuredClone(l), can_enable: l.chart_seeded && !!l.opening_entry, blockers };
}

function getLedger(ctx) {
  ctx.user();
  return { body: ledgerStatus(ctx.shop) };
}

function setupChart(ctx) {
  ctx.user();
  ctx.shop.ledger.chart_seeded = true;
  return { body: { status: ledgerStatus(ctx.shop) } };
}

function openingEntry(ctx) {
  ctx.user();
  const asOf = ctx.body?.as_of;
  if (typeof asOf !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(asOf)) throw new HttpError(400, { error: 'تاريخ القيد غير صالح.' });
  if (!ctx.shop.ledger.chart_seeded) throw new HttpError(400, { error: 'جهّز دليل الحسابات أولاً.' });
  ctx.shop.ledger.opening_entry = { entry_number: 1, entry_date: asOf, total: '12500.00' };
  ctx.shop.ledger.entries += 1;
  return { body: { status: ledgerStatus(ctx.shop) } };
}

function backfill(ctx) {
  ctx.user();
  return { body: { created: 3, updated: 1, scanned: 42 } };
}

function templates(ctx) {
  ctx.user();
  return { body: ctx.shop.variantTemplates };
}

function backups(ctx) {
  ctx.user();
  return { body: paginate(ctx.shop.backups, ctx.url, ctx.req.headers.host) };
}

function createBackup(ctx) {
  ctx.user();
  const at = new Date(ctx.server.clock.now()).toISOString();
  const job = { id: ctx.shop.nextId++, file_name: `backup-${at.slice(0, 10)}-${ctx.shop.backups.length + 1}.zip`, created_at: at, status: 'completed', is_cloud_synced: ctx.shop.drive.is_linked };
  ctx.shop.backups.unshift(job);
  return { status: 201, body: job };
}

function downloadBackup(ctx) {
  ctx.user();
  const job = ctx.shop.backups.find((b) => String(b.id) === ctx.params[0]);
  if (!job) throw new HttpError(404, { detail: 'Not found.' });
  const data = Buffer.from(`PK fake backup of ${ctx.shop.slug} #${job.id}\n`);
  return { body: data, headers: { 'Content-Type': 'application/zip', 'Content-Disposition': `attachment; filename="${job.file_name}"` } };
}

function restorePreview(ctx) {
  ctx.user();
  const file = ctx.form?.files?.backup_file;
  if (!file || file.data.length === 0 || !/\.(zip|sql|json)$/i.test(file.filename)) throw new HttpError(400, { detail: 'ملف غير صالح.' });
  return { body: { upload_id: `up-${ctx.shop.nextId++}`, timestamp: new Date(ctx.server.clock.now()).toISOString(), tables_count: 48, database_version: '' } };
}

function restoreConfirm(ctx) {
  ctx.user();
  return { body: { ok: true } };
}

function drive(ctx) {
  ctx.user();
  return { body: structuredClone(ctx.shop.drive) };
}

function unlinkDrive(ctx) {
  ctx.user();
  ctx.shop.drive = { is_linked: false, email: '' };
  return { body: { ok: true } };
}

function authorizeDrive(ctx) {
  ctx.user();
  return { body: { authorization_url: ctx.shop.driveAuthorizationUrl ?? 'https://accounts.example.test/o/oauth2/auth?client=kesto' } };
}

module.exports = [
  ['GET', 'audit/daily-stats/', dailyStats],
  ['GET', 'notes/', notes],
  ['POST', 'notes/', addNote],
  ['POST', /^notes\/(\d+)\/remove\/$/, removeNote],
  ['GET', 'server-info/', serverInfo],
  ['GET', 'ledger/status/', getLedger],
  ['POST', 'ledger/setup/chart/', setupChart],
  ['POST', 'ledger/setup/opening-entry/', openingEntry],
  ['POST', 'clients/prices/backfill/', backfill],
  ['GET', 'products/variant-templates/', templates],
  ['GET', 'backups/', backups],
  ['POST', 'backups/create/', createBackup],
  ['GET', /^backups\/(\d+)\/download\/$/, downloadBackup],
  ['POST', 'backups/restore/', restorePreview],
  ['POST', /^backups\/restore\/([^/]+)\/confirm\/$/, restoreConfirm],
  ['GET', 'backups/drive/', drive],
  ['DELETE', 'backups/drive/', unlinkDrive],
  ['POST', 'backups/drive/authorize/', authorizeDrive],
];
