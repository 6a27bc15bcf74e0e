// Scrubbing of everything an error report carries: tokens, passwords, codes,
// e-mail addresses and phone numbers never leave the device.

const QUERY_KEYS = ['token', 'access', 'refresh', 'access_token', 'refresh_token', 'id_token', 'company-access',
  'company_access', 'password', 'passwd', 'pwd', 'secret', 'authorization', 'auth', 'api_key', 'apikey', 'pin',
  'pin_code', 'passcode', 'session_id', 'cookie', 'phone', 'mobile', 'email'];
const JSON_KEYS = ['password', 'passwd', 'pwd', 'token', 'access_token', 'refresh_token', 'id_token', 'secret',
  'authorization', 'api_key', 'apikey', 'pin', 'pin_code', 'passcode'];
const SENSITIVE_KEYS = ['password', 'passwd', 'pwd', 'pass', 'passcode', 'secret', 'token', 'access_token',
  'refresh_token', 'id_token', 'apikey', 'api_key', 'authorization', 'auth', 'cookie', 'set-cookie', 'pin', 'pin_code',
  'otp', 'credential', 'credentials', 'private_key', 'vault', 'jwt', 'bearer', 'session_key', 'company_access', 'phone',
  'mobile', 'email', 'national_id', 'iban'];

function escape(word: string): string {
  return word.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
}
function alternation(words: string[]): string {
  // Longest first, so "access_token" wins over "access".
  return [...words].sort((a, b) => b.length - a.length).map(escape).join('|');
}

const AUTH_SCHEME = /\b(Bearer|Basic|Token)\s+[A-Za-z0-9\-._~+/]+=*/gi;
const JWT = /\beyJ[A-Za-z0-9_-]{3,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}/g;
const QUERY_PAIR = new RegExp(`(^|[?&;,#\\s])(${alternation(QUERY_KEYS)})=[^&#\\s;"'\`)]*`, 'gi');
const JSON_MEMBER = new RegExp(`("(?:${alternation(JSON_KEYS)})"\\s*:\\s*)"(?:[^"\\\\]|\\\\.)*"`, 'gi');
const URL_QUERY = /(https?:\/\/[^\s?#"'`]*)\?[^\s#"'`]*/gi;
const EMAIL = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;
const PHONE = /\+?97[02][-\s]?\d{1,2}[-\s]?\d{3}[-\s]?\d{4}|\b05\d[-\s]?\d{7}\b/g;
const SENSITIVE_KEY = new RegExp(`(^|[_-])(${alternation(SENSITIVE_KEYS)})($|[_-])`, 'i');

/** Whether an object key names a secret or personal datum. */
export function isSensitiveKey(key: string): boolean {
  return SENSITIVE_KEY.test(key);
}

/** Removes secrets and personal data from a text and cuts it to `limit` characters. */
export function scrubTelemetryString(text: string, limit = 2_000): string {
  const out = String(text)
    .replace(AUTH_SCHEME, (_m, word: string) => `${word} [REDACTED]`)
    .replace(JWT, '[REDACTED_JWT]')
    .replace(QUERY_PAIR, (_m, lead: string, key: string) => `${lead}${key}=[REDACTED]`)
    .replace(JSON_MEMBER, (_m, head: string) => `${head}"[REDACTED]"`)
    .replace(URL_QUERY, '$1')
    .replace(EMAIL, '[REDACTED_EMAIL]')
    .replace(PHONE, '[REDACTED_PHONE]');
  return out.length > limit ? `${out.slice(0, limit)}…` : out;
}

function cutUrl(text: string): string {
  return text.split('#')[0].split('?')[0];
}

const DEPTH_LIMIT = 6;
const ARRAY_LIMIT = 25;

/** Scrubs any value for a report: texts scrubbed, secrets' keys blanked, depth and breadth bounded. */
export function scrubTelemetryValue(value: unknown, depth = 0, seen = new WeakSet<object>(), key = ''): unknown {
  if (value === null || typeof value === 'boolean') return value;
  if (typeof value === 'number') return Number.isNaN(value) ? null : value;
  if (typeof value === 'string') return scrubTelemetryString(value, key === 'stack' ? 4_000 : 1_000);
  if (value instanceof Error) {
    const out: Record<string, unknown> = { name: value.name, message: scrubTelemetryString(value.message, 1_000) };
    if (value.stack) out['stack'] = scrubTelemetryString(value.stack, 4_000);
    return out;
  }
  if (typeof value !== 'object') return String(value);
  if (seen.has(value)) return '[Circular]';
  if (depth >= DEPTH_LIMIT) return '[MaxDepth]';
  seen.add(value);
  if (Array.isArray(value)) return value.slice(0, ARRAY_LIMIT).map((v) => scrubTelemetryValue(v, depth + 1, seen));
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(value as Record<string, unknown>)) {
    if (isSensitiveKey(k)) out[k] = '[REDACTED]';
    else if ((k === 'filename' || k === 'url') && typeof v === 'string') out[k] = scrubTelemetryString(cutUrl(v), 500);
    else out[k] = scrubTelemetryValue(v, depth + 1, seen, k);
  }
  return out;
}

/** Lower-cased, white space folded, time stamps made "<ts>": repeats of one failure share this text. */
export function normalizeTelemetryMessage(text: string): string {
  return text
    .trim()
    .replace(/\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2})?(?:\.\d+)?Z?/g, '<ts>')
    .replace(/\s+/g, ' ')
    .toLowerCase();
}

/** The route of an address, for reports: path only, private share links redacted, at most 200 characters. */
export function sanitizeRoutePath(url: string | null | undefined): string {
  let path = (url ?? '').trim();
  if (!path) return '/';
  const abs = /^https?:\/\/[^/?#]*(.*)$/i.exec(path);
  if (abs) path = abs[1] || '/';
  path = path.split('#')[0].split('?')[0];
  path = path.replace(/^\/p\/[^/]+/, '/p/[redacted]');
  if (!path) return '/';
  return path.slice(0, 200);
}

export const DETAILS_LIMIT = 14 * 1024;

function jsonLength(value: unknown): string {
  try { return JSON.stringify(value) ?? '{}'; } catch { return '{}'; }
}

/** Keeps a report's details within `limit` characters of JSON, trimming the bulky parts first. */
export function enforceDetailsSizeLimit(details: Record<string, unknown>, limit = DETAILS_LIMIT): Record<string, unknown> {
  const text = jsonLength(details);
  if (text.length <= limit) return details;
  const copy: Record<string, unknown> = { ...details };
  if (typeof copy['stack'] === 'string' && copy['stack'].length > 1_500) copy['stack'] = `${copy['stack'].slice(0, 1_500)}…`;
  if (Array.isArray(copy['recent_request_errors'])) copy['recent_request_errors'] = copy['recent_request_errors'].slice(-3);
  if (Array.isArray(copy['breadcrumbs'])) copy['breadcrumbs'] = copy['breadcrumbs'].slice(-5);
  const trimmed = jsonLength(copy);
  if (trimmed.length <= limit) return copy;
  return {
    truncated: true,
    occurrences: typeof details['occurrences'] === 'number' ? details['occurrences'] : 1,
    route: details['route'] ?? details['current_route'] ?? '/',
    app: details['app'],
    preview: trimmed.slice(0, 4_000),
  };
}
