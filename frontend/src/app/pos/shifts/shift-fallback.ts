/** Statuses after which a call is redone on the device: the server was not reached or its gateway gave up. */
const GATEWAY_STATUSES = new Set([502, 503, 504]);

/** A failure of the network kind: no HTTP status, a gateway status or a time-out. */
export function isNetworkFailure(error: unknown): boolean {
  const e = (error ?? {}) as { status?: unknown; name?: unknown };
  if (e.name === 'TimeoutError') return true;
  const status = typeof e.status === 'number' ? e.status : 0;
  return status === 0 || GATEWAY_STATUSES.has(status);
}

/** The JSON body of a failed request, when it has one. */
export function errorBody(error: unknown): Record<string, unknown> {
  const body = (error as { error?: unknown } | null)?.error;
  return body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

/** The first text of a field that is a text or a list of texts. */
export function fieldText(body: Record<string, unknown>, field: string): string | null {
  const v = body[field];
  if (typeof v === 'string' && v.trim()) return v;
  if (Array.isArray(v)) {
    const first = v.find((x) => typeof x === 'string' && x.trim());
    return typeof first === 'string' ? first : null;
  }
  return null;
}
