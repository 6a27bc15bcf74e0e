import { nextTask } from './next-task';

/** The longest background work waits for the page to be idle: a page that never idles still gets it done. */
export const IDLE_WAIT_MS = 1_000;

/** A step of background work starts only with more than this left of the idle period it runs in. */
export const IDLE_STEP_MS = 10;

/** What is left of the idle period a piece of background work runs in. */
export interface IdleTime {
  timeRemaining(): number;
}

const NO_TIME_LEFT: IdleTime = { timeRemaining: () => 0 };

/**
 * Resolves once the page is idle, its input handled and its frame drawn (an
 * idle callback), so that background writes never run between a key and its
 * paint; the next task where the browser has no idle callbacks (with no idle
 * time to spare).
 */
export function whenIdle(): Promise<IdleTime> {
  return new Promise<IdleTime>((resolve) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback((deadline) => resolve(deadline), { timeout: IDLE_WAIT_MS });
    else void nextTask().then(() => resolve(NO_TIME_LEFT));
  });
}

/**
 * Runs each step in turn in the page's idle time: a step starts in the idle
 * period the last one ran in while that has more than `IDLE_STEP_MS` left,
 * else in the next one. Short steps fill an idle page's long idle periods
 * without holding a busy page's next frame.
 */
export async function eachWhenIdle<T>(items: Iterable<T>, step: (item: T) => Promise<void>): Promise<void> {
  let idle = NO_TIME_LEFT;
  for (const item of items) {
    if (idle.timeRemaining() <= IDLE_STEP_MS) idle = await whenIdle();
    await step(item);
  }
}
