/** The storefront's pure rules: map links, product handles, listing quality, the gallery's room and the listing's form. */

export interface LatLng {
  lat: number;
  lng: number;
}

export const GALLERY_LIMIT = 10;
export const HANDLE_LIMIT = 120;

const NUMBER = '(-?\\d+(?:\\.\\d+)?)';
const PAIR = new RegExp(`^\\s*${NUMBER}\\s*,\\s*${NUMBER}\\s*$`);
const QUERY_KEYS = ['q', 'query', 'll', 'center', 'destination', 'sll'];

function valid(lat: number, lng: number): LatLng | null {
  if (!Number.isFinite(lat) || !Number.isFinite(lng) || lat < -90 || lat > 90 || lng < -180 || lng > 180) return null;
  const round = (v: number) => Math.round(v * 1e6) / 1e6;
  return { lat: round(lat), lng: round(lng) };
}

/** Text URL-decoded; a text that is not valid URL encoding is read as typed. */
function decoded(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return text;
  }
}

/**
 * Coordinates from a pasted map link or "<lat>, <lng>": the first form that
 * holds a valid pair — a "!3d…!4d…" segment, a q/query/ll/center/destination/sll
 * parameter, "@lat,lng", or the text being just the pair.
 */
export function coordinatesFromLink(input: string): LatLng | null {
  const text = decoded(input.trim());
  const tries: (() => LatLng | null)[] = [
    () => {
      const m = new RegExp(`!3d${NUMBER}!4d${NUMBER}`).exec(text);
      return m ? valid(Number(m[1]), Number(m[2])) : null;
    },
    () => {
      for (const key of QUERY_KEYS) {
        const m = new RegExp(`[?&]${key}=([^&#]*)`).exec(text);
        const pair = m ? PAIR.exec(m[1]) : null;
        const found = pair ? valid(Number(pair[1]), Number(pair[2])) : null;
        if (found) return found;
      }
      return null;
    },
    () => {
      const m = new RegExp(`@${NUMBER},${NUMBER}`).exec(text);
      return m ? valid(Number(m[1]), Number(m[2])) : null;
    },
    () => {
      const m = PAIR.exec(text);
      return m ? valid(Number(m[1]), Number(m[2])) : null;
    },
  ];
  for (const attempt of tries) {
    const found = attempt();
    if (found) return found;
  }
  return null;
}

/** Coordinates as stored: text with six decimals. */
export function coordinateText(v: number): string {
  return v.toFixed(6);
}

/** The map search link generated for a pin. */
export function searchLinkFor(p: LatLng): string {
  return `https://www.google.com/maps/search/?api=1&query=${coordinateText(p.lat)},${coordinateText(p.lng)}`;
}

/** A product's link handle: NFKC, lower case, letters, digits, spaces, "_" and "-" kept, spaces and hyphens joined into one "-". */
export function normaliseHandle(text: string): string {
  return text.normalize('NFKC').toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').trim().replace(/[\s-]+/g, '-')
    .slice(0, HANDLE_LIMIT).replace(/^-+|-+$/g, '');
}

/** The handle shown: the typed one, else the saved one, else the display name's. */
export function handleOf(typed: string, saved: string | null | undefined, displayName: string): string {
  return normaliseHandle(typed) || (saved ?? '') || normaliseHandle(displayName);
}

export interface QualityInput {
  galleryCount: number;
  tillImage: boolean;
  description: string;
  highlights: readonly string[];
  seoDescription: string;
  shortDescription: string;
}

export const QUALITY_CHECKS: { label: string; pass: (q: QualityInput) => boolean }[] = [
  { label: 'صورة للصنف', pass: (q) => q.galleryCount > 0 || q.tillImage },
  { label: '3 صور أو أكثر', pass: (q) => q.galleryCount >= 3 },
  { label: 'وصفٌ وافٍ', pass: (q) => q.description.trim().length >= 80 },
  { label: 'نقاط المميزات', pass: (q) => q.highlights.some((h) => h.trim() !== '') },
  { label: 'وصفٌ لمحرّكات البحث', pass: (q) => q.seoDescription.trim() !== '' || q.shortDescription.trim() !== '' },
];

export function qualityScore(q: QualityInput): number {
  return Math.round((100 * QUALITY_CHECKS.filter((c) => c.pass(q)).length) / QUALITY_CHECKS.length);
}

export function qualityBand(score: number): 'good' | 'fair' | 'poor' {
  return score >= 80 ? 'good' : score >= 40 ? 'fair' : 'poor';
}

/**
 * How many chosen pictures go up: the gallery's free room counts the pictures
 * already there and those still uploading. `message` tells of a cut or a full gallery.
 */
export function galleryRoom(chosen: number, inGallery: number, uploading: number): { take: number; message: string | null } {
  const free = Math.max(0, GALLERY_LIMIT - inGallery - uploading);
  if (free === 0) return { take: 0, message: `المعرض يتّسع لـ${GALLERY_LIMIT} صور` };
  if (chosen > free) return { take: free, message: `رُفعت أول ${free} صور فقط — المعرض يتّسع لـ${GALLERY_LIMIT}` };
  return { take: chosen, message: null };
}

/** The specs as saved: both parts trimmed, empty pairs dropped; one side alone is refused. */
export function normaliseSpecs(specs: readonly { label: string; value: string }[]): { specs: { label: string; value: string }[]; error: string | null } {
  const trimmed = specs.map((s) => ({ label: s.label.trim(), value: s.value.trim() })).filter((s) => s.label || s.value);
  return trimmed.some((s) => !s.label || !s.value) ? { specs: trimmed, error: 'كل خاصيةٍ تحتاج اسماً وقيمة' } : { specs: trimmed, error: null };
}

export const PREVIEW_TITLE_LIMIT = 60;
export const PREVIEW_DESCRIPTION_LIMIT = 160;

/**
 * How a search engine shows the product: the search title, else "<name> —
 * <store>"; the search description, else the short one, else the first 160
 * characters of the description, else "<name> من <store>".
 */
export function searchPreview(
  f: { seoTitle: string; seoDescription: string; shortDescription: string; description: string }, name: string, store: { display_name?: unknown; shop_name?: unknown },
): { title: string; description: string; titleTooLong: boolean; descriptionTooLong: boolean } {
  const storeName = String(store.display_name || store.shop_name || '').trim();
  const title = f.seoTitle.trim() || (storeName ? `${name} — ${storeName}` : name);
  const description = f.seoDescription.trim() || f.shortDescription.trim() || f.description.trim().slice(0, PREVIEW_DESCRIPTION_LIMIT) || (storeName ? `${name} من ${storeName}` : name);
  return { title, description, titleTooLong: title.length > PREVIEW_TITLE_LIMIT, descriptionTooLong: description.length > PREVIEW_DESCRIPTION_LIMIT };
}

/** The gallery with one picture moved by one place (first to last is the card picture first); out of range leaves it as it is. */
export function movedPicture<T>(list: readonly T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (index < 0 || index >= list.length || to < 0 || to >= list.length) return [...list];
  const next = [...list];
  [next[index], next[to]] = [next[to], next[index]];
  return next;
}
