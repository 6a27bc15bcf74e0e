import { describe, expect, it } from 'vitest';
import { memoryStore } from '../storage/web-storage';
import { LockClock, awaitOtherTabToken, releaseRefreshLock, takeRefreshLock } from './refresh-lock';

function clock(start = 100_000): LockClock & { t: number } {
  const c = {
    t: start,
    now: () => c.t,
    random: () => 0.5,
    sleep: async (ms: number) => { c.t += ms; },
  };
  return c;
}

describe('cross-tab refresh lock', () => {
  it('lets one tab refresh while a fresh lock is held, and again once it is 15 s old', () => {
    const store = memoryStore();
    const c = clock();
    const mine = takeRefreshLock(store, c);
    expect(mine).toBe('100000:0.5');
    c.t += 14_999;
    expect(takeRefreshLock(store, c)).toBeNull();
    c.t += 1;
    expect(takeRefreshLock(store, c)).toBe('115000:0.5');
  });

  it('releases only its own lock', () => {
    const store = memoryStore({ refresh_lock: 'other' });
    releaseRefreshLock(store, 'mine');
    expect(store.get('refresh_lock')).toBe('other');
    releaseRefreshLock(store, 'other');
    expect(store.get('refresh_lock')).toBeNull();
  });

  it('treats an unreadable lock as free', () => {
    expect(takeRefreshLock(memoryStore({ refresh_lock: 'garbage' }), clock())).not.toBeNull();
  });

  it('takes the first new token another tab stores', async () => {
    const store = memoryStore({ access_token: 'old' });
    const c = clock();
    const sleep = c.sleep;
    let polls = 0;
    c.sleep = async (ms) => { polls++; if (polls === 3) store.set('access_token', 'new'); await sleep(ms); };
    expect(await awaitOtherTabToken(store, 'old', c)).toBe('new');
    expect(polls).toBe(3);
  });

  it('gives up after 15 s', async () => {
    const store = memoryStore({ access_token: 'old' });
    await expect(awaitOtherTabToken(store, 'old', clock())).rejects.toThrow('timed out');
  });
});
