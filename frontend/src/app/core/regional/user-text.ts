/**
 * The characters that override or embed a writing direction (U+202A–U+202E,
 * U+2066–U+2069). Inside a name they make a screen draw something else than
 * was typed (digits reversed into a false phone number), so names keep none.
 */
export const DIRECTION_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;

/** A name as it is saved: trimmed, without direction overrides and embeddings. */
export function nameText(text: string | null | undefined): string {
  return (text ?? '').replace(DIRECTION_CONTROLS, '').trim();
}
