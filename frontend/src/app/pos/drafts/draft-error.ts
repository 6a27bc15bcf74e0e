import { Draft } from './draft';

export const OFFLINE_TEXT = 'لا اتصال بالخادم';
export const CHANGED_ON_SERVER = 'تغيّرت الفاتورة على الخادم';

/** A failed draft call: the text to show, the server's current copy when it sent one, and why. */
export class DraftError extends Error {
  override readonly name = 'DraftError';
  constructor(
    message: string,
    readonly status: number,
    readonly code: string,
    readonly offline: boolean,
    readonly current: Draft | null,
  ) {
    super(message);
  }
}

const DRAFT_STATUSES = new Set([400, 403, 404, 409, 423]);

const isDraft = (x: unknown): x is Draft => !!x && typeof x === 'object' && !Array.isArray(x) && 'id' in x && 'head_rev' in x;

/**
 * The draft error of a failed request: status 0 is no connection; 400, 403,
 * 404, 409 and 423 carry the server's `detail` (else the changed-on-server
 * text), its `draft` and `code`; anything else passes through unchanged.
 */
export function toDraftError(error: unknown): unknown {
  if (error instanceof DraftError) return error;
  const e = error as { status?: unknown; error?: unknown } | null;
  const status = typeof e?.status === 'number' ? e.status : null;
  if (status === null) return error;
  if (status === 0) return new DraftError(OFFLINE_TEXT, 0, 'offline', true, null);
  if (!DRAFT_STATUSES.has(status)) return error;
  const body = e?.error && typeof e.error === 'object' && !Array.isArray(e.error) ? (e.error as Record<string, unknown>) : {};
  const detail = typeof body['detail'] === 'string' && body['detail'].trim() ? body['detail'] : CHANGED_ON_SERVER;
  const code = typeof body['code'] === 'string' ? body['code'] : '';
  return new DraftError(detail, status, code, false, isDraft(body['draft']) ? body['draft'] : null);
}

/** A failure's text for the cashier: a draft error's message, else the fallback. */
export const draftErrorText = (error: unknown, fallback: string): string =>
  error instanceof DraftError && error.message ? error.message : fallback;
