'use strict';

const { globToRegExp, HttpError } = require('./http-util');

const ACTIONS = new Set(['pass', 'status', 'drop', 'drop_after_commit', 'hang', 'malformed']);

/**
 * What a test makes the network do: the whole server offline, or rules that
 * apply to the next N requests whose path matches a glob ("*" = anything):
 *   pass       answer normally (with `delay_ms`: a slow server; `headers` are added to the answer)
 *   status     answer `status` with `body` (JSON) and `headers`; with `text`, that text as it is
 *              (its Content-Type from `headers`: a script a test serves, say)
 *   drop       close the connection without an answer (the client sees status 0)
 *   drop_after_commit  run the request, then cut its answer short (a reply lost after the commit)
 *   hang       never answer (the client's own time-out fires)
 *   malformed  answer `status` (200 by default) with a body that is not valid JSON
 * A rule without `count` applies until it is removed.
 */
class Faults {
  constructor() {
    this.reset();
  }

  // `offline`: false, true (nothing answers) or "api" (the page is served, the shop's API is not).
  reset() {
    this.offline = false;
    this.rules = [];
    this.nextId = 1;
  }

  addRule(spec) {
    const rule = validateRule(spec);
    rule.id = this.nextId++;
    this.rules.push(rule);
    return rule;
  }

  removeRule(id) {
    const before = this.rules.length;
    this.rules = this.rules.filter((r) => r.id !== id);
    return this.rules.length !== before;
  }

  clearRules() {
    this.rules = [];
  }

  /** The first rule that matches this request, counted as used. */
  take(method, path) {
    const rule = this.rules.find(
      (r) => r.pattern.test(path) && (r.method === null || r.method === method),
    );
    if (!rule) return null;
    rule.hits += 1;
    if (rule.count !== null && --rule.remaining <= 0) this.removeRule(rule.id);
    return rule;
  }

  describe() {
    return {
      offline: this.offline,
      rules: this.rules.map(({ pattern, ...r }) => r),
    };
  }
}

function validateRule(spec) {
  const bad = (field, message) => new HttpError(400, { [field]: [message] });
  if (!spec || typeof spec !== 'object') throw new HttpError(400, { detail: 'A rule is a JSON object.' });
  const { path, method = null, count = null, action = 'status', body, text = null, headers = {}, delay_ms = 0 } = spec;
  const status = spec.status ?? (action === 'malformed' ? 200 : 503);
  if (typeof path !== 'string' || !path.startsWith('/')) throw bad('path', 'A path glob starting with "/" is required.');
  if (!ACTIONS.has(action)) throw bad('action', `One of ${[...ACTIONS].join(', ')}.`);
  if (count !== null && !(Number.isInteger(count) && count > 0)) throw bad('count', 'A positive integer or null.');
  if (!Number.isInteger(status) || status < 100 || status > 599) throw bad('status', 'An HTTP status.');
  if (!(Number.isFinite(delay_ms) && delay_ms >= 0)) throw bad('delay_ms', 'A number of milliseconds >= 0.');
  if (method !== null && typeof method !== 'string') throw bad('method', 'An HTTP method or null.');
  if (text !== null && typeof text !== 'string') throw bad('text', 'A text or null.');
  return {
    path,
    pattern: globToRegExp(path),
    method: method && method.toUpperCase(),
    count,
    remaining: count,
    hits: 0,
    action,
    status,
    body: body === undefined ? { detail: `Injected ${status}.` } : body,
    text,
    headers,
    delay_ms,
  };
}

module.exports = { Faults };
