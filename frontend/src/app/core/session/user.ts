/** The signed-in user as the server describes it (the fields the application relies on). */
export interface SessionUser {
  id: number | string;
  username: string;
  full_name?: string;
  /** The role's base kind: the landing screen and the layout, never a right. */
  role?: string;
  role_display?: string;
  /** "admin" when the user's role is the system administrator role (which holds every code). */
  access_role_system_kind?: string;
  permissions_list?: string[];
  permissions?: Record<string, unknown>;
  perm_version?: number | string | null;
  has_quick_pin?: boolean;
  email?: string;
  phone?: string;
  email_verification_enabled?: boolean;
  phone_verification_enabled?: boolean;
  phone_verified?: boolean;
  is_company_owner?: boolean;
}

/** Tells a usable user record from a malformed reply. */
export function isSessionUser(v: unknown): v is SessionUser {
  if (typeof v !== 'object' || v === null) return false;
  const u = v as Record<string, unknown>;
  return (typeof u['id'] === 'number' || typeof u['id'] === 'string') && typeof u['username'] === 'string';
}

/** Session tokens issued by an offline sign-in start with this. */
export const OFFLINE_TOKEN_PREFIX = 'offline-token-';

export function isOfflineToken(token: string | null | undefined): boolean {
  return typeof token === 'string' && token.startsWith(OFFLINE_TOKEN_PREFIX);
}
