type Row = Record<string, unknown>;

export const FEED_TICK_MS = 30_000;
/** With the live channel up a tick reads only every fourth time (every 120 s). */
export const LIVE_TICK_EVERY = 4;
export const ALERT_MS = 5_000;
export const ALERT_MIN_RESUME_MS = 500;
export const HISTORY_SIZE = 50;
export const FEED_OPEN_KEY = 'kesto.pos.bankFeedOpen';

/** Whether the tick numbered `n` (from 1) reads: never hidden or offline; with the live channel, one in four. */
export function tickReads(n: number, o: { hidden: boolean; online: boolean; live: boolean }): boolean {
  if (o.hidden || !o.online) return false;
  return !o.live || n % LIVE_TICK_EVERY === 0;
}

/** The strip's words for a notification. */
export function feedSource(n: Row): string {
  return String(n['app_label'] || n['title'] || '') || 'حوالة بنكية';
}

export function feedReference(n: Row): string {
  return String(n['reference'] ?? n['reference_number'] ?? '').trim();
}

/** What "use as payment reference" hands the till: the reference, else the amount. */
export function referenceForTill(n: Row): string {
  return feedReference(n) || String(n['amount'] ?? '');
}

/** The history's search: amount, party, reference and text. */
export function historyMatches(n: Row, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [n['amount'], n['counterparty'], feedReference(n), n['text'], n['title']].some((v) => String(v ?? '').toLowerCase().includes(q));
}
