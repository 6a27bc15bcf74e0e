/** Statuses after which the server counts as out of reach: none at all, or a gateway that gave up. */
const GATEWAY_STATUSES = new Set([502, 503, 504]);

/** A failure of the network kind: no HTTP status, a gateway status or a time-out. Anything else is the server's answer. */
export function isNetworkFailure(error: unknown): boolean {
  const e = (error ?? {}) as { status?: unknown; name?: unknown };
  if (e.name === 'TimeoutError') return true;
  const status = typeof e.status === 'number' ? e.status : 0;
  return status === 0 || GATEWAY_STATUSES.has(status);
}
