import { afterEach, describe, expect, it, vi } from 'vitest';
import { nextTask } from './next-task';

describe('nextTask', () => {
  afterEach(() => vi.useRealTimers());

  it('resolves in a task of its own, after the work already queued as microtasks', async () => {
    const order: string[] = [];
    const task = nextTask().then(() => order.push('task'));
    for (let i = 0; i < 3; i++) await Promise.resolve().then(() => order.push(`microtask ${i}`));
    await task;
    expect(order).toEqual(['microtask 0', 'microtask 1', 'microtask 2', 'task']);
  });

  it('does not wait on timers, which a hidden tab slows', async () => {
    vi.useFakeTimers();
    let done = false;
    void nextTask().then(() => (done = true));
    // A timer set under the fake clock would never fire once the real one is back.
    vi.useRealTimers();
    await new Promise((r) => setTimeout(r, 20));
    expect(done).toBe(true);
  });
});
