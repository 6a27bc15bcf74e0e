import { wallClock } from '../../core/regional/date-format';

const DAY_MINUTES = 1440;
const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** "08:05" out of a record's time: what follows a "T", else the leading hours and minutes, else the text itself. */
export function timeOf(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  const afterT = /T(\d{1,2}:\d{2})/.exec(text);
  if (afterT) return afterT[1].padStart(5, '0');
  const leading = /^(\d{1,2}:\d{2})/.exec(text);
  return leading ? leading[1].padStart(5, '0') : text;
}

function minutesOf(value: unknown): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(timeOf(value));
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h < 24 && min < 60 ? h * 60 + min : null;
}

/**
 * Hours between two times of day, overnight when the end is earlier (22:30 to
 * 06:15 is 7.75), to two decimals; 0 when either time is missing.
 */
export function workedHours(checkIn: unknown, checkOut: unknown): number {
  const a = minutesOf(checkIn);
  const b = minutesOf(checkOut);
  if (a === null || b === null) return 0;
  const minutes = b >= a ? b - a : b + DAY_MINUTES - a;
  // Whole minutes over 60: at most two decimals after rounding, done on integers.
  return Math.round((minutes * 100) / 60) / 100;
}

function noonUtc(date: string): number | null {
  const m = DATE_ONLY.exec(date);
  if (!m) return null;
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  const d = new Date(ms);
  return d.getUTCDate() === Number(m[3]) && d.getUTCMonth() === Number(m[2]) - 1 ? ms : null;
}

/** Whole days from `from` to `to` (both YYYY-MM-DD), counted between their noons. */
export function daysBetween(from: string, to: string): number | null {
  const a = noonUtc(from);
  const b = noonUtc(to);
  return a === null || b === null ? null : Math.round((b - a) / 86_400_000);
}

export const FUTURE_ATTENDANCE = 'لا يمكن تسجيل الحضور لتاريخ مستقبلي';
export const OLD_ATTENDANCE = 'لا يمكن تسجيل الحضور لتاريخ أقدم من 30 يوماً';
export const BAD_ATTENDANCE_DATE = 'تاريخ الحضور غير صالح';

/** Why a check-in or check-out on `date` is refused before sending (today is the shop's), or null. */
export function attendanceDateError(date: string, today: string): string | null {
  const days = daysBetween(date, today);
  if (days === null) return BAD_ATTENDANCE_DATE;
  if (days < 0) return FUTURE_ATTENDANCE;
  if (days > 30) return OLD_ATTENDANCE;
  return null;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The shop's wall clock at `now`: its date and its time with seconds. */
export function shopMoment(now: number, zone: string): { date: string; time: string } {
  const c = wallClock(now, zone);
  return { date: `${c.year}-${pad(c.month)}-${pad(c.day)}`, time: `${pad(c.hour)}:${pad(c.minute)}:${pad(c.second)}` };
}
