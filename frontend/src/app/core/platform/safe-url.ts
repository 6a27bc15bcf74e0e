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

/** A window for an outside address known only after some work. */
export interface PendingExternalWindow {
  /** Shows the address; false (and the window closed) when it is not safe to open. */
  go(raw: unknown): boolean;
  /** Closes the blank window when nothing is to be shown. */
  cancel(): void;
  /** The browser refused the blank window (a pop-up blocker): nothing can be shown, and the user should be told. */
  readonly blocked: boolean;
}

/**
 * Call on the click: a browser blocks windows opened after an await, so a
 * blank one is opened now and given its address later. On the desktop the
 * shell sends outside addresses to the system browser at any time, so
 * nothing opens until the address is known.
 */
export function openExternalLater(desktop: boolean, open: (url: string) => Window | null = (u) => globalThis.open(u, '_blank')): PendingExternalWindow {
  if (desktop) return { go: (raw) => openExternalUrl(raw, open), cancel: () => undefined, blocked: false };
  const win = open('');
  return {
    blocked: !win,
    go(raw) {
      if (!win || !isSafeExternalUrl(raw)) {
        win?.close();
        return false;
      }
      win.opener = null;
      win.location.href = raw.trim();
      return true;
    },
    cancel: () => win?.close(),
  };
}
