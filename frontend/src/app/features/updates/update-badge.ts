/** The answer of the updates summary. */
export interface UpdatesSummary {
  latest_published_at?: string | null;
  unread_replies?: number;
  /** A release the server marks for the what's-new popup. */
  highlight?: ReleaseHighlight | null;
}

export interface ReleaseHighlight {
  id: number | string;
  title: string;
  summary?: string | null;
  image_url?: string | null;
  published_at?: string | null;
  entries?: { kind: string; title: string }[] | null;
}

/** A highlighted release as the popup shows it. */
export interface HighlightView {
  id: string;
  title: string;
  summary: string;
  imageUrl: string | null;
  entries: { kind: string; title: string }[];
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

/**
 * The highlighted release to show now: one newer than the last release the
 * user has seen (the feed opened since does not count it again) and not
 * shown before on this device.
 */
export function highlightToShow(summary: UpdatesSummary | null, shown: string | null, seen: string | null): HighlightView | null {
  const h = summary?.highlight;
  if (!h || h.id === undefined || h.id === null || typeof h.title !== 'string' || !h.title) return null;
  if (String(h.id) === shown) return null;
  const published = instant(h.published_at);
  const last = instant(seen);
  if (!Number.isNaN(published) && !Number.isNaN(last) && published <= last) return null;
  const entries = Array.isArray(h.entries) ? h.entries.filter((e) => e && typeof e.title === 'string' && e.title) : [];
  return {
    id: String(h.id),
    title: h.title,
    summary: typeof h.summary === 'string' ? h.summary : '',
    imageUrl: typeof h.image_url === 'string' && h.image_url ? h.image_url : null,
    entries: entries.map((e) => ({ kind: String(e.kind ?? ''), title: e.title })),
  };
}

/** The label of a release entry's kind. */
export function releaseKindLabel(kind: string): string {
  return RELEASE_KINDS[kind] ?? kind;
}

const RELEASE_KINDS: Record<string, string> = { new: 'جديد', improved: 'تحسين', fixed: 'إصلاح' };
