import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { FrameDataService } from './frame-data.service';

function setup(snapshot: Record<string, unknown> = {}) {
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), provideRouter([]),
      { provide: LOCAL_STORE, useValue: memoryStore({ store_settings_snapshot: JSON.stringify({ name: 'x', enable_pos: true, ...snapshot }) }) }],
  });
  return { data: TestBed.inject(FrameDataService), ctl: TestBed.inject(HttpTestingController) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the header data', () => {
  beforeEach(() => vi.stubGlobal('fetch', vi.fn(() => new Promise(() => undefined))));
  afterEach(() => vi.unstubAllGlobals());

  it('asks for the figures of the shop\'s own today, not the device\'s or UTC', async () => {
    const { data, ctl } = setup({ timezone: 'Asia/Hebron' });
    const load = data.loadDailyStats(Date.UTC(2026, 2, 11, 22, 30));
    const req = ctl.expectOne((r) => r.url === '/api/audit/daily-stats/');
    expect(req.request.params.get('date')).toBe('2026-03-12');
    req.flush({ daily_sales: '1250.5', daily_debts: null });
    await load;
    expect(data.stats()).toMatchObject({ daily_sales: 1250.5, daily_debts: 0, daily_net_cash: 0 });
  });

  it.each<[string, Record<string, unknown> | null, string, boolean]>([
    ['https://shop.kesto.app', null, 'https://shop.kesto.app:8443', false],
    ['http://192.168.1.5:8000', null, 'http://192.168.1.5:8083', false],
    ['http://127.0.0.1:8765', { lan_ip: '192.168.1.20', mobile_port_http: 8090 }, 'http://192.168.1.20:8090', false],
    ['http://localhost:8765', {}, 'http://localhost:8083', true],
  ])('the phone link of %s is %s', async (origin, info, url, local) => {
    const { data, ctl } = setup();
    const link = data.phoneLink(origin);
    await settle();
    if (info) ctl.expectOne('/api/server-info/').flush(info);
    expect(await link).toEqual({ url, local });
  });
});
