import { describe, expect, it } from 'vitest';
import { parseInstant } from './projection-rows';

// The instants are read by their digits in the common forms; every text must land where Date.parse puts it.
describe('reading an instant', () => {
  it.each<[string, number | null]>([
    ['2026-03-05T12:00:00.000Z', Date.UTC(2026, 2, 5, 12)],
    ['2026-03-05T12:00:00Z', Date.UTC(2026, 2, 5, 12)],
    ['2026-03-05T12:00Z', Date.UTC(2026, 2, 5, 12)],
    ['2026-03-05T12:00:00+03:00', Date.UTC(2026, 2, 5, 9)],
    ['2026-03-05T00:30:00-02:30', Date.UTC(2026, 2, 5, 3)],
    ['2026-03-05 12:00:00Z', Date.UTC(2026, 2, 5, 12)],
    ['  2026-12-31T22:15:00.250Z ', Date.UTC(2026, 11, 31, 22, 15, 0, 250)],
    ['2026-02-31T00:00:00Z', Date.parse('2026-02-31T00:00:00Z')],
    ['2026-03-05T24:00:00Z', Date.parse('2026-03-05T24:00:00Z')],
    ['2026-03-05T12:00:00.1234Z', Date.parse('2026-03-05T12:00:00.1234Z')],
    ['2026-13-05T12:00:00Z', null],
    ['2026-03-05T12:00:60Z', null],
    ['', null],
    ['غير تاريخ', null],
  ])('%s', (text, expected) => {
    expect(parseInstant(text)).toBe(expected);
  });

  it('agrees with Date.parse on every field at and past its bounds, with and without seconds, fractions and offsets', () => {
    const two = (n: number) => String(n).padStart(2, '0');
    let compared = 0;
    for (const y of ['0099', '1970', '2024', '9999'])
      for (const mo of [0, 1, 2, 12, 13])
        for (const d of [0, 1, 29, 30, 31, 32])
          for (const h of [0, 23, 24])
            for (const mi of [0, 59, 60])
              for (const tail of [':00', ':59', ':60', ':05.007', ':05.5', ''])
                for (const zone of ['Z', '+00:00', '+23:59', '-05:30', '+24:00', '+05:60', 'z', '']) {
                  const text = `${y}-${two(mo)}-${two(d)}T${two(h)}:${two(mi)}${tail}${zone}`;
                  const parsed = Date.parse(text);
                  expect(parseInstant(text), text).toBe(Number.isNaN(parsed) ? null : parsed);
                  compared++;
                }
    expect(compared).toBeGreaterThan(50_000);
  }, 30_000);

  it('agrees with Date.parse on every day of the years where the leap rules turn, and on days past a month\'s end', () => {
    const two = (n: number) => String(n).padStart(2, '0');
    let compared = 0;
    for (const y of ['0100', '0101', '0400', '1600', '1899', '1900', '1904', '1969', '1970', '2000', '2024', '2025', '2100', '2400', '9999'])
      for (let mo = 1; mo <= 12; mo++)
        for (let d = 1; d <= 31; d++) {
          const text = `${y}-${two(mo)}-${two(d)}T23:59:59.999+01:00`;
          expect(parseInstant(text), text).toBe(Date.parse(text));
          compared++;
        }
    expect(compared).toBe(15 * 12 * 31);
  });
});
