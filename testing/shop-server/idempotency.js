'use strict';

const { HttpError } = require('./http-util');

const WRITES = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

/**
 * Writes carrying X-Offline-Mutation-Id run once per shop: a repeat (the
 * outbox retrying after a lost answer) gets the first answer again, marked
 * X-Idempotent-Replay. Only a success is remembered: a refused job (a closed
 * period, a stale version) sent again after its cause is fixed runs anew.
 */
class MutationLedger {
  constructor() {
    this.reset();
  }

  reset() {
    this.replies = new Map();
  }

  async run(req, url, shopKey, execute) {
    const id = req.headers['x-offline-mutation-id'];
    if (!id || !WRITES.has(req.method)) return { reply: await execute(), replayed: false };
    const key = `${shopKey}\n${id}`;
    const known = this.replies.get(key);
    if (known) {
      if (known.method !== req.method || known.path !== url.pathname) {
        throw new HttpError(409, { detail: 'X-Offline-Mutation-Id already used for another request.' });
      }
      const reply = await known.pending;
      return { reply: { ...reply, headers: { ...reply.headers, 'X-Idempotent-Replay': 'true' } }, replayed: true };
    }
    const pending = Promise.resolve().then(execute);
    this.replies.set(key, { method: req.method, path: url.pathname, pending });
    try {
      const reply = await pending;
      if (reply.status < 200 || reply.status >= 300) this.replies.delete(key);
      return { reply, replayed: false };
    } catch (err) {
      // Refusals thrown as HttpError are answers too, and not remembered either.
      this.replies.delete(key);
      throw err;
    }
  }
}

module.exports = { MutationLedger };
