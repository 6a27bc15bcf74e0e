import { describe, expect, it } from 'vitest';
import { currencySymbol, formatAmount } from './amount-format';
import { CURRENCIES } from './currency-table';
import {
  documentDateError, documentDateToIso, formatDate, formatDateTime, formatTime, hijriDate, mathHijri, todayIn, wallClock, zoneCacheSize, zoneOffsets,
} from './date-format';
import { DEFAULT_REGIONAL, normaliseRegional } from './regional-settings';

const r = (over: Record<string, unknown> = {}) => normaliseRegional(over);

describe('normalising the regional record', () => {
  it.each<[Record<string, unknown>, Record<string, unknown>]>([
    [{}, DEFAULT_REGIONAL as unknown as Record<string, unknown>],
    [{ currency_code: 'ILS', currency_decimal_places: 1 }, { currency_decimal_places: 2 }],
    [{ currency_code: ' jod ', currency_decimal_places: 1 }, { currency_code: 'JOD', currency_decimal_places: 3 }],
    [{ currency_code: 'XXX', country_code: 'ZZ', timezone: '  ' }, { currency_code: 'ILS', country_code: 'PS', timezone: 'Asia/Hebron' }],
    [{ hijri_offset_days: 5 }, { hijri_offset_days: 2 }],
    [{ hijri_offset_days: -2.7 }, { hijri_offset_days: -2 }],
    [{ hijri_offset_days: 'abc' }, { hijri_offset_days: 0 }],
    [{ scale_price_divisor: '1000' }, { scale_price_divisor: 100 }],
    [{ scale_price_divisor: 1000 }, { scale_price_divisor: 1000 }],
    [{ date_format: 'MM/DD/YYYY', time_format: '12h', numeral_system: 'roman' }, { date_format: 'DD/MM/YYYY', time_format: '12h', numeral_system: 'western' }],
  ])('%j gives %j', (input, expected) => {
    expect(normaliseRegional(input)).toMatchObject(expected);
  });
});

describe('formatting amounts', () => {
  it.each<[unknown, Record<string, unknown>, Record<string, unknown>, string]>([
    [1234.5, {}, {}, '1,234.50 ₪'],
    [2.005, {}, {}, '2.01 ₪'],
    ['١٬٢٣٤٫٥', {}, {}, '1,234.50 ₪'],
    ['١٬٢٣٤٫٥', { numeral_system: 'arabic_indic' }, {}, '١,٢٣٤.٥٠ ₪'],
    ['-0.004', {}, {}, '0.00 ₪'],
    [-0.005, {}, {}, '-0.01 ₪'],
    ['abc', {}, {}, '0.00 ₪'],
    ['--5', {}, {}, '0.00 ₪'],
    [Infinity, {}, {}, '0.00 ₪'],
    [null, {}, {}, '0.00 ₪'],
    [10.125, { currency_code: 'JOD' }, {}, '10.125 د.أ'],
    [1250, {}, { includeSymbol: false }, '1,250.00'],
    [1250, {}, { grouping: false, showSign: true }, '+1250.00 ₪'],
    [0, {}, { showSign: true }, '0.00 ₪'],
    [15, {}, { currencyCode: 'JOD' }, '15.000 د.أ'],
    [15, {}, { currencyCode: 'XYZ' }, '15.00 XYZ'],
    [99.5, { currency_code: 'SAR', currency_display_mode: 'symbol_alt' }, {}, '99.50 \u20C1'],
    [150, { currency_symbol_position: 'before' }, {}, '₪ 150.00'],
    [-150, { currency_symbol_position: 'before', currency_display_mode: 'code' }, {}, '-ILS 150.00'],
    [8500.4, { currency_code: 'YER' }, {}, '8,500 ر.ي'],
    ['1e3', {}, { decimals: 0 }, '1,000 ₪'],
  ])('%j with %j and %j shows %s', (value, regional, options, text) => {
    expect(formatAmount(value, r(regional), options)).toBe(text);
  });

  it.each<[string, string | null, string]>([
    ['ILS', 'name', 'شيكل'], ['SAR', 'symbol_alt', '\u20C1'], ['JOD', 'symbol_alt', 'د.أ'], ['', null, '₪'], ['ABC', 'code', 'ABC'], ['usd', ' CODE ', 'USD'],
  ])('symbol of %j in %j is %s', (code, mode, symbol) => {
    expect(currencySymbol(code, mode)).toBe(symbol);
  });
});

describe('formatting dates', () => {
  const hebron = r();
  it.each<[unknown, Record<string, unknown>, Record<string, unknown>, string]>([
    ['2025-02-30', {}, {}, ''],
    ['not a date', {}, {}, ''],
    [{}, {}, {}, ''],
    ['2025-03-12', {}, {}, '12/03/2025'],
    ['2025-01-01T22:30:00Z', {}, {}, '02/01/2025'],
    ['2025-01-01T22:30:00Z', {}, { timeZone: 'UTC' }, '01/01/2025'],
    ['2025-01-01T22:30:00Z', {}, { timeZone: 'Mars/Olympus' }, '01/01/2025'],
    ['2025-03-12', { date_format: 'YYYY-MM-DD' }, {}, '2025-03-12'],
    ['2025-03-12', { date_format: 'DD-MM-YYYY', numeral_system: 'arabic_indic' }, {}, '١٢-٠٣-٢٠٢٥'],
    ['2025-03-12', {}, { includeWeekday: true }, 'الأربعاء، 12/03/2025'],
    ['2025-03-01', { calendar_type: 'hijri' }, {}, '1 رمضان 1446هـ'],
    ['2025-03-01', { calendar_type: 'both' }, {}, '01/03/2025 · 1 رمضان 1446هـ'],
    ['2025-03-01', { calendar_type: 'hijri', hijri_offset_days: -1 }, {}, '29 شعبان 1446هـ'],
    ['2025-03-01', { calendar_type: 'hijri' }, { hijriStyle: 'numeric' }, '01/09/1446 هـ'],
  ])('%j with %j and %j shows %j', (value, regional, options, text) => {
    expect(formatDate(value, r(regional), options)).toBe(text);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>, string]>([
    ['2027-02-20T14:35:09Z', {}, {}, '16:35'],
    ['2027-02-20T14:35:09Z', {}, { includeSeconds: true }, '16:35:09'],
    ['2027-02-20T14:35:09Z', { time_format: '12h' }, {}, '04:35 م'],
    ['2027-02-20T22:05:00Z', { time_format: '12h' }, {}, '12:05 ص'],
  ])('time of %s with %j and %j is %s', (value, regional, options, text) => {
    expect(formatTime(value, r(regional), options)).toBe(text);
  });

  it('writes date and time in the calendar order', () => {
    expect(formatDateTime('2027-02-20T14:35:00Z', hebron)).toBe('20/02/2027 16:35');
    expect(formatDateTime('2027-02-20T14:35:00Z', r({ calendar_type: 'both' }))).toMatch(/^20\/02\/2027 16:35 · \d+ \S+/);
  });

  it('converts Hijri both ways: Umm al-Qura where the platform has it, and the arithmetic calendar', () => {
    expect(hijriDate(2025, 3, 1)).toMatchObject({ year: 1446, month: 9, day: 1, monthName: 'رمضان', source: 'umalqura' });
    expect(hijriDate(2025, 3, 1, 0, true)).toMatchObject({ year: 1446, month: 9, source: 'math' });
    expect(mathHijri(2024, 7, 7)).toEqual({ year: 1445, month: 12, day: 30 });
    expect(mathHijri(2024, 7, 8)).toEqual({ year: 1446, month: 1, day: 1 });
    // The offset is held within two days.
    expect(hijriDate(2024, 7, 7, 9, true)).toMatchObject({ year: 1446, month: 1, day: 2 });
  });

  it('keeps at most 32 zone formatters', () => {
    const zones = Intl.supportedValuesOf('timeZone').slice(0, 40);
    for (const z of zones) wallClock(0, z);
    expect(zoneCacheSize()).toBeLessThanOrEqual(32);
    expect(wallClock(Date.UTC(2025, 0, 1, 22, 30), 'Asia/Hebron')).toMatchObject({ year: 2025, month: 1, day: 2, hour: 0, minute: 30 });
  });

  // Read straight off the platform's formatter, instant by instant.
  const platformClock = (f: Intl.DateTimeFormat, ms: number) => {
    const p = Object.fromEntries(f.formatToParts(ms).filter((x) => x.type !== 'literal').map((x) => [x.type, Number(x.value)]));
    return { year: p['year'], month: p['month'], day: p['day'], hour: p['hour'] % 24, minute: p['minute'], second: p['second'], weekday: new Date(Date.UTC(p['year'], p['month'] - 1, p['day'])).getUTCDay() };
  };

  // Each zone's days around its offset changes of 2025 (and Lord Howe's half hour, Kathmandu's quarter, a zone's old local mean time).
  it.each([
    ['Asia/Hebron', Date.UTC(2025, 2, 28)], ['Asia/Hebron', Date.UTC(2025, 9, 24)], ['Europe/London', Date.UTC(2025, 2, 30)],
    ['America/New_York', Date.UTC(2025, 10, 2)], ['Australia/Lord_Howe', Date.UTC(2025, 3, 5)], ['Asia/Kathmandu', Date.UTC(1985, 11, 31)],
    ['Asia/Amman', Date.UTC(1900, 0, 1)], ['Pacific/Apia', Date.UTC(2011, 11, 29)], ['UTC', Date.UTC(2024, 1, 29)],
  ])('reads the wall clock in %s as the platform does, every few minutes through three days from %d', (zone, from) => {
    const f = new Intl.DateTimeFormat('en-US', { timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit' });
    const instants: number[] = [];
    for (let ms = from - 86_400_000; ms < from + 2 * 86_400_000; ms += 179_999) instants.push(ms);
    expect(instants.map((ms) => wallClock(ms, zone))).toEqual(instants.map((ms) => platformClock(f, ms)));
  });

  // The same days (and Santiago's changes at midnight, an unknown zone), each second of a change read either side.
  it.each([
    ['Asia/Hebron', Date.UTC(2025, 3, 12)], ['Asia/Hebron', Date.UTC(2025, 9, 24)], ['America/Santiago', Date.UTC(2025, 3, 6)], ['America/Santiago', Date.UTC(2025, 8, 7)],
    ['America/New_York', Date.UTC(2025, 10, 2)], ['Australia/Lord_Howe', Date.UTC(2025, 3, 5)], ['Asia/Kathmandu', Date.UTC(1985, 11, 31)],
    ['Pacific/Apia', Date.UTC(2011, 11, 29)], ['Nowhere/Zone', Date.UTC(2025, 0, 1)],
  ])('reads the offset of %s for many instants as the wall clock does, through three days from %d', (zone, from) => {
    const offset = zoneOffsets(zone);
    const instants: number[] = [];
    for (let ms = from - 86_400_000; ms < from + 2 * 86_400_000; ms += 119_999) instants.push(ms, ms + 1);
    const clock = (ms: number) => {
      const d = new Date(ms);
      return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes(), second: d.getUTCSeconds(), weekday: d.getUTCDay() };
    };
    expect(instants.map((ms) => clock(ms + offset(ms)))).toEqual(instants.map((ms) => wallClock(ms, zone)));
  });

  // Days a multiple of 1,024 days apart share the reader's slot: read in turn, each must still get its own offset.
  it.each(['Asia/Hebron', 'America/Santiago', 'Europe/London'])('reads the offset of %s for days years apart, read in turn, as the wall clock does', (zone) => {
    const offset = zoneOffsets(zone);
    const day = 86_400_000;
    const instants: number[] = [];
    for (const from of [Date.UTC(2025, 3, 12), Date.UTC(2025, 9, 25), Date.UTC(2025, 0, 15), Date.UTC(2025, 6, 15)])
      for (let minute = 0; minute < 2 * 1440; minute += 97)
        for (let k = 0; k < 6; k++) instants.push(from - k * 1024 * day + minute * 60_000);
    const clock = (ms: number) => {
      const d = new Date(ms);
      return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes(), second: d.getUTCSeconds(), weekday: d.getUTCDay() };
    };
    expect(instants.map((ms) => clock(ms + offset(ms)))).toEqual(instants.map((ms) => wallClock(ms, zone)));
  });
});

describe('document dates in the shop zone', () => {
  const at0030Hebron = Date.UTC(2026, 2, 11, 22, 30); // 00:30 on 12 March in Hebron, still 11 March in UTC
  it('takes today in the shop zone, not UTC', () => {
    expect(todayIn('Asia/Hebron', at0030Hebron)).toBe('2026-03-12');
    expect(todayIn('UTC', at0030Hebron)).toBe('2026-03-11');
    expect(documentDateError('2026-03-12', 'Asia/Hebron', at0030Hebron)).toBeNull();
    expect(documentDateError('2026-03-13', 'Asia/Hebron', at0030Hebron)).toBe('التاريخ لا يمكن أن يكون في المستقبل.');
  });

  it.each<[string, string, string | null]>([
    ['', 'Asia/Hebron', null],
    ['2026-03-12', 'Asia/Hebron', null],
    ['2026-03-01', 'Asia/Hebron', '2026-03-01T10:00:00.000Z'],
    ['2026-07-01', 'Asia/Hebron', '2026-07-01T09:00:00.000Z'],
    ['2026-03-01', 'America/New_York', '2026-03-01T17:00:00.000Z'],
    ['2026-03-01', 'Nowhere/Zone', '2026-03-01T12:00:00.000Z'],
    ['2025-02-30', 'Asia/Hebron', null],
  ])('%j in %s is sent as %j', (date, zone, iso) => {
    expect(documentDateToIso(date, zone, at0030Hebron)).toBe(iso);
  });
});

describe('the currency table', () => {
  it('has 26 currencies whose rounding steps are texts', () => {
    expect(CURRENCIES).toHaveLength(26);
    for (const c of CURRENCIES) expect(c.roundingSteps[0]).toBe('0');
  });
});
