const HOUR_MS = 3_600_000;
/** A shift open this long is taken for forgotten even when the server does not say so. */
export const FORGOTTEN_AFTER_HOURS = 16;

/** The hours the forgotten-shift banner names, or null when the shift is not forgotten. */
export function forgottenShiftHours(shift: { status?: string; is_stale?: boolean; opened_at?: string | null } | null, now: number): number | null {
  if (!shift || shift.status !== 'open') return null;
  const opened = Date.parse(String(shift.opened_at ?? ''));
  if (Number.isNaN(opened)) return shift.is_stale ? FORGOTTEN_AFTER_HOURS : null;
  const hours = (now - opened) / HOUR_MS;
  if (!shift.is_stale && hours < FORGOTTEN_AFTER_HOURS) return null;
  return Math.max(1, Math.round(hours));
}

export function forgottenShiftText(number: unknown, hours: number): string {
  return `تنبيه: الوردية #${String(number ?? '')} مفتوحة منذ ${hours} ساعة — يُرجى إغلاقها ومطابقة النقدية لتجنب تداخل الحسابات.`;
}
