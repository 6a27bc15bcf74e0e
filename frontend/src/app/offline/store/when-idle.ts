import { nextTask } from './next-task';

/** The longest background work waits for the page to be idle: a page that never idles still gets it done. */
export const IDLE_WAIT_MS = 1_000;

/**
 * Resolves once the page is idle, its input handled and its frame drawn (an
 * idle callback), so that background writes never run between a key and its
 * paint; the next task where the browser has no idle callbacks.
 */
export function whenIdle(): Promise<void> {
  return new Promise<void>((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => resolve(), { timeout: IDLE_WAIT_MS });
    else void nextTask().then(resolve);
  });
}
