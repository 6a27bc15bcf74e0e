'use strict';

const MAX_ENTRIES = 5000;
const MAX_LOGGED_BODY = 64 * 1024;

/** Every request the server saw, oldest first, for tests to read back. */
class RequestLog {
  constructor(clock) {
    this.clock = clock;
    this.clear();
  }

  clear() {
    this.entries = [];
    this.nextSeq = 1;
  }

  /** Starts an entry; the caller fills in status and body as they become known. */
  open(req, url, shop) {
    const entry = {
      seq: this.nextSeq++,
      at: new Date(this.clock.now()).toISOString(),
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      host: req.headers.host ?? '',
      shop: shop?.slug ?? null,
      origin: req.headers.origin ?? null,
      authorization: req.headers.authorization ?? null,
      refresh_cookie_header: req.headers['x-refresh-cookie'] ?? null,
      mutation_id: req.headers['x-offline-mutation-id'] ?? null,
      body: null,
      status: null,
      fault: null,
      replayed: false,
    };
    this.entries.push(entry);
    if (this.entries.length > MAX_ENTRIES) this.entries.shift();
    return entry;
  }

  static bodyForLog(buffer) {
    if (buffer.length === 0) return null;
    const text = buffer.subarray(0, MAX_LOGGED_BODY).toString('utf8');
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  }

  query({ pattern = null, method = null } = {}) {
    return this.entries.filter((e) => (!method || e.method === method) && (!pattern || pattern.test(e.path)));
  }
}

module.exports = { RequestLog };
