import { afterEach, describe, expect, it, vi } from 'vitest';
import { IDLE_STEP_MS, IDLE_WAIT_MS, eachWhenIdle } from './when-idle';

/** The time the steps used, three milliseconds each. */
let used = 0;

/** An idle callback per call: the n-th period has `left[n]` milliseconds to spare (the last again after the list), less what steps used in it. */
function idlePeriods(left: number[], log: string[]): void {
  let n = 0;
  vi.stubGlobal('requestIdleCallback', (cb: IdleRequestCallback, options?: IdleRequestOptions) => {
    const period = n++;
    const spare = left[Math.min(period, left.length - 1)];
    log.push(`idle ${options?.timeout}`);
    return setTimeout(() => {
      log.push(`period ${period}`);
      const start = used;
      cb({ didTimeout: false, timeRemaining: () => Math.max(0, spare - (used - start)) });
    }, 0) as unknown as number;
  });
}

describe('background work in the page\'s idle time', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    // A long idle period holds several steps, each started with more than the margin left.
    { left: [50], per: [[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]] },
    { left: [IDLE_STEP_MS + 4, 50], per: [[0, 1], [2, 3, 4, 5, 6, 7, 8, 9]] },
    // A period with no more than the margin left takes one step: the next waits for the next period.
    { left: [IDLE_STEP_MS], per: [[0], [1], [2], [3], [4], [5], [6], [7], [8], [9]] },
    { left: [0], per: [[0], [1], [2], [3], [4], [5], [6], [7], [8], [9]] },
  ])('with $left ms to spare, the steps run in periods $per', async ({ left, per }) => {
    const log: string[] = [];
    idlePeriods(left, log);
    await eachWhenIdle(Array.from({ length: 10 }, (_, i) => i), async (i) => {
      log.push(`step ${i}`);
      used += 3;
      await Promise.resolve();
    });
    const expected = per.flatMap((steps, period) => [`idle ${IDLE_WAIT_MS}`, `period ${period}`, ...steps.map((s) => `step ${s}`)]);
    expect(log).toEqual(expected);
  });

  it('without idle callbacks each step has a task of its own, and none runs before the last one is done', async () => {
    vi.stubGlobal('requestIdleCallback', undefined);
    const log: string[] = [];
    let running = false;
    const done = eachWhenIdle([1, 2, 3], async (i) => {
      expect(running).toBe(false);
      running = true;
      log.push(`start ${i}`);
      await new Promise((r) => setTimeout(r, 1));
      log.push(`end ${i}`);
      running = false;
    });
    log.push('called');
    await done;
    expect(log).toEqual(['called', 'start 1', 'end 1', 'start 2', 'end 2', 'start 3', 'end 3']);
  });
});
