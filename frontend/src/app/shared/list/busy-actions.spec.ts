import { describe, expect, it } from 'vitest';
import { BusyActions } from './busy-actions';

describe('actions in flight', () => {
  it('runs one action of a name at a time and frees it after a failure', async () => {
    const busy = new BusyActions();
    let calls = 0;
    let release!: () => void;
    const slow = () => new Promise<number>((r) => { calls++; release = () => r(calls); });
    const first = busy.run('settle', slow);
    const second = busy.run('settle', slow);
    expect(busy.isBusy('settle')).toBe(true);
    expect(await second).toBeUndefined();
    release();
    expect(await first).toBe(1);
    await expect(busy.run('settle', () => Promise.reject(new Error('lost')))).rejects.toThrow('lost');
    expect(busy.isBusy('settle')).toBe(false);
    expect(calls).toBe(1);
  });
});
