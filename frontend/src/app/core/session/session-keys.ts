/** Local-storage keys of the server session (one set per origin). */
export const SessionKeys = {
  access: 'access_token',
  refresh: 'refresh_token',
  refreshCookie: 'refresh_cookie',
  revokePending: 'refresh_revoke_pending',
  /** The shop origin a pending revocation belongs to; it is sent nowhere else. */
  revokeOrigin: 'refresh_revoke_origin',
  user: 'current_user',
  acting: 'company_acting',
  refreshLock: 'refresh_lock',
  activeUsers: 'cached_active_users',
  clockOffset: 'kesto_server_clock_offset',
  sensitiveAudit: 'kesto_sensitive_offline_audit',
  lastActivity: 'last_activity',
} as const;

/** Marks a revocation of the refresh token the server keeps as a cookie. */
export const COOKIE_REVOCATION = 'cookie';
