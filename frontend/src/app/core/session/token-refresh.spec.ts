import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../storage/store-tokens';
import { KeyValueStore, memoryStore } from '../storage/web-storage';
import { AuthService } from './auth.service';
import { SESSION_INTERCEPTORS } from './interceptors';

function setup(initial: Record<string, string>) {
  const store: KeyValueStore = memoryStore(initial);
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(withInterceptors(SESSION_INTERCEPTORS)),
      provideHttpClientTesting(),
      provideRouter([]),
      { provide: LOCAL_STORE, useValue: store },
    ],
  });
  vi.spyOn(TestBed.inject(Router), 'navigate').mockResolvedValue(true);
  return { store, ctl: TestBed.inject(HttpTestingController), auth: TestBed.inject(AuthService) };
}

describe('token refresh across tabs', () => {
  beforeEach(() => {
    // Health probes never answer in these tests.
    vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined)));
  });
  afterEach(() => {
    TestBed.inject(HttpTestingController).verify({ ignoreCancelled: true });
    vi.unstubAllGlobals();
  });

  it('uses a token another tab stored after the refused one instead of refreshing again', async () => {
    const { store, ctl, auth } = setup({ access_token: 'fresh', refresh_token: 'r2' });
    // The request went out with "old"; another tab has refreshed since.
    expect(await auth.refreshToken('old')).toBe('fresh');
    ctl.expectNone('/api/auth/refresh/');
    expect(store.get('refresh_token')).toBe('r2');
  });
});
