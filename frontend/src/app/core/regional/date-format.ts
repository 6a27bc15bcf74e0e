import { toWesternDigits } from '../money/decimal-text';
import { toArabicIndicDigits } from './amount-format';
import { CalendarType } from './country-table';
import { DEFAULT_REGIONAL, DateFormat, NumeralSystem, RegionalSettings, TimeFormat, hijriOffset } from './regional-settings';

export const HIJRI_MONTHS = ['محرم', 'صفر', 'ربيع الأول', 'ربيع الآخر', 'جمادى الأولى', 'جمادى الآخرة', 'رجب', 'شعبان', 'رمضان', 'شوال', 'ذو القعدة', 'ذو الحجة'];
export const GREGORIAN_MONTHS = ['يناير', 'فبراير', 'مارس', 'أبريل', 'مايو', 'يونيو', 'يوليو', 'أغسطس', 'سبتمبر', 'أكتوبر', 'نوفمبر', 'ديسمبر'];
/** From Sunday. */
export const WEEKDAYS = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];

export const FUTURE_DOCUMENT_DATE = 'التاريخ لا يمكن أن يكون في المستقبل.';

export interface DateFormatOptions {
  timeZone?: string | null;
  calendarType?: CalendarType | null;
  dateFormat?: DateFormat | null;
  timeFormat?: TimeFormat | null;
  numeralSystem?: NumeralSystem | null;
  hijriOffsetDays?: number | null;
  hijriStyle?: 'named' | 'numeric';
  includeWeekday?: boolean;
  includeSeconds?: boolean;
  forceMathHijri?: boolean;
}

/** A wall-clock reading: year, month (1-12), day, hour, minute, second, weekday (0 = Sunday). */
export interface WallClock {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
  weekday: number;
}

export interface HijriDate {
  year: number;
  month: number;
  day: number;
  monthName: string;
  source: 'umalqura' | 'math';
}

const ZONE_CACHE_LIMIT = 32;
const zoneFormatters = new Map<string, Intl.DateTimeFormat>();

function zoneFormatter(zone: string): Intl.DateTimeFormat | null {
  let f = zoneFormatters.get(zone);
  if (f) return f;
  try {
    f = new Intl.DateTimeFormat('en-US', { timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit',
      hour: '2-digit', minute: '2-digit', second: '2-digit' });
  } catch {
    return null;
  }
  if (zoneFormatters.size >= ZONE_CACHE_LIMIT) zoneFormatters.clear();
  zoneFormatters.set(zone, f);
  return f;
}

/** How many zone formatters are kept (for tests of the cache bound). */
export function zoneCacheSize(): number {
  return zoneFormatters.size;
}

function weekdayOf(year: number, month: number, day: number): number {
  return new Date(Date.UTC(year, month - 1, day)).getUTCDay();
}

function utcClock(ms: number): WallClock {
  const d = new Date(ms);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(), weekday: d.getUTCDay() };
}

/** The wall clock the formatter reads at an instant, or null where it does not read. */
function formattedClock(f: Intl.DateTimeFormat, ms: number): WallClock | null {
  try {
    const parts: Record<string, number> = {};
    for (const p of f.formatToParts(ms)) if (p.type !== 'literal') parts[p.type] = Number(p.value);
    const c = { year: parts['year'], month: parts['month'], day: parts['day'], hour: parts['hour'] === 24 ? 0 : parts['hour'],
      minute: parts['minute'], second: parts['second'] };
    return { ...c, weekday: weekdayOf(c.year, c.month, c.day) };
  } catch {
    return null;
  }
}

const DAY_MS = 86_400_000;
const OFFSET_CACHE_LIMIT = 4096;
/** Per formatter: the zone's offset over each UTC day it holds one offset through, or null for a day with a change. */
const dayOffsets = new WeakMap<Intl.DateTimeFormat, Map<number, number | null>>();

/** The offset of the zone from UTC at an instant, in milliseconds, as the formatter reads it. */
function offsetAt(f: Intl.DateTimeFormat, ms: number): number | null {
  const c = formattedClock(f, ms);
  if (!c || !Number.isFinite(c.year)) return null;
  return Date.UTC(c.year, c.month - 1, c.day, c.hour, c.minute, c.second) - (ms - (((ms % 1000) + 1000) % 1000));
}

/**
 * The zone's one offset through the UTC day of an instant, when its first and
 * last second agree (zones change their offset at most once a day); null for
 * a day with a change, read instant by instant.
 */
function dayOffset(f: Intl.DateTimeFormat, ms: number): number | null {
  let days = dayOffsets.get(f);
  if (!days) dayOffsets.set(f, (days = new Map()));
  const day = Math.floor(ms / DAY_MS);
  const known = days.get(day);
  if (known !== undefined) return known;
  const start = offsetAt(f, day * DAY_MS);
  const offset = start !== null && start === offsetAt(f, day * DAY_MS + DAY_MS - 1000) ? start : null;
  if (days.size >= OFFSET_CACHE_LIMIT) days.clear();
  days.set(day, offset);
  return offset;
}

/** The days `zoneOffsets` keeps at hand, a power of two (about three years). */
const OFFSET_SLOTS = 1024;

/**
 * The zone's offset from UTC for many instants, in milliseconds: the wall
 * clock at `ms` is the UTC clock of `ms + offset`, as `wallClock` reads it.
 * Each UTC day is read once: its one offset, or, on a day the zone changes
 * (once at most), the offsets either side and the second of the change,
 * found by halving the day; an unknown zone reads as UTC.
 */
export function zoneOffsets(zone: string | null | undefined): (ms: number) => number {
  const f = zoneFormatter((zone ?? '').trim() || 'UTC') ?? zoneFormatter('UTC');
  if (!f) return () => 0;
  const days = new Map<number, number | { before: number; change: number; after: number }>();
  const changeOf = (day: number) => {
    const start = day * DAY_MS;
    const before = offsetAt(f, start) ?? 0;
    // The first second of the day whose offset is no longer the day's first.
    let lo = 0, hi = DAY_MS / 1000 - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if ((offsetAt(f, start + mid * 1000) ?? 0) === before) lo = mid + 1; else hi = mid;
    }
    return { before, change: start + lo * 1000, after: offsetAt(f, start + lo * 1000) ?? 0 };
  };
  // The days read last, each in the slot of its number's low bits: instants of a few years in any order find their day without the map.
  const slotDays = new Float64Array(OFFSET_SLOTS).fill(NaN);
  const slotKnown: (number | { before: number; change: number; after: number })[] = new Array(OFFSET_SLOTS).fill(0);
  return (ms) => {
    const day = Math.floor(ms / DAY_MS);
    const slot = day & (OFFSET_SLOTS - 1);
    let known = slotKnown[slot];
    if (slotDays[slot] !== day) {
      let read = days.get(day);
      if (read === undefined) days.set(day, (read = dayOffset(f, ms) ?? changeOf(day)));
      slotDays[slot] = day;
      slotKnown[slot] = known = read;
    }
    return typeof known === 'number' ? known : ms < known.change ? known.before : known.after;
  };
}

/** The wall clock of an instant in a zone; an unknown zone reads as UTC. */
export function wallClock(ms: number, zone: string | null | undefined): WallClock {
  const f = zoneFormatter((zone ?? '').trim() || 'UTC') ?? zoneFormatter('UTC');
  if (!f) return utcClock(ms);
  const offset = dayOffset(f, ms);
  if (offset !== null) return utcClock(ms + offset);
  return formattedClock(f, ms) ?? utcClock(ms);
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATE_SPACE_TIME = /^\d{4}-\d{2}-\d{2} \d{1,2}:\d{2}/;

function realDate(y: number, m: number, d: number): boolean {
  const t = new Date(Date.UTC(y, m - 1, d));
  return t.getUTCFullYear() === y && t.getUTCMonth() === m - 1 && t.getUTCDate() === d;
}

/** A calendar date taken as written, or an instant in the zone; null when the input does not read. */
export function readDateInput(value: unknown, zone: string): WallClock | null {
  if (typeof value === 'string') {
    const m = DATE_ONLY.exec(value.trim());
    if (m) {
      const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
      if (!realDate(y, mo, d)) return null;
      return { year: y, month: mo, day: d, hour: 0, minute: 0, second: 0, weekday: weekdayOf(y, mo, d) };
    }
    const text = DATE_SPACE_TIME.test(value.trim()) ? value.trim().replace(' ', 'T') : value.trim();
    if (!text) return null;
    const ms = Date.parse(text);
    return Number.isFinite(ms) ? wallClock(ms, zone) : null;
  }
  if (typeof value === 'number') return Number.isFinite(value) && !Number.isNaN(new Date(value).getTime()) ? wallClock(value, zone) : null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : wallClock(value.getTime(), zone);
  return null;
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

function gregorianText(c: { year: number; month: number; day: number }, format: DateFormat): string {
  if (format === 'YYYY-MM-DD') return `${pad(c.year, 4)}-${pad(c.month)}-${pad(c.day)}`;
  const sep = format === 'DD-MM-YYYY' ? '-' : '/';
  return `${pad(c.day)}${sep}${pad(c.month)}${sep}${pad(c.year, 4)}`;
}

let umalquraChecked: boolean | null = null;
let umalqura: Intl.DateTimeFormat | null = null;

function umalquraFormatter(): Intl.DateTimeFormat | null {
  if (umalquraChecked === null) {
    try {
      const f = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura-nu-latn', { timeZone: 'UTC', year: 'numeric', month: 'numeric', day: 'numeric' });
      umalquraChecked = f.resolvedOptions().calendar === 'islamic-umalqura';
      umalqura = umalquraChecked ? f : null;
    } catch {
      umalquraChecked = false;
    }
  }
  return umalqura;
}

/** The arithmetic (tabular) Hijri date of a Gregorian date. */
export function mathHijri(year: number, month: number, day: number): { year: number; month: number; day: number } {
  const a = Math.floor((14 - month) / 12);
  const y = year + 4800 - a;
  const m = month + 12 * a - 3;
  const jdn = day + Math.floor((153 * m + 2) / 5) + 365 * y + Math.floor(y / 4) - Math.floor(y / 100) + Math.floor(y / 400) - 32045;
  let l = jdn - 1948440 + 10632;
  const n = Math.floor((l - 1) / 10631);
  l = l - 10631 * n + 354;
  const j = Math.floor((10985 - l) / 5316) * Math.floor((50 * l) / 17719) + Math.floor(l / 5670) * Math.floor((43 * l) / 15238);
  l = l - Math.floor((30 - j) / 15) * Math.floor((17719 * j) / 50) - Math.floor(j / 16) * Math.floor((15238 * j) / 43) + 29;
  const hm = Math.floor((24 * l) / 709);
  return { year: 30 * n + j - 30, month: hm, day: l - Math.floor((709 * hm) / 24) };
}

/** The Hijri date of a Gregorian date moved by the offset: Umm al-Qura where the platform has it, else the arithmetic one. */
export function hijriDate(year: number, month: number, day: number, offsetDays: unknown = 0, forceMath = false): HijriDate {
  const moved = new Date(Date.UTC(year, month - 1, day + hijriOffset(offsetDays), 12));
  const f = forceMath ? null : umalquraFormatter();
  if (f) {
    try {
      const parts: Record<string, number> = {};
      for (const p of f.formatToParts(moved)) if (p.type === 'year' || p.type === 'month' || p.type === 'day') parts[p.type] = Number(p.value);
      const h = { year: parts['year'], month: parts['month'], day: parts['day'] };
      if (h.year >= 1 && h.year <= 1699 && h.month >= 1 && h.month <= 12 && h.day >= 1 && h.day <= 30) {
        return { ...h, monthName: HIJRI_MONTHS[h.month - 1], source: 'umalqura' };
      }
    } catch {
      /* fall back to the arithmetic calendar */
    }
  }
  const h = mathHijri(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
  return { ...h, monthName: HIJRI_MONTHS[h.month - 1] ?? '', source: 'math' };
}

interface Resolved {
  zone: string;
  calendar: CalendarType;
  dateFormat: DateFormat;
  timeFormat: TimeFormat;
  numerals: NumeralSystem;
  offset: number;
}

function resolve(r: RegionalSettings, o: DateFormatOptions): Resolved {
  return {
    zone: o.timeZone || r.timezone,
    calendar: o.calendarType ?? r.calendar_type,
    dateFormat: o.dateFormat ?? r.date_format,
    timeFormat: o.timeFormat ?? r.time_format,
    numerals: o.numeralSystem ?? r.numeral_system,
    offset: o.hijriOffsetDays ?? r.hijri_offset_days,
  };
}

function hijriText(c: WallClock, s: Resolved, o: DateFormatOptions): string {
  const h = hijriDate(c.year, c.month, c.day, s.offset, o.forceMathHijri);
  if (o.hijriStyle === 'numeric') return gregorianText(h, s.dateFormat) + ' هـ';
  return `${h.day} ${h.monthName} ${h.year}هـ`;
}

function timeText(c: WallClock, format: TimeFormat, seconds: boolean): string {
  const tail = `${pad(c.minute)}${seconds ? ':' + pad(c.second) : ''}`;
  if (format === '12h') {
    const h = c.hour % 12 === 0 ? 12 : c.hour % 12;
    return `${pad(h)}:${tail} ${c.hour < 12 ? 'ص' : 'م'}`;
  }
  return `${pad(c.hour)}:${tail}`;
}

function finish(text: string, s: Resolved): string {
  return s.numerals === 'arabic_indic' ? toArabicIndicDigits(text) : text;
}

function weekdayPrefix(c: WallClock, o: DateFormatOptions): string {
  return o.includeWeekday ? WEEKDAYS[c.weekday] + '، ' : '';
}

export function formatDate(value: unknown, regional: RegionalSettings = DEFAULT_REGIONAL, options: DateFormatOptions = {}): string {
  const s = resolve(regional, options);
  const c = readDateInput(value, s.zone);
  if (!c) return '';
  const g = gregorianText(c, s.dateFormat);
  const body = s.calendar === 'hijri' ? hijriText(c, s, options) : s.calendar === 'both' ? `${g} · ${hijriText(c, s, options)}` : g;
  return finish(weekdayPrefix(c, options) + body, s);
}

export function formatTime(value: unknown, regional: RegionalSettings = DEFAULT_REGIONAL, options: DateFormatOptions = {}): string {
  const s = resolve(regional, options);
  const c = readDateInput(value, s.zone);
  return c ? finish(timeText(c, s.timeFormat, !!options.includeSeconds), s) : '';
}

export function formatDateTime(value: unknown, regional: RegionalSettings = DEFAULT_REGIONAL, options: DateFormatOptions = {}): string {
  const s = resolve(regional, options);
  const c = readDateInput(value, s.zone);
  if (!c) return '';
  const t = timeText(c, s.timeFormat, !!options.includeSeconds);
  const g = gregorianText(c, s.dateFormat);
  const body = s.calendar === 'hijri' ? `${hijriText(c, s, options)} ${t}` : s.calendar === 'both' ? `${g} ${t} · ${hijriText(c, s, options)}` : `${g} ${t}`;
  return finish(weekdayPrefix(c, options) + body, s);
}

const TYPED_YEAR_FIRST = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/;
const TYPED_DAY_FIRST = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$/;
/** Direction marks a pasted date may carry. */
const TYPED_MARKS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/**
 * A date as a person types it: in any digits, day first ("05/03/2027",
 * "5-3-2027", the shop's day-first formats) or year first ("2027-03-05"),
 * with "/", "-" or "." between the parts. No format the shop can choose puts
 * the month first, so the position of the four-digit year tells the order.
 * Answers the calendar date as "YYYY-MM-DD", '' for an empty text, and null
 * for a text that is not a real date (31/02/2027 included).
 */
export function readTypedDate(text: string | null | undefined): string | null {
  const t = toWesternDigits(text ?? '').replace(TYPED_MARKS, '').trim();
  if (!t) return '';
  let ymd: [number, number, number];
  const first = TYPED_YEAR_FIRST.exec(t);
  const last = first ? null : TYPED_DAY_FIRST.exec(t);
  if (first) ymd = [Number(first[1]), Number(first[2]), Number(first[3])];
  else if (last) ymd = [Number(last[3]), Number(last[2]), Number(last[1])];
  else return null;
  const [y, m, d] = ymd;
  if (y < 1 || !realDate(y, m, d)) return null;
  return `${pad(y, 4)}-${pad(m)}-${pad(d)}`;
}

/** A calendar date ("YYYY-MM-DD") in the shop's date format and digits, Gregorian whatever the shop's calendar; '' for anything else. */
export function formatCalendarDate(date: string | null | undefined, regional: RegionalSettings = DEFAULT_REGIONAL): string {
  const d = (date ?? '').trim();
  return DATE_ONLY.test(d) ? formatDate(d, regional, { calendarType: 'gregorian' }) : '';
}

/** The shop's calendar date ("YYYY-MM-DD") at an instant, in its zone. */
export function todayIn(zone: string, now: number = Date.now()): string {
  const c = wallClock(now, zone);
  return `${pad(c.year, 4)}-${pad(c.month)}-${pad(c.day)}`;
}

/** The refusal of a document date after today in the shop's zone, or null. */
export function documentDateError(date: string | null | undefined, zone: string, now: number = Date.now()): string | null {
  const d = (date ?? '').trim();
  return DATE_ONLY.test(d) && d > todayIn(zone, now) ? FUTURE_DOCUMENT_DATE : null;
}

/**
 * A document date as the instant sent to the server: nothing for an empty
 * date or today (the server stamps the moment of saving), else 12:00 of that
 * day in the shop's zone.
 */
export function documentDateToIso(date: string | null | undefined, zone: string, now: number = Date.now()): string | null {
  const d = (date ?? '').trim();
  return d === todayIn(zone, now) ? null : noonInZone(d, zone);
}

/** 12:00 of a calendar day ("YYYY-MM-DD") in the shop's zone, as an instant; null for anything else. */
export function noonInZone(date: string | null | undefined, zone: string): string | null {
  const d = (date ?? '').trim();
  const m = DATE_ONLY.exec(d);
  if (!m) return null;
  const [y, mo, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!realDate(y, mo, day)) return null;
  const wanted = Date.UTC(y, mo - 1, day, 12);
  let guess = wanted;
  for (let i = 0; i < 2; i++) {
    const c = wallClock(guess, zone);
    const diff = Date.UTC(c.year, c.month - 1, c.day, c.hour, c.minute, c.second) - wanted;
    if (diff === 0) break;
    guess -= diff;
  }
  return new Date(guess).toISOString();
}
