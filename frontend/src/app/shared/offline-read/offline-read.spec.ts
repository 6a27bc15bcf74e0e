import { ChangeDetectionStrategy, Component, signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { describe, expect, it, vi } from 'vitest';
import { ReachabilityService } from '../../core/session/reachability.service';
import { memoryStore } from '../../core/storage/web-storage';
import { isNetworkFailure } from './network-failure';
import { OfflineGate } from './offline-gate';
import { NO_SAVED_DATA, OfflineUnavailableError, readWithFallback, showsOfflineGate } from './read-with-fallback';
import { ReloadWhenBack } from './reload-when-back';
import { readSnapshot, snapshotScope, writeSnapshot } from './screen-snapshot';
import { snapshotTimeText } from './snapshot-time';

const httpError = (status: number) => ({ status, error: { error: 'x' } });

describe('network failure', () => {
  it.each([
    [httpError(0), true], [httpError(502), true], [httpError(503), true], [httpError(504), true],
    [{ name: 'TimeoutError' }, true], [httpError(500), false], [httpError(404), false], [httpError(400), false],
  ])('%o -> %s', (error, want) => expect(isNetworkFailure(error)).toBe(want));
});

describe('screen snapshots', () => {
  it.each([
    ['not json', '{'], ['a list', '[1]'], ['a number', '5'], ['without data', '{"savedAt":"2026-01-01T00:00:00Z"}'],
    ['savedAt not text', '{"savedAt":5,"data":{}}'], ['null', 'null'],
  ])('%s reads as absent', (_, raw) => {
    expect(readSnapshot(memoryStore({ k: raw }), 'k')).toBeNull();
  });

  it('keeps data and time, and a refused write still gives the time', () => {
    const store = memoryStore();
    const at = writeSnapshot(store, 'k', { a: 1 }, new Date('2026-03-04T05:06:07Z'));
    expect(at).toBe('2026-03-04T05:06:07.000Z');
    expect(readSnapshot(store, 'k')).toEqual({ savedAt: at, data: { a: 1 } });
    const full = { ...memoryStore(), set: () => { throw new Error('QuotaExceededError'); } };
    expect(writeSnapshot(full, 'k', { a: 1 }, new Date('2026-03-04T05:06:07Z'))).toBe(at);
  });

  it.each([['shop.example.com', 'shop_example_com'], ['127.0.0.1', '127_0_0_1'], ['', 'web']])('scope of %s is %s', (host, want) => {
    expect(snapshotScope(memoryStore(), host)).toBe(want);
  });
});

describe('banner time', () => {
  it.each([
    ['2026-03-04T05:06:00Z', 'UTC', '2026-03-04 05:06 ص'],
    ['2026-03-04T12:30:00Z', 'UTC', '2026-03-04 12:30 م'],
    ['2026-03-04T00:05:00Z', 'UTC', '2026-03-04 12:05 ص'],
    ['2026-03-04T22:30:00Z', 'Asia/Hebron', '2026-03-05 12:30 ص'],
    [null, 'UTC', 'غير معروف'],
    ['أمس', 'UTC', 'أمس'],
  ])('%s in %s', (at, zone, want) => expect(snapshotTimeText(at, zone)).toBe(want));
});

describe('read with fallback', () => {
  const device = (data: unknown) => async () => ({ data, savedAt: '2026-01-01T00:00:00.000Z' });

  it('keeps the server answer and reads it back when the server is out of reach', async () => {
    const store = memoryStore();
    const first = await readWithFallback({ online: true, server: async () => ({ n: 1 }), store, snapshotKey: 'k' });
    expect(first.fromCache).toBe(false);
    const second = await readWithFallback({ online: true, server: () => Promise.reject(httpError(503)), store, snapshotKey: 'k' });
    expect(second).toEqual({ data: { n: 1 }, fromCache: true, savedAt: first.savedAt });
  });

  it('prefers the device answer to the snapshot, and the snapshot to a failing device', async () => {
    const store = memoryStore();
    writeSnapshot(store, 'k', 'saved');
    expect((await readWithFallback({ online: false, server: vi.fn(), store, snapshotKey: 'k', device: device('built') })).data).toBe('built');
    expect((await readWithFallback({ online: false, server: vi.fn(), store, snapshotKey: 'k', device: async () => null })).data).toBe('saved');
    const failing = async () => { throw new Error('مبلغ خارج المدى الآمن: 1e30'); };
    expect((await readWithFallback({ online: false, server: vi.fn(), store, snapshotKey: 'k', device: failing })).data).toBe('saved');
    await expect(readWithFallback({ online: false, server: vi.fn(), store: memoryStore(), snapshotKey: 'k', device: failing })).rejects.toThrow('مبلغ خارج المدى الآمن');
  });

  it('a server refusal is the answer; nothing to show gives the gate', async () => {
    const store = memoryStore();
    writeSnapshot(store, 'k', 'saved');
    await expect(readWithFallback({ online: true, server: () => Promise.reject(httpError(400)), store, snapshotKey: 'k' })).rejects.toEqual(httpError(400));
    const gate = await readWithFallback({ online: false, server: vi.fn(), store: memoryStore(), snapshotKey: 'k' }).catch((e) => e);
    expect(gate).toBeInstanceOf(OfflineUnavailableError);
    expect(gate.message).toBe(NO_SAVED_DATA);
    expect(showsOfflineGate(gate)).toBe(true);
    expect(showsOfflineGate(httpError(500))).toBe(false);
  });
});

@Component({
  imports: [OfflineGate],
  template: `<app-offline-gate [retrying]="retrying()" (retry)="retries = retries + 1" />`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
class GateHost {
  readonly retrying = signal(false);
  retries = 0;
}

describe('offline gate and reload when back', () => {
  it('shows the default texts and emits retry unless retrying', async () => {
    TestBed.configureTestingModule({ providers: [provideRouter([])] });
    const f = TestBed.createComponent(GateHost);
    f.detectChanges();
    const el = f.nativeElement as HTMLElement;
    expect(el.textContent).toContain('هذه الشاشة تتطلب اتصالاً بالخادم');
    expect(el.textContent).toContain('العودة لنقطة البيع');
    const button = el.querySelector('[data-testid="offline-gate-retry"]') as HTMLButtonElement;
    button.click();
    expect(f.componentInstance.retries).toBe(1);
    f.componentInstance.retrying.set(true);
    f.detectChanges();
    expect(button.disabled).toBe(true);
  });

  it('reloads once when the server comes back, only when marked', async () => {
    const online = signal(false);
    TestBed.configureTestingModule({ providers: [{ provide: ReachabilityService, useValue: { isOnline: online, probe: async () => undefined } }] });
    const reload = vi.fn();
    const watch = TestBed.runInInjectionContext(() => new ReloadWhenBack(reload));
    TestBed.tick();
    online.set(true);
    TestBed.tick();
    expect(reload).not.toHaveBeenCalled();
    online.set(false);
    TestBed.tick();
    watch.note(true);
    online.set(true);
    TestBed.tick();
    online.set(false);
    TestBed.tick();
    online.set(true);
    TestBed.tick();
    expect(reload).toHaveBeenCalledTimes(1);
    await watch.retry();
    expect(reload).toHaveBeenCalledTimes(2);
  });
});
