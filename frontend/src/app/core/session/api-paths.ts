/**
 * Requests name API paths under this prefix; on the desktop an interceptor
 * puts the shop's origin in front.
 */
export const API_PREFIX = '/api';

/** Whether a URL addresses the shop server's REST interface. */
export function isApiUrl(url: string): boolean {
  return url.startsWith('/api') || url.includes('/api/');
}

/** Joins the API base and a path under it ("auth/login/" -> base + "/auth/login/"). */
export function apiUrl(base: string, path: string): string {
  return `${base.replace(/\/+$/, '')}/${path.replace(/^\/+/, '')}`;
}

/** The URL without its query and fragment. */
export function withoutQuery(url: string): string {
  return url.split('#')[0].split('?')[0];
}

/** The path of a URL, relative or absolute, without query. */
export function pathOf(url: string): string {
  const bare = withoutQuery(url);
  const m = /^[a-z][a-z0-9+.-]*:\/\/[^/]*(\/.*)?$/i.exec(bare);
  return m ? (m[1] ?? '/') : bare;
}

/** Endpoints that must never carry the bearer token or trigger a refresh on 401. */
const AUTH_EXCHANGE = ['auth/login/', 'auth/refresh/'];
// A revocation answered 401 has nothing left to refresh.
const NO_REFRESH_ON_401 = ['auth/login/', 'auth/refresh/', 'auth/confirm-action/', 'auth/quick-login/', 'auth/logout/'];

export function isTokenExchange(url: string): boolean {
  const path = withoutQuery(url);
  return AUTH_EXCHANGE.some((p) => path.endsWith(p));
}

export function refreshesOn401(url: string): boolean {
  const path = withoutQuery(url);
  return !NO_REFRESH_ON_401.some((p) => path.endsWith(p));
}
