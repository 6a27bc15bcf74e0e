/**
 * Whether a browser-database failure means the connection itself went away
 * (the browser closed it, the backing store was lost), so that closing,
 * reopening and trying once more can help. Failures of the request itself are
 * never retried.
 */

const LOST = new Set(['TransactionInactiveError', 'DatabaseClosedError']);
const VAGUE = new Set(['InvalidStateError', 'UnknownError']);
const NEVER = new Set(['ConstraintError', 'QuotaExceededError', 'DataError', 'DataCloneError', 'ReadOnlyError', 'VersionError',
  'SyntaxError', 'TypeError', 'RangeError', 'NotFoundError']);
const ABOUT_CONNECTION = /clos(?:e|ed|ing)|transaction|backing store|connection/i;

export function isLostConnectionError(error: unknown, depth = 0): boolean {
  if (!error || typeof error !== 'object' || depth > 4) return false;
  const e = error as { name?: unknown; message?: unknown; inner?: unknown; cause?: unknown; failures?: unknown };
  const name = typeof e.name === 'string' ? e.name : '';
  // A bulk operation's failures, one per item that failed.
  if (e.failures && typeof e.failures === 'object' && Object.values(e.failures).some((f) => isLostConnectionError(f, depth + 1))) return true;
  if (NEVER.has(name)) return false;
  if (LOST.has(name)) return true;
  if (VAGUE.has(name) && ABOUT_CONNECTION.test(String(e.message ?? ''))) return true;
  return isLostConnectionError(e.inner, depth + 1) || isLostConnectionError(e.cause, depth + 1);
}
