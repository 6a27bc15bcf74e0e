import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { provideHttpClient } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { PosShortcutService, SHOP_SAVE_FAILED } from './pos-shortcut.service';

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(prefs: Record<string, string> = {}) {
  const store = memoryStore(prefs);
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(), { provide: LOCAL_STORE, useValue: store },
      { provide: AuthService, useValue: { currentUser: signal({ id: 7 }) } },
    ],
  });
  const service = TestBed.inject(PosShortcutService);
  TestBed.tick();
  return { service, http: TestBed.inject(HttpTestingController), store };
}

const cache = (store: ReturnType<typeof memoryStore>) => JSON.parse(store.get('pos_shortcuts:7') ?? 'null');

describe('the shortcut layers on the device and the server', () => {
  it('sends only the newest of saves made while one is in flight, and keeps a failed one dirty for the next load', async () => {
    const { service, http, store } = setup();
    http.expectOne('/api/store-settings/pos-shortcuts/').flush({ overrides: { 'pay.cash': ['F5'] } });
    await flush();
    http.expectOne('/api/auth/me/pos-shortcuts/').flush({ overrides: {} });
    await flush();
    expect(service.combosFor('pay.cash')).toEqual(['F5']);

    const first = service.assign('tools.mute', 0, 'Alt+KeyK');
    await flush();
    const inFlight = http.expectOne({ method: 'PUT', url: '/api/auth/me/pos-shortcuts/' });
    void service.assign('tools.mute', 0, 'Alt+KeyL');
    const last = service.assign('tools.mute', 0, 'Alt+KeyJ');
    expect(cache(store)).toEqual({ v: 1, overrides: { 'tools.mute': ['Alt+KeyJ'] }, dirty: true });
    inFlight.flush({});
    await first;
    await flush();
    const newest = http.expectOne({ method: 'PUT', url: '/api/auth/me/pos-shortcuts/' });
    expect(newest.request.body).toEqual({ overrides: { 'tools.mute': ['Alt+KeyJ'] } });
    newest.flush('down', { status: 503, statusText: 'down' });
    await last;
    expect(cache(store).dirty).toBe(true);
    http.verify();

    // The next load sends the dirty map again instead of reading the server's.
    const again = setup({ 'pos_shortcuts:7': JSON.stringify(cache(store)) });
    again.http.expectOne('/api/store-settings/pos-shortcuts/').flush({ overrides: {} });
    await flush();
    const resent = again.http.expectOne({ method: 'PUT', url: '/api/auth/me/pos-shortcuts/' });
    expect(resent.request.body).toEqual({ overrides: { 'tools.mute': ['Alt+KeyJ'] } });
    resent.flush({});
    await flush();
    expect(cache(again.store)).toEqual({ v: 1, overrides: { 'tools.mute': ['Alt+KeyJ'] } });
    again.http.verify();
  });

  it('puts the shop layer back when its save fails, and a corrupt cache reads as no overrides', async () => {
    const { service, http } = setup({ 'pos_shortcuts:7': '{not json', 'pos_shortcuts:store': '[]' });
    expect(service.combosFor('pay.cash')).toEqual(['F10']);
    http.expectOne('/api/store-settings/pos-shortcuts/').flush({ overrides: {} });
    await flush();
    http.expectOne('/api/auth/me/pos-shortcuts/').flush({ overrides: {} });
    const saving = service.setCombos('pay.cash', ['F5'], 'store');
    expect(service.combosFor('pay.cash', 'store')).toEqual(['F5']);
    http.expectOne({ method: 'PUT', url: '/api/store-settings/pos-shortcuts/' }).flush('no', { status: 403, statusText: 'Forbidden' });
    await expect(saving).rejects.toThrow(SHOP_SAVE_FAILED);
    expect(service.combosFor('pay.cash', 'store')).toEqual(['F10']);
    expect(await service.importJson('{"v":2,"overrides":{}}')).toBe(false);
  });
});
