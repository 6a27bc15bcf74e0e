import { describe, expect, it } from 'vitest';
import { Calculator } from './calculator';

/** Types the keys one by one and answers the display. */
function run(keys: string): { text: string; value: number } {
  const c = new Calculator();
  for (const k of keys.split(' ')) c.key(k);
  return { text: c.text, value: c.value };
}

describe('the till calculator', () => {
  it.each([
    ['2 + 3 * 4 =', '20'],
    ['1 0 / 3 =', '3.333'],
    ['1 0 / 3 * 3 =', '9.999'],
    ['7 / 0 =', '0'],
    ['0 . 1 + 0 . 2 =', '0.3'],
    ['5 0 %', '0.5'],
    ['1 2 3 4 %', '12.34'],
    ['1 %', '0.01'],
    ['1 2 Backspace Backspace Backspace', '0'],
    ['5 - 8 =', '-3'],
    ['5 + * 2 =', '10'],
    ['2 + 3 = 4', '4'],
    ['. 5', '0.5'],
    ['1 . 2 . 3', '1.23'],
    ['9 + 1 Enter', '10'],
  ])('%s shows %s', (keys, text) => expect(run(keys).text).toBe(text));

  it('counts a pending operation in its value', () => {
    expect(run('1 2 + 3').value).toBe(15);
    expect(run('1 2 +').value).toBe(12);
  });

  it('ignores keys it does not know', () => {
    const c = new Calculator();
    expect(c.key('a')).toBe(false);
    expect(c.key('Escape')).toBe(false);
    expect(c.text).toBe('0');
  });
});
