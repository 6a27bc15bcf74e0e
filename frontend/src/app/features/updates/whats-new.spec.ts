import { Component, DestroyRef } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ReachabilityService } from '../../core/session/reachability.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { KitDialogService } from '../../shared/dialog/kit-dialog.service';
import { HIGHLIGHT_KEY, UpdatesSummary } from './update-badge';
import { UpdatesService } from './updates.service';
import { FIRST_READ_MS, REREAD_MS, WhatsNewService, whatsNewAllowedOn } from './whats-new.service';

@Component({ template: '' })
class Blank {}

const SUMMARY: UpdatesSummary = {
  latest_published_at: '2026-03-09T10:00:00Z',
  highlight: { id: 3, title: 'شاشات المحاسبة', published_at: '2026-03-09T10:00:00Z', entries: [{ kind: 'new', title: 'دليل الحسابات' }] },
};

async function setup(url: string, choice: 'ok' | 'all' | undefined = 'ok') {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  const store = memoryStore();
  const summary = vi.fn(async () => SUMMARY);
  TestBed.configureTestingModule({
    providers: [
      provideRouter([{ path: '', component: Blank }, { path: 'updates', component: Blank }, { path: 'clients-page', component: Blank }]),
      { provide: LOCAL_STORE, useValue: store },
      { provide: UpdatesService, useValue: { summary } },
      { provide: ReachabilityService, useValue: { isOnline: () => true } },
    ],
  });
  const router = TestBed.inject(Router);
  await router.navigateByUrl(url);
  const open = vi.spyOn(TestBed.inject(KitDialogService), 'open').mockResolvedValue(choice);
  const destroyed: (() => void)[] = [];
  TestBed.inject(WhatsNewService).start({ onDestroy: (f: () => void) => destroyed.push(f) } as unknown as DestroyRef);
  const showPage = async () => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
  };
  return { store, summary, open, router, showPage, stop: () => destroyed.forEach((f) => f()) };
}

// The popup's module loads on first use; loaded here so that fake timers need not wait for it.
beforeAll(() => import('./whats-new-dialog'));
afterEach(() => vi.useRealTimers());

describe("what's new popup", () => {
  it.each([
    ['/', false], ['', false], ['/pos-supermarket', false], ['/restaurant/pos/5', false], ['/updates', false], ['/updates?tab=feedback', false],
    ['/dashboard', true], ['/clients-page', true], ['/updates-archive', true],
  ])('on %j it may show: %s', (url, allowed) => expect(whatsNewAllowedOn(url)).toBe(allowed));

  it('reads 3 s after start, shows the release once, and reads again only when the page is shown after 10 minutes', async () => {
    const t = await setup('/clients-page');
    await vi.advanceTimersByTimeAsync(FIRST_READ_MS - 1);
    expect(t.summary).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(t.open).toHaveBeenCalledTimes(1);
    expect(t.open.mock.calls[0][1]).toMatchObject({ id: '3', title: 'شاشات المحاسبة', entries: [{ kind: 'new', title: 'دليل الحسابات' }] });
    expect(t.store.get(HIGHLIGHT_KEY)).toBe('3');
    await vi.advanceTimersByTimeAsync(REREAD_MS - 10);
    await t.showPage();
    expect(t.summary).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10);
    await t.showPage();
    expect(t.summary).toHaveBeenCalledTimes(2);
    expect(t.open).toHaveBeenCalledTimes(1);
    t.stop();
  });

  it('waits on the till and shows on the next screen; "كل التحديثات" opens the updates', async () => {
    const t = await setup('/', 'all');
    await vi.advanceTimersByTimeAsync(FIRST_READ_MS);
    expect(t.summary).toHaveBeenCalledTimes(1);
    expect(t.open).not.toHaveBeenCalled();
    await t.router.navigateByUrl('/clients-page');
    await vi.advanceTimersByTimeAsync(0);
    expect(t.open).toHaveBeenCalledTimes(1);
    expect(t.router.url).toBe('/updates');
    expect(t.store.get(HIGHLIGHT_KEY)).toBe('3');
    t.stop();
  });
});
