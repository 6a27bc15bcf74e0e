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
/** The position of the first entry (in sequence order) after `seq`. */
function firstAfter(entries, seq) {
  let lo = 0;
  let hi = entries.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (entries[mid].seq <= seq) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

class MirrorStore {
  constructor(seed, now) {
    this.seq = 0;
    this.rows = new Map(LABELS.map((l) => [l, new Map()]));
    this.log = [];
    // Each label's changes in order too, so a page reads only its own label's tail.
    this.logOf = new Map(LABELS.map((l) => [l, []]));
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
    this.note({ seq: ++this.seq, label, id, deleted: false });
    return stored;
  }

  remove(label, id) {
    if (!this.rows.get(label)?.delete(String(id))) return false;
    this.note({ seq: ++this.seq, label, id: String(id), deleted: true });
    return true;
  }

  /** One page of changes (pull) or of live rows (bootstrap) for each label asked. */
  page({ bootstrap, cursors, labels, pageSize, now }) {
    const time = new Date(now).toISOString();
    const asked = Array.isArray(labels) && labels.length ? labels.filter((l) => KNOWN.has(l)) : LABELS;
    const results = {};
    for (const label of asked) {
      const after = Number.parseInt(cursors?.[label]?.[1], 10) || 0;
      // The latest change of each id after the cursor, in change order.
      const latest = new Map();
      const entries = this.logOf.get(label);
      for (let i = firstAfter(entries, after); i < entries.length; i++) {
        const entry = entries[i];
        latest.delete(entry.id);
        latest.set(entry.id, entry);
      }
      let changes = [...latest.values()];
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
    const entries = this.logOf.get(label);
    return entries.length ? entries[entries.length - 1].seq : 0;
  }

  note(entry) {
    this.log.push(entry);
    this.logOf.get(entry.label).push(entry);
  }

  live(label) {
    return [...this.rows.get(label).values()];
  }

  /** Balances from the shop's documents: credit sales less receipts, purchases less payments. */
  anchors(model, ids, now) {
    const sum = (label, key, id, pick) =>
      this.live(label)
        .filter((r) => String(r[key]) === String(id) && !r.is_cancelled && (!pick || pick(r)))
        .reduce((total, r) => total + Number(r.amount ?? 0), 0);
    const anchors = {};
    for (const id of ids) {
      if (model === 'clients.Client') {
        const client = this.rows.get('clients.Client').get(String(id));
        if (!client) continue;
        const balance = Number(client.opening_balance ?? 0) + sum('sales.QuickSale', 'client', id, (r) => r.payment_type === 'credit') -
          sum('payments.ClientPayment', 'client', id);
        anchors[id] = balance.toFixed(2);
      } else if (model === 'suppliers.Supplier') {
        const supplier = this.rows.get('suppliers.Supplier').get(String(id));
        if (!supplier) continue;
        const balance = Number(supplier.opening_balance ?? 0) + sum('purchases.QuickPurchase', 'supplier', id) -
          sum('payments.SupplierPayment', 'supplier', id);
        anchors[id] = balance.toFixed(2);
      }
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
