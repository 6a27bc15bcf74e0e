import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ScreenWakeLock } from '../core/platform/screen-wake-lock';

/** A wake lock API whose sentinels the test can release as the browser would. */
function fakeWakeLock(refuse = false) {
  const sentinels: (EventTarget & { release: () => Promise<void>; released: boolean })[] = [];
  const request = vi.fn(async () => {
    if (refuse) throw new DOMException('not allowed', 'NotAllowedError');
    const s = Object.assign(new EventTarget(), { released: false, release: async () => {
      s.released = true;
      s.dispatchEvent(new Event('release'));
    } });
    sentinels.push(s);
    return s;
  });
  Object.defineProperty(navigator, 'wakeLock', { value: { request }, configurable: true });
  return { request, sentinels };
}

function setVisibility(state: 'visible' | 'hidden') {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('screen wake lock', () => {
  afterEach(() => {
    delete (navigator as { wakeLock?: unknown }).wakeLock;
    setVisibility('visible');
  });

  it('says so when the browser has no wake lock, or refuses it', async () => {
    expect(await TestBed.inject(ScreenWakeLock).toggle()).toBe('unsupported');
    fakeWakeLock(true);
    const lock = TestBed.inject(ScreenWakeLock);
    expect(await lock.toggle()).toBe('unsupported');
    expect(lock.wanted()).toBe(false);
  });

  it('holds the screen, takes it again when the page comes back, and lets go when asked', async () => {
    const api = fakeWakeLock();
    const lock = TestBed.inject(ScreenWakeLock);
    expect(await lock.toggle()).toBe('held');
    expect(lock.wanted()).toBe(true);
    // The browser lets go while the page is hidden.
    setVisibility('hidden');
    await api.sentinels[0].release();
    setVisibility('visible');
    await vi.waitFor(() => expect(api.request).toHaveBeenCalledTimes(2));
    expect(await lock.toggle()).toBe('released');
    expect(api.sentinels[1].released).toBe(true);
    setVisibility('visible');
    expect(api.request).toHaveBeenCalledTimes(2);
  });
});
