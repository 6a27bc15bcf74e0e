'use strict';

const { HttpError } = require('../http-util');

const SEVERITIES = new Set(['info', 'warning', 'critical']);
const MAX_REPORT_BYTES = 64 * 1024;

function health(ctx) {
  return { body: { status: 'ok', time: new Date(ctx.server.clock.now()).toISOString() } };
}

/** Anyone may see who the shop is (the shop chooser checks a host with it); the rest needs a user. */
function storeSettings(ctx) {
  const user = ctx.optionalUser();
  return { body: user ? structuredClone(ctx.shop.settings) : ctx.shop.identity() };
}

function heartbeat(ctx) {
  const beat = ctx.body;
  if (typeof beat?.device_id !== 'string' || beat.device_id === '') {
    throw new HttpError(400, { device_id: ['This field is required.'] });
  }
  ctx.shop.devices.set(beat.device_id, { ...beat, seen_at: new Date(ctx.server.clock.now()).toISOString() });
  return { body: structuredClone(ctx.shop.updateInfo) };
}

function reportError(ctx) {
  if (ctx.rawBody.length > MAX_REPORT_BYTES) throw new HttpError(413, { detail: 'Report too large.' });
  const r = ctx.body;
  const errors = {};
  if (typeof r?.message !== 'string' || r.message.trim() === '') errors.message = ['This field is required.'];
  if (typeof r?.error_type !== 'string' || r.error_type === '') errors.error_type = ['This field is required.'];
  if (!SEVERITIES.has(r?.severity)) errors.severity = ['One of info, warning, critical.'];
  if (r?.details !== undefined && (typeof r.details !== 'object' || r.details === null || Array.isArray(r.details))) {
    errors.details = ['An object.'];
  }
  if (Object.keys(errors).length) throw new HttpError(400, errors);
  const report = {
    id: ctx.shop.nextReportId++,
    received_at: new Date(ctx.server.clock.now()).toISOString(),
    ...r,
  };
  ctx.shop.errorReports.push(report);
  return { status: 201, body: { id: report.id } };
}

module.exports = [
  ['GET', 'health/', health],
  ['GET', 'store-settings/', storeSettings],
  ['POST', 'app-update/heartbeat/', heartbeat],
  ['POST', 'app-update/report-error/', reportError],
];
