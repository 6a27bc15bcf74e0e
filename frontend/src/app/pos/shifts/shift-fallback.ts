export { isNetworkFailure } from '../../shared/offline-read/network-failure';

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
