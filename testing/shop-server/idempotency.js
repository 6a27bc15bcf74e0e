'use strict';

const { HttpError } = require('./http-util');

const WRITES = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

/**
 * Writes carrying X-Offline-Mutation-Id (or a push batch operation's
 * `mutation_id`) run once per shop: a repeat (the outbox retrying after a
 * lost answer) gets the first answer again, marked X-Idempotent-Replay.
 * Only a success is remembered: a refused job (a closed period, a stale
 * version) sent again after its cause is fixed runs anew.
 *
 * Every mutation id seen is also kept as a record for the tests: how often
 * it was carried out (`commits`, a success that ran), answered again from
 * memory (`replays`) or refused (`refusals`), with its path and the id of
 * what it stored.
 */
class MutationLedger {
  constructor() {
    this.reset();
  }

  reset() {
    this.replies = new Map();
    this.records = new Map();
  }

  async run(req, url, shopKey, execute) {
    const id = req.headers['x-offline-mutation-id'];
    if (!id || !WRITES.has(req.method)) return { reply: await execute(), replayed: false };
    return this.runOnce({ shopKey, id, method: req.method, path: url.pathname, via: 'request' }, execute);
  }

  /** Runs `execute` once for the shop's mutation id; a repeat on another method or path is refused with 409. */
  async runOnce({ shopKey, id, method, path, via }, execute) {
    const key = `${shopKey}\n${id}`;
    const record = this.recordOf(shopKey, id, method, path);
    record.via.add(via);
    const known = this.replies.get(key);
    if (known) {
      if (known.method !== method || known.path !== path) {
        record.refusals += 1;
        throw new HttpError(409, { detail: 'X-Offline-Mutation-Id already used for another request.' });
      }
      const reply = await known.pending;
      record.replays += 1;
      return { reply: { ...reply, headers: { ...reply.headers, 'X-Idempotent-Replay': 'true' } }, replayed: true };
    }
    const pending = Promise.resolve().then(execute);
    this.replies.set(key, { method, path, pending });
    try {
      const reply = await pending;
      if (reply.status < 200 || reply.status >= 300) {
        this.replies.delete(key);
        record.refusals += 1;
        record.last_status = reply.status;
      } else {
        record.commits += 1;
        record.last_status = reply.status;
        record.server_id = reply.body?.id ?? null;
        record.path = path;
        record.method = method;
      }
      return { reply, replayed: false };
    } catch (err) {
      // Refusals thrown as HttpError are answers too, and not remembered either.
      this.replies.delete(key);
      record.refusals += 1;
      if (err instanceof HttpError) record.last_status = err.status;
      throw err;
    }
  }

  recordOf(shopKey, id, method, path) {
    const key = `${shopKey}\n${id}`;
    let record = this.records.get(key);
    if (!record) {
      record = { shop: shopKey, mutation_id: id, method, path, commits: 0, replays: 0, refusals: 0, last_status: null, server_id: null, via: new Set() };
      this.records.set(key, record);
    }
    return record;
  }

  /** The shop's mutation records, in the order their ids were first seen. */
  list(shopKey) {
    return [...this.records.values()].filter((r) => r.shop === shopKey).map(({ shop, via, ...r }) => ({ ...r, via: [...via].sort() }));
  }
}

module.exports = { MutationLedger };
