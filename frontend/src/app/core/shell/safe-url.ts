const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/**
 * Whether an address that came from server data may be opened: https, or
 * plain http only on this machine's loopback. Anything else (other schemes,
 * script addresses, plain http across the network) is refused.
 */
export function isSafeExternalUrl(raw: unknown): raw is string {
  if (typeof raw !== 'string' || !raw.trim()) return false;
  let url: URL;
  try {
    url = new URL(raw.trim());
  } catch {
    return false;
  }
  if (url.protocol === 'https:') return true;
  return url.protocol === 'http:' && (LOOPBACK_HOSTS.has(url.hostname) || /^127\.\d+\.\d+\.\d+$/.test(url.hostname));
}

/** Opens a server-given address in a new window, when it is safe to. */
export function openExternalUrl(raw: unknown, open: (url: string) => unknown = (u) => globalThis.open(u, '_blank', 'noopener')): boolean {
  if (!isSafeExternalUrl(raw)) return false;
  open(raw.trim());
  return true;
}
