import { KeyValueStore } from '../storage/web-storage';
import { CrashReport } from './crash-buffer';
import { sanitizeRoutePath } from './scrub';

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Turns the native half's pending crash records (one JSON text each) into reports. */
export function parseNativeCrashLines(lines: unknown[]): CrashReport[] {
  const out: CrashReport[] = [];
  for (const line of lines) {
    if (typeof line !== 'string' || !line.trim()) continue;
    let record: unknown;
    try { record = JSON.parse(line); } catch { record = undefined; }
    if (!isRecord(record)) {
      out.push({ errorType: 'crash', severity: 'critical', message: line, details: { source: 'native.raw' } });
      continue;
    }
    const kind = record['kind'];
    if (kind === 'unclean_exit') {
      const route = sanitizeRoutePath(typeof record['last_route'] === 'string' ? record['last_route'] : '/');
      const os = typeof record['os'] === 'string' && record['os'] ? ` (${record['os']})` : '';
      out.push({
        errorType: 'crash', severity: 'critical', message: `Unclean exit on route ${route}${os}`,
        details: { source: 'native.unclean_exit', ...record, last_route: route },
      });
    } else if (kind === 'native_crash') {
      const message = typeof record['message'] === 'string' ? record['message'] : 'unknown panic';
      out.push({ errorType: 'crash', severity: 'critical', message: `Native crash: ${message}`, details: { source: 'native.native_crash', ...record } });
    } else {
      const message = typeof record['message'] === 'string' ? record['message'] : line;
      out.push({ errorType: 'crash', severity: 'critical', message, details: { source: 'native.pending', ...record } });
    }
  }
  return out;
}

const EXTENSION_SCHEMES = /^(chrome-extension|moz-extension|safari-extension|safari-web-extension|ms-browser-extension|extension):/i;

/** Whether an error comes from a browser extension (its file, or the first address of its stack). */
export function isBrowserExtensionError(filename: string | null | undefined, stack: string | null | undefined): boolean {
  if (filename && EXTENSION_SCHEMES.test(filename)) return true;
  const first = /([a-z][a-z0-9+.-]*:\/\/[^\s)]+)/i.exec(stack ?? '')?.[1];
  return !!first && EXTENSION_SCHEMES.test(first);
}

/** An error event from a cross-origin script that carries nothing but "Script error.". */
export function isOpaqueCrossOriginScriptError(e: { message?: string; filename?: string; lineno?: number; colno?: number; error?: unknown }): boolean {
  const m = (e.message ?? '').trim();
  return (m === 'Script error.' || m === 'Script error') && !e.filename && !e.lineno && !e.colno && !e.error;
}

export function isChunkLoadErrorMessage(message: string): boolean {
  return /ChunkLoadError/i.test(message)
    || /Loading chunk \S+ failed/i.test(message)
    || /Failed to fetch dynamically imported module/i.test(message)
    || /Importing a module script failed/i.test(message);
}

export const CHUNK_RELOAD_KEY = 'kesto_chunk_reload_at';
const CHUNK_RELOAD_INTERVAL_MS = 60_000;

/** Reloads the page once a minute at most, and only online, after a screen's files failed to load. */
export function tryAutoReloadForChunkError(options: {
  sessionStore: KeyValueStore;
  online?: boolean;
  now?: number;
  reload?: () => void;
}): boolean {
  const now = options.now ?? Date.now();
  if (options.online === false) return false;
  const last = Number(options.sessionStore.get(CHUNK_RELOAD_KEY));
  if (Number.isFinite(last) && last > 0 && now - last < CHUNK_RELOAD_INTERVAL_MS) return false;
  options.sessionStore.set(CHUNK_RELOAD_KEY, String(now));
  (options.reload ?? (() => globalThis.location.reload()))();
  return true;
}

/** The message of any thrown value. */
export function failureMessage(value: unknown, fallback: string): string {
  if (value instanceof Error && value.message) return value.message;
  if (typeof value === 'string' && value.trim()) return value;
  if (isRecord(value)) {
    if (typeof value['message'] === 'string' && value['message']) return value['message'];
    try { return JSON.stringify(value); } catch { /* fall through */ }
  }
  return fallback;
}
