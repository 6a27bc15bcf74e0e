/** The answer of the updates summary. */
export interface UpdatesSummary {
  latest_published_at?: string | null;
  unread_replies?: number;
  /** An entry to show once at start, when the server marks one. */
  highlight?: { id: number | string; title: string; body?: string } | null;
}

export const SEEN_KEY = 'kesto_updates_seen';
export const HIGHLIGHT_KEY = 'kesto_updates_highlight_shown';

const instant = (v: unknown): number => (typeof v === 'string' && v ? Date.parse(v) : Number.NaN);

/** The frame shows the updates badge for a note published after the last one seen, or for unread replies. */
export function updatesBadge(summary: UpdatesSummary | null, seen: string | null): boolean {
  if (!summary) return false;
  if ((Number(summary.unread_replies) || 0) > 0) return true;
  const latest = instant(summary.latest_published_at);
  if (Number.isNaN(latest)) return false;
  const last = instant(seen);
  return Number.isNaN(last) || latest > last;
}

/** The highlighted entry to show now: one not shown before on this device. */
export function highlightToShow(summary: UpdatesSummary | null, shown: string | null): { id: string; title: string; body: string } | null {
  const h = summary?.highlight;
  if (!h || h.id === undefined || h.id === null || !h.title) return null;
  return String(h.id) === shown ? null : { id: String(h.id), title: h.title, body: h.body ?? '' };
}
