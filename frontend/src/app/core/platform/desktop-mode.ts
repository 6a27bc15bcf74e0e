/** What the desktop shell injects into the page before any script runs. */
export interface KestoShellIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Promise<() => void>;
}

interface KestoGlobals {
  __KESTO_FORCE_DESKTOP__?: unknown;
  __KESTO_DESKTOP__?: unknown;
  __KESTO_IPC__?: KestoShellIpc | null;
}

function globals(): KestoGlobals {
  return globalThis as unknown as KestoGlobals;
}

/**
 * Whether the page runs inside the desktop shell. A boolean
 * `__KESTO_FORCE_DESKTOP__` decides alone (tests and diagnostics use it);
 * otherwise the shell's injected flag does. Asked on every call, never cached.
 */
export function isDesktop(): boolean {
  try {
    const forced = globals().__KESTO_FORCE_DESKTOP__;
    if (typeof forced === 'boolean') return forced;
    return globals().__KESTO_DESKTOP__ === true;
  } catch {
    return false;
  }
}

/** Whether the shell's invoke bridge object is present. */
export function hasNativeBridge(): boolean {
  try {
    const ipc = globals().__KESTO_IPC__;
    return ipc !== undefined && ipc !== null;
  } catch {
    return false;
  }
}

/** True inside the shell, whatever the forcing flag says. */
export function isNativeRuntime(): boolean {
  try {
    return globals().__KESTO_DESKTOP__ === true || hasNativeBridge();
  } catch {
    return false;
  }
}

/** The shell's bridge object, or null outside the shell. */
export function shellIpc(): KestoShellIpc | null {
  try {
    return globals().__KESTO_IPC__ ?? null;
  } catch {
    return null;
  }
}
