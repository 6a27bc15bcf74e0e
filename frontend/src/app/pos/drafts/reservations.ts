import { Reservation, ReservationDraft, ReserveMode } from './draft';

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/**
 * The quantity of a product (in its base unit) that open drafts other than
 * `excludeDraftId` hold: "block" when a proforma holds some under a
 * blocking proforma policy, "warn" when anything holds some, else "none".
 * Rows of a kind whose mode is "none" do not count.
 */
export function reservedFor(
  rows: readonly ReservationDraft[],
  modes: { draft: ReserveMode; held: ReserveMode },
  productId: string | number,
  excludeDraftId: string | null,
): Reservation {
  let thousandths = 0;
  let blockedByDraft = false;
  const drafts: Reservation['drafts'] = [];
  for (const row of rows) {
    if (excludeDraftId !== null && String(row.id) === String(excludeDraftId)) continue;
    const mode = row.kind === 'draft' ? modes.draft : modes.held;
    if (mode === 'none') continue;
    let here = 0;
    for (const line of row.lines ?? []) {
      if (String(line.product_id) !== String(productId)) continue;
      here += Math.round(num(line.quantity) * (num(line.factor) || 1) * 1000);
    }
    if (here <= 0) continue;
    thousandths += here;
    drafts.push({ number: row.number, client_name: row.client_name, kind: row.kind });
    if (row.kind === 'draft') blockedByDraft = true;
  }
  const mode: ReserveMode = modes.draft === 'block' && blockedByDraft ? 'block' : drafts.length ? 'warn' : 'none';
  return { quantity: thousandths / 1000, mode, drafts };
}
