import { errorBody, fieldText } from '../../core/session/http-errors';

const status = (e: unknown): number => Number((e as { status?: unknown } | null)?.status ?? 0);

export const isForbidden = (e: unknown): boolean => status(e) === 403;

/**
 * The server's text for a refusal: the first of `fields` that holds a text
 * (or a list of texts; an object is shown as its JSON), then, with
 * `anyField`, the first text of any field; else the fallback.
 */
export function refusalText(error: unknown, fields: readonly string[], fallback: string, anyField = false): string {
  const body = errorBody(error);
  for (const f of fields) {
    const text = fieldText(body, f);
    if (text) return text;
    const v = body[f];
    if (v && typeof v === 'object' && !Array.isArray(v)) return JSON.stringify(v);
  }
  if (anyField) for (const f of Object.keys(body)) {
    const text = fieldText(body, f);
    if (text) return text;
  }
  return fallback;
}
