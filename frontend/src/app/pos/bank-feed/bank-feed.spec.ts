import { TestBed } from '@angular/core/testing';
import { signal } from '@angular/core';
import { Subject } from 'rxjs';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SoundService } from '../../core/notices/sound.service';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { BankingData } from '../../domain/banking/banking-data';
import { FeedEvent } from '../../core/session/live-feed-rules';
import { feedSource, historyMatches, referenceForTill, tickReads } from './bank-feed-rules';
import { BankFeedService } from './bank-feed.service';

describe('the bank feed\'s ticks', () => {
  it.each<[string, number, { hidden: boolean; online: boolean; live: boolean }, boolean]>([
    ['every tick without the live channel', 1, { hidden: false, online: true, live: false }, true],
    ['with the live channel, not the first three', 3, { hidden: false, online: true, live: true }, false],
    ['with the live channel, the fourth (120 s)', 4, { hidden: false, online: true, live: true }, true],
    ['never while hidden', 4, { hidden: true, online: true, live: false }, false],
    ['never offline', 4, { hidden: false, online: false, live: false }, false],
  ])('%s', (_what, n, o, reads) => {
    expect(tickReads(n, o)).toBe(reads);
  });

  it('names the source and what the till is handed', () => {
    expect(feedSource({ app_label: '', title: '' })).toBe('حوالة بنكية');
    expect(feedSource({ title: 'بنك فلسطين' })).toBe('بنك فلسطين');
    expect(referenceForTill({ reference: ' TR-9 ', amount: '5.00' })).toBe('TR-9');
    expect(referenceForTill({ amount: '5.00' })).toBe('5.00');
    expect(historyMatches({ counterparty: 'أحمد الخطيب', amount: '250.00' }, '250')).toBe(true);
    expect(historyMatches({ counterparty: 'أحمد الخطيب', amount: '250.00' }, 'سامي')).toBe(false);
  });
});

describe('the bank feed', () => {
  let reads: number;
  let newest: number;
  const events = new Subject<FeedEvent>();
  const online = signal(true);
  const live = signal(false);
  const play = vi.fn();

  beforeEach(() => {
    vi.useFakeTimers();
    reads = 0;
    newest = 1;
    play.mockClear();
    const memory = new Map<string, string>();
    TestBed.configureTestingModule({
      providers: [
        { provide: BankingData, useValue: { notifications: async () => { reads += 1; return { results: [{ id: newest, amount: '10.00' }] }; } } },
        { provide: LiveFeedService, useValue: { events$: events.asObservable() } },
        { provide: ReachabilityService, useValue: { isOnline: online, realtimeConnected: live } },
        { provide: SoundService, useValue: { play } },
        { provide: LOCAL_STORE, useValue: { get: (k: string) => memory.get(k) ?? null, set: (k: string, v: string) => memory.set(k, v), remove: (k: string) => memory.delete(k) } },
      ],
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    online.set(true);
    live.set(false);
  });

  it('reads on its first user and every 30 s, every 120 s with the live channel, and stops with its last user', async () => {
    const feed = TestBed.inject(BankFeedService);
    live.set(true);
    feed.acquire();
    feed.acquire();
    await vi.advanceTimersByTimeAsync(0);
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(reads).toBe(1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(reads).toBe(2);
    live.set(false);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(reads).toBe(3);
    online.set(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(reads).toBe(3);
    online.set(true);
    feed.release();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(reads).toBe(4);
    feed.release();
    await vi.advanceTimersByTimeAsync(240_000);
    expect(reads).toBe(4);
  });

  it('announces a notification not seen before for 5 s, held while hovered; a live deletion reads without an alert', async () => {
    const feed = TestBed.inject(BankFeedService);
    feed.acquire();
    await vi.advanceTimersByTimeAsync(0);
    expect([reads, feed.alert()]).toEqual([1, null]);
    newest = 2;
    events.next({ model: 'BankNotification', action: 'created', id: '2', at: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(play).toHaveBeenCalledWith('alert');
    expect(reads).toBe(2);
    expect(feed.alert()?.['id']).toBe(2);
    await vi.advanceTimersByTimeAsync(4_000);
    feed.pauseAlert();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(feed.alert()).not.toBeNull();
    feed.resumeAlert();
    await vi.advanceTimersByTimeAsync(1_001);
    expect(feed.alert()).toBeNull();
    newest = 3;
    events.next({ model: 'BankNotification', action: 'deleted', id: '2', at: 0 });
    await vi.advanceTimersByTimeAsync(0);
    expect(reads).toBe(3);
    expect(play).toHaveBeenCalledTimes(1);
    feed.release();
  });
});
