import { isDesktop } from '../platform/desktop-mode';
import { KeyValueStore, local } from '../storage/web-storage';

/** Where the desktop keeps the chosen shop (the host, or "https://" + host when typed so). */
export const SHOP_HOST_KEY = 'kesto_desktop_tenant_host';

/**
 * Normalises a typed or stored shop address to its host: trimmed, lower case,
 * without a leading scheme, cut at the first "/", without trailing dots.
 */
export function normalizeHost(raw: string | null | undefined): string {
  let host = (raw ?? '').trim().toLowerCase();
  host = host.replace(/^https?:\/\//, '');
  const slash = host.indexOf('/');
  if (slash >= 0) host = host.slice(0, slash);
  return host.replace(/\.+$/, '');
}

/**
 * The stored form of a typed address. A host with a port normally means a
 * plain-HTTP server in the shop's own network; when the user typed "https://"
 * explicitly that choice is kept, so credentials are never sent in clear to a
 * server that speaks TLS.
 */
export function storedHostForm(typed: string): string {
  const host = normalizeHost(typed);
  if (!host) return '';
  const explicitHttps = /^\s*https:\/\//i.test(typed);
  return explicitHttps && host.includes(':') ? `https://${host}` : host;
}

/** The shop's origin for a stored host form; empty when there is no host. */
export function originForStoredHost(stored: string | null | undefined): string {
  const host = normalizeHost(stored);
  if (!host) return '';
  const secure = /^\s*https:\/\//i.test(stored ?? '') || !host.includes(':');
  return `${secure ? 'https' : 'http'}://${host}`;
}

/** "ws" for "http", "wss" for "https". */
export function wsOriginFor(origin: string): string {
  return origin.replace(/^http/, 'ws');
}

/** The shop key: the host with every run of other than ASCII letters and digits as "_", or "unset". */
export function shopKeyFor(host: string | null | undefined): string {
  const h = normalizeHost(host);
  return (h || 'unset').replace(/[^A-Za-z0-9]+/g, '_');
}

/** Per-shop storage key: on the desktop the key, "::" and the shop key; in a browser the bare key. */
export function shopScopedKey(key: string, store: KeyValueStore = local): string {
  return isDesktop() ? `${key}::${shopKeyFor(store.get(SHOP_HOST_KEY))}` : key;
}
