import { provideHttpClient } from '@angular/common/http';
import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { TestBed } from '@angular/core/testing';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { StaffAccountService } from './staff-account.service';

function setup(allowed = true) {
  TestBed.configureTestingModule({
    providers: [provideHttpClient(), provideHttpClientTesting(), { provide: AuthService, useValue: { can: (p: string) => allowed && p === 'sales.employee_credit' } }],
  });
  return { staff: TestBed.inject(StaffAccountService), ctl: TestBed.inject(HttpTestingController) };
}

const khaled = { id: 1, name: 'خالد العامل', salary: '1500.00', client_id: 9 };

describe('the till\'s staff accounts', () => {
  afterEach(() => vi.useRealTimers());

  it('reads once for callers at the same time and again only after 30 s or when forced; a failure keeps the list', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { staff, ctl } = setup();
    const a = staff.load();
    const b = staff.load();
    ctl.expectOne('/api/hr/pos-employees/').flush([khaled]);
    expect(await a).toEqual([khaled]);
    expect(await b).toEqual([khaled]);
    expect(staff.ofClient('9')?.name).toBe('خالد العامل');
    await staff.load();
    ctl.expectNone('/api/hr/pos-employees/');
    vi.advanceTimersByTime(31_000);
    const again = staff.load();
    ctl.expectOne('/api/hr/pos-employees/').flush(null, { status: 0, statusText: 'Unknown Error' });
    expect(await again).toEqual([khaled]);
    const forced = staff.load(true);
    ctl.expectOne('/api/hr/pos-employees/').flush({ results: [] });
    expect(await forced).toEqual([]);
    ctl.verify();
  });

  it('lists nobody and asks nothing without the permission', async () => {
    const { staff, ctl } = setup(false);
    expect(await staff.load(true)).toEqual([]);
    ctl.verify();
  });
});
