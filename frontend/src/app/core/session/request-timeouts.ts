/** What decides a request's time-out. */
export interface TimeoutInput {
  method: string;
  url: string;
  long: boolean;
  ownWriteTimeoutMs: number | null;
  formData: boolean;
  binaryReply: boolean;
}

export const TIMEOUT_LONG_MS = 45_000;
export const TIMEOUT_TRANSFER_MS = 120_000;
export const TIMEOUT_WRITE_MS = 15_000;
export const TIMEOUT_READ_MS = 20_000;
const OWN_WRITE_MIN_MS = 3_000;
const OWN_WRITE_MAX_MS = 30_000;

function isWrite(method: string): boolean {
  const m = method.toUpperCase();
  return m !== 'GET' && m !== 'HEAD';
}

/** The time-out of one API request, and whether it reports progress. First rule that applies wins. */
export function requestTimeout(input: TimeoutInput): { ms: number; reportsProgress: boolean } {
  const write = isWrite(input.method);
  if (input.long) return { ms: TIMEOUT_LONG_MS, reportsProgress: true };
  if (write && input.ownWriteTimeoutMs !== null && Number.isFinite(input.ownWriteTimeoutMs)) {
    const ms = Math.min(OWN_WRITE_MAX_MS, Math.max(OWN_WRITE_MIN_MS, Math.round(input.ownWriteTimeoutMs)));
    return { ms, reportsProgress: false };
  }
  if (input.formData) return { ms: TIMEOUT_TRANSFER_MS, reportsProgress: true };
  if (input.binaryReply) return { ms: TIMEOUT_TRANSFER_MS, reportsProgress: true };
  if (input.url.includes('pagination=false')) return { ms: TIMEOUT_LONG_MS, reportsProgress: true };
  return { ms: write ? TIMEOUT_WRITE_MS : TIMEOUT_READ_MS, reportsProgress: false };
}

/** The message of a request that ran out of time. */
export function timeoutMessage(ms: number): string {
  return `تجاوز الطلب مهلته (${ms} مللي ثانية) — تُعامل الشبكة كمقطوعة`;
}
