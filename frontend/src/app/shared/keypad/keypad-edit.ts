/** A text field's value and selection, as the touch keypad edits them. */
export interface FieldText {
  value: string;
  start: number;
  end: number;
}

export type KeypadKey = string | 'backspace' | 'clear';

/**
 * One key on a field: a character replaces the selection (or goes in at the
 * caret), "backspace" deletes the selection or the character before the
 * caret, "clear" empties the field. Answers the new value and caret.
 */
export function applyKeypadKey(field: FieldText, key: KeypadKey): { value: string; caret: number } {
  const len = field.value.length;
  const start = Math.max(0, Math.min(field.start, len));
  const end = Math.max(start, Math.min(field.end, len));
  if (key === 'clear') return { value: '', caret: 0 };
  if (key === 'backspace') {
    if (end > start) return { value: field.value.slice(0, start) + field.value.slice(end), caret: start };
    if (start === 0) return { value: field.value, caret: 0 };
    return { value: field.value.slice(0, start - 1) + field.value.slice(start), caret: start - 1 };
  }
  return { value: field.value.slice(0, start) + key + field.value.slice(end), caret: start + key.length };
}
