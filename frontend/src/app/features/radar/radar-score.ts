// Kept apart from radar-rules (its label tables and texts) so that the frame's badge loads only this.

/** The minimum score a sensitivity (0..100) asks for, in integers: min(85, max(15, 85 − (7 × s + 5) div 10)). */
export function minScore(sensitivity: number): number {
  const s = Math.min(100, Math.max(0, Math.trunc(Number.isFinite(sensitivity) ? sensitivity : 50)));
  return Math.min(85, Math.max(15, 85 - Math.floor((7 * s + 5) / 10)));
}
