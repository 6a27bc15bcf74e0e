import { describe, expect, it } from 'vitest';
import { applyKeypadKey } from './keypad-edit';

describe('the touch keypad on a field', () => {
  it.each<[string, string, number, number, string, string, number]>([
    ['a digit at the caret', '12', 1, 1, '5', '152', 2],
    ['a digit at the end', '12', 2, 2, '3', '123', 3],
    ['a digit over a selection', '1234', 1, 3, '9', '194', 2],
    ['backspace before the caret', '123', 2, 2, 'backspace', '13', 1],
    ['backspace at the start does nothing', '123', 0, 0, 'backspace', '123', 0],
    ['backspace takes a selection', '1234', 0, 2, 'backspace', '34', 0],
    ['clear empties the field', '1234', 2, 2, 'clear', '', 0],
    ['a caret past the end is kept at the end', '12', 9, 9, '.', '12.', 3],
  ])('%s', (_what, value, start, end, key, next, caret) => {
    expect(applyKeypadKey({ value, start, end }, key)).toEqual({ value: next, caret });
  });
});
