/** Singular, dual, plural (3 to 10) and singular accusative (11 and more) of each unit. */
const UNITS = {
  minute: ['دقيقة', 'دقيقتان', 'دقائق', 'دقيقةً'],
  hour: ['ساعة', 'ساعتان', 'ساعات', 'ساعةً'],
  day: ['يوم', 'يومان', 'أيام', 'يوماً'],
  month: ['شهر', 'شهران', 'أشهر', 'شهراً'],
  year: ['سنة', 'سنتان', 'سنوات', 'سنةً'],
} as const;

function counted(n: number, unit: keyof typeof UNITS): string {
  const [one, two, few, many] = UNITS[unit];
  if (n === 1) return one;
  if (n === 2) return two;
  return n <= 10 ? `${n} ${few}` : `${n} ${many}`;
}

/** A duration in hours as Arabic words: minutes under an hour (at least 1), then hours, days, 30-day months and years. */
export function durationInWords(hours: number): string {
  const h = Number.isFinite(hours) && hours > 0 ? hours : 0;
  if (h < 1) return counted(Math.max(1, Math.floor(h * 60)), 'minute');
  if (h < 24) return counted(Math.floor(h), 'hour');
  const days = Math.floor(h / 24);
  if (days < 30) return counted(days, 'day');
  const months = Math.floor(days / 30);
  if (months < 12) return counted(months, 'month');
  return counted(Math.floor(months / 12), 'year');
}

/** A shift's duration in hours: the server's figure, else from its opening to its close (or now). */
export function shiftHours(shift: { duration_hours?: number | null; opened_at?: string | null; closed_at?: string | null }, now: number): number {
  if (typeof shift.duration_hours === 'number' && Number.isFinite(shift.duration_hours)) return shift.duration_hours;
  const start = Date.parse(shift.opened_at ?? '');
  if (!Number.isFinite(start)) return 0;
  const end = shift.closed_at ? Date.parse(shift.closed_at) : now;
  return Math.max(0, ((Number.isFinite(end) ? end : now) - start) / 3_600_000);
}
