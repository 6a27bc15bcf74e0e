'use strict';

const fs = require('node:fs');
const path = require('node:path');

// The labels, tables and columns the desktop mirror holds, from the one
// layout definition the application uses too.
const LAYOUT = JSON.parse(fs.readFileSync(path.join(__dirname, '../../../schema/local_database.json'), 'utf8'));
const LABELS = LAYOUT.mirror_tables.map((t) => t.label);
const KNOWN = new Set(LABELS);

/**
 * A shop's mirrored data with its change log. Every change gets the next
 * sequence number; a cursor is [time text, sequence text], so a page goes on
 * after the last change it carried. Deletions stay in the log as tombstones.
 */
class MirrorStore {
  constructor(seed, now) {
    this.seq = 0;
    this.rows = new Map(LABELS.map((l) => [l, new Map()]));
    // Per label, each id's latest change, in the order of those changes.
    this.latest = new Map(LABELS.map((l) => [l, new Map()]));
    this.lastSeq = new Map(LABELS.map((l) => [l, 0]));
    const start = new Date(now).toISOString();
    this.minValidCursor = '2020-01-01T00:00:00Z';
    this.windowStart = new Date(now - 365 * 86400000).toISOString();
    for (const [label, rows] of Object.entries(seed)) for (const row of rows) this.upsert(label, row, start);
  }

  static knows(label) {
    return KNOWN.has(label);
  }

  upsert(label, row, at) {
    if (!KNOWN.has(label)) throw new Error(`unknown label ${label}`);
    const id = String(row.id);
    const previous = this.rows.get(label).get(id) ?? {};
    const stored = { ...previous, ...row, id: row.id, updated_at: at, is_deleted: false };
    this.rows.get(label).set(id, stored);
    this.logChange(label, id, false);
    return stored;
  }

  remove(label, id) {
    if (!this.rows.get(label)?.delete(String(id))) return false;
    this.logChange(label, String(id), true);
    return true;
  }

  logChange(label, id, deleted) {
    const latest = this.latest.get(label);
    latest.delete(id);
    latest.set(id, { seq: ++this.seq, label, id, deleted });
    this.lastSeq.set(label, this.seq);
  }

  /** One page of changes (pull) or of live rows (bootstrap) for each label asked. */
  page({ bootstrap, cursors, labels, pageSize, now }) {
    const time = new Date(now).toISOString();
    const asked = Array.isArray(labels) && labels.length ? labels.filter((l) => KNOWN.has(l)) : LABELS;
    const results = {};
    for (const label of asked) {
      const after = Number.parseInt(cursors?.[label]?.[1], 10) || 0;
      // The latest change of each id after the cursor, in change order.
      let changes = [...this.latest.get(label).values()].filter((e) => e.seq > after);
      if (bootstrap) changes = changes.filter((e) => !e.deleted);
      const taken = changes.slice(0, pageSize);
      const rows = taken.map((e) => (e.deleted ? { id: e.id, is_deleted: true } : this.rows.get(label).get(e.id)));
      const last = taken.length ? taken[taken.length - 1].seq : Math.max(after, this.lastSeqOf(label));
      const entry = { rows };
      if (changes.length > taken.length) entry.next_cursor = [time, String(last)];
      else entry.resume_cursor = [time, String(Math.max(last, this.lastSeqOf(label)))];
      results[label] = entry;
    }
    const reply = { server_time: time, min_valid_cursor: this.minValidCursor, results };
    if (bootstrap) reply.window_start = this.windowStart;
    return reply;
  }

  lastSeqOf(label) {
    return this.lastSeq.get(label);
  }

  live(label) {
    return [...this.rows.get(label).values()];
  }

  /** The balances of the parties named that the mirror holds, as the shop's documents give them (`balances` of its store). */
  anchors(model, ids, now, balances) {
    const kind = model === 'clients.Client' ? 'clients' : 'suppliers';
    const anchors = {};
    for (const id of ids) {
      const row = this.rows.get(model).get(String(id));
      if (row) anchors[id] = balances[kind][String(id)] ?? row.balance ?? '0.00';
    }
    return { as_of: new Date(now).toISOString(), anchors };
  }

  describe() {
    return {
      seq: this.seq,
      min_valid_cursor: this.minValidCursor,
      window_start: this.windowStart,
      counts: Object.fromEntries(LABELS.map((l) => [l, this.rows.get(l).size])),
    };
  }
}

module.exports = { MirrorStore, LABELS };
