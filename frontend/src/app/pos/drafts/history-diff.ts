import { HeldLine, HeldSnapshot } from './held-snapshot';

const key = (l: HeldLine): string => `${l.product_id ?? l.product_name}|${l.unit?.id ?? ''}`;
const q = (n: unknown): string => String(Math.round((Number(n) || 0) * 1000) / 1000);

/** What a revision holds that the current payload does not, line by line, in words. */
export function revisionDiff(rev: Pick<HeldSnapshot, 'lines'> | null | undefined, current: Pick<HeldSnapshot, 'lines'> | null | undefined): string[] {
  const mine = new Map((rev?.lines ?? []).map((l) => [key(l), l]));
  const now = new Map((current?.lines ?? []).map((l) => [key(l), l]));
  const out: string[] = [];
  for (const [k, l] of mine) {
    const c = now.get(k);
    if (!c) out.push(`+ ${l.product_name} × ${q(l.quantity)}`);
    else if (q(c.quantity) !== q(l.quantity) || String(c.price) !== String(l.price)) {
      out.push(`${l.product_name}: ${q(c.quantity)} → ${q(l.quantity)}${String(c.price) !== String(l.price) ? ` بسعر ${l.price}` : ''}`);
    }
  }
  for (const [k, c] of now) if (!mine.has(k)) out.push(`− ${c.product_name}`);
  return out;
}

/** The revision an overwrite wrote over: its own field, else the number in "(النسخة n)" of its note. */
export function overwrittenRev(r: { overwrote_rev?: number | null; note?: string }): number | null {
  if (typeof r.overwrote_rev === 'number' && r.overwrote_rev > 0) return r.overwrote_rev;
  const m = /\(النسخة (\d+)\)/.exec(r.note ?? '');
  return m ? Number(m[1]) : null;
}
