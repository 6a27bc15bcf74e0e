import { KeyValueStore } from '../storage/web-storage';
import { COOKIE_REVOCATION, SessionKeys } from './session-keys';

/** Who acts in this shop on behalf of a company or of the platform's support. */
export interface CompanyActor {
  id?: number | string;
  username?: string;
  company?: string;
  [key: string]: unknown;
}

export const SUPPORT_COMPANY = 'الدعم الفني للمنصة';
const PARAM = 'company-access';
const MIN_TOKEN_LENGTH = 20;

/** The JSON payload of a token (its middle part, Base64url), or null. */
export function tokenPayload(token: string): Record<string, unknown> | null {
  const part = token.split('.')[1];
  if (!part) return null;
  try {
    const b64 = part.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(part.length / 4) * 4, '=');
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const value: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The actor a company-access token names. */
export function actorFromToken(token: string): CompanyActor | null {
  const payload = tokenPayload(token);
  if (!payload) return null;
  const admin = payload['acting_company_admin'];
  if (typeof admin === 'object' && admin !== null) return admin as CompanyActor;
  const support = payload['acting_superadmin'];
  if (typeof support === 'object' && support !== null) return { ...(support as CompanyActor), company: SUPPORT_COMPANY };
  return null;
}

/**
 * Takes a company-access token from the address fragment before anything
 * reads the session: it becomes the access token, the previous refresh token
 * is queued for revocation and the fragment leaves the address. Returns the
 * fragment that remains (for `history.replaceState`), or null when untouched.
 */
export function consumeCompanyAccess(hash: string, store: KeyValueStore, shopOrigin: string): string | null {
  const fragment = hash.startsWith('#') ? hash.slice(1) : hash;
  if (!fragment) return null;
  const params = new URLSearchParams(fragment);
  const token = params.get(PARAM);
  if (!token || token.length <= MIN_TOKEN_LENGTH) return null;

  const refresh = store.get(SessionKeys.refresh);
  const cookie = store.get(SessionKeys.refreshCookie) === '1';
  if (refresh || cookie) {
    store.set(SessionKeys.revokePending, refresh ?? COOKIE_REVOCATION);
    store.set(SessionKeys.revokeOrigin, shopOrigin);
  }
  store.remove(SessionKeys.refresh);
  store.remove(SessionKeys.refreshCookie);
  store.remove(SessionKeys.user);
  store.set(SessionKeys.access, token);
  const actor = actorFromToken(token);
  if (actor) store.set(SessionKeys.acting, JSON.stringify(actor));
  else store.remove(SessionKeys.acting);

  params.delete(PARAM);
  const rest = params.toString();
  return rest ? `#${rest}` : '';
}
