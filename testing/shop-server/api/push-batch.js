'use strict';

const { HttpError } = require('../http-util');

// The outbox's push batch: POST v2/mobile-sync/push-batch/ with
// {operations: [{client_uuid, mutation_id, method, path, payload,
// expected_updated_at?}], device_id?}. Each operation runs in order as the
// request it stands for (the same endpoints, once per mutation id) and gets
// one element of `results`: {client_uuid, mutation_id, status_code, data}.
//
// The fault rules apply to each operation by its method and path, as to a
// request of its own: `status` answers that operation alone; `drop` closes
// the connection before it runs (those before it are stored); `drop_after_commit`
// closes it right after it ran; `hang` leaves the batch unanswered; `malformed`
// cuts the batch's answer into text that is not JSON; `delay_ms` slows it.

const MAX_OPERATIONS = 500;
const METHODS = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);
const BATCH_PATH = '/api/v2/mobile-sync/push-batch/';

async function pushBatch(ctx) {
  ctx.user();
  const operations = ctx.body?.operations;
  if (!Array.isArray(operations)) throw new HttpError(400, { operations: ['A list of operations is required.'] });
  if (operations.length > MAX_OPERATIONS) throw new HttpError(400, { operations: [`At most ${MAX_OPERATIONS} operations.`] });
  const results = [];
  for (const op of operations) {
    const outcome = await runOperation(ctx, op);
    if (outcome.cut) return { body: { results }, cut: outcome.cut };
    results.push(outcome.result);
    if (outcome.after) return { body: { results }, cut: outcome.after };
  }
  return { body: { results } };
}

function refusal(op, status, data) {
  return { result: { client_uuid: clientUuid(op), mutation_id: op?.mutation_id ?? null, status_code: status, data } };
}

function clientUuid(op) {
  return typeof op?.client_uuid === 'string' ? op.client_uuid : null;
}

async function runOperation(ctx, op) {
  if (!op || typeof op !== 'object' || Array.isArray(op)) return refusal(op, 400, { detail: 'An operation is a JSON object.' });
  const method = typeof op.method === 'string' ? op.method.toUpperCase() : '';
  if (typeof op.mutation_id !== 'string' || op.mutation_id.trim() === '') return refusal(op, 400, { mutation_id: ['This field is required.'] });
  if (!METHODS.has(method)) return refusal(op, 405, { detail: `Method "${op.method}" not allowed.` });
  if (typeof op.path !== 'string' || !op.path.startsWith('/api/') || op.path.includes('?') || op.path === BATCH_PATH) {
    return refusal(op, 400, { path: ['A path under /api/ without a query.'] });
  }
  const { server, shop } = ctx;
  const url = new URL(`http://server${op.path}`);
  const headers = { ...ctx.req.headers, 'content-type': 'application/json', 'x-offline-mutation-id': op.mutation_id };
  delete headers['content-length'];
  delete headers['x-expected-updated-at'];
  if (typeof op.expected_updated_at === 'string' && op.expected_updated_at !== '') headers['x-expected-updated-at'] = op.expected_updated_at;
  const req = { method, headers, url: op.path };
  const entry = server.log.open(req, url, shop);
  entry.batch = true;
  entry.body = op.payload ?? null;

  const rule = server.faults.take(method, url.pathname);
  if (rule) {
    entry.fault = rule.id;
    if (rule.delay_ms > 0) await new Promise((resolve) => setTimeout(resolve, rule.delay_ms).unref());
    if (rule.action === 'drop' || rule.action === 'hang') {
      entry.status = 0;
      return { cut: rule.action };
    }
    if (rule.action === 'status') {
      entry.status = rule.status;
      return refusal(op, rule.status, rule.body);
    }
  }

  const { handleApi } = require('./index');
  const body = Buffer.from(JSON.stringify(op.payload ?? {}));
  let reply;
  let replayed = false;
  try {
    ({ reply, replayed } = await server.mutations.runOnce(
      { shopKey: shop.slug, id: op.mutation_id, method, path: url.pathname, via: 'batch' },
      () => handleApi(server, req, url, body),
    ));
  } catch (err) {
    if (!(err instanceof HttpError)) throw err;
    reply = { status: err.status, body: err.body };
  }
  entry.status = reply.status;
  entry.replayed = replayed;
  const result = { client_uuid: clientUuid(op), mutation_id: op.mutation_id, status_code: reply.status, data: reply.body ?? null };
  if (replayed) result.replayed = true;
  if (rule?.action === 'drop_after_commit') {
    entry.status = 0;
    return { result, after: 'after_commit' };
  }
  if (rule?.action === 'malformed') return { result, after: 'malformed' };
  return { result };
}

module.exports = [['POST', 'v2/mobile-sync/push-batch/', pushBatch]];
