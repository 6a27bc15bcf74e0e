'use strict';

const { HttpError } = require('../http-util');
const { handleApi } = require('./index');

const PATH = '/api/v2/mobile-sync/push-batch/';
const MAX_OPERATIONS = 100;

/**
 * POST v2/mobile-sync/push-batch/ {operations: [{mutation_id, method, path,
 * payload, expected_updated_at?}], device_id?}: each operation runs as the
 * single request it stands for, on the same mutation ledger (a repeat, alone
 * or in a batch, gets the first answer), and the fault rules apply to it by
 * its path. The answer holds one result per operation, in order.
 */
async function pushBatch(server, req, url, rawBody) {
  let body;
  try {
    body = JSON.parse(rawBody.toString('utf8') || '{}');
  } catch {
    return { status: 400, body: { detail: 'JSON parse error.' } };
  }
  const auth = handleApi(server, { method: 'GET', headers: req.headers }, new URL('/api/auth/me/', url), Buffer.alloc(0));
  if (auth.status !== 200) return { status: auth.status, body: auth.body, headers: auth.headers };
  const operations = body?.operations;
  if (!Array.isArray(operations) || operations.length === 0) return { status: 400, body: { operations: ['A non-empty list.'] } };
  if (operations.length > MAX_OPERATIONS) return { status: 400, body: { operations: [`At most ${MAX_OPERATIONS}.`] } };
  const shopKey = server.registry.byHost(req.headers.host)?.slug ?? req.headers.host;
  const results = [];
  for (const op of operations) results.push(await runOperation(server, req, url, shopKey, op));
  return { status: 200, body: { results } };
}

async function runOperation(server, req, url, shopKey, op) {
  const base = { client_uuid: op?.client_uuid ?? null, mutation_id: op?.mutation_id ?? null };
  const method = String(op?.method ?? 'POST').toUpperCase();
  const path = typeof op?.path === 'string' ? op.path : '';
  if (!path.startsWith('/api/') || path === PATH) return { ...base, status_code: 400, data: { path: ['A path under /api/.'] } };
  const rule = server.faults.take(method, path);
  if (rule && !['pass', 'drop_after_commit', 'drop', 'hang', 'malformed'].includes(rule.action)) {
    return { ...base, status_code: rule.status, data: rule.body };
  }
  const headers = { ...req.headers, 'content-type': 'application/json' };
  delete headers['content-length'];
  if (op.mutation_id) headers['x-offline-mutation-id'] = String(op.mutation_id);
  if (op.expected_updated_at) headers['x-expected-updated-at'] = String(op.expected_updated_at);
  const sub = { method, headers };
  const target = new URL(path, url);
  const raw = Buffer.from(JSON.stringify(op.payload ?? {}));
  try {
    const { reply, replayed } = await server.mutations.run(sub, target, shopKey, () => handleApi(server, sub, target, raw));
    return { ...base, status_code: reply.status, data: reply.body, replayed };
  } catch (err) {
    if (err instanceof HttpError) return { ...base, status_code: err.status, data: err.body };
    throw err;
  }
}

module.exports = { pushBatch, PUSH_BATCH_PATH: PATH };
