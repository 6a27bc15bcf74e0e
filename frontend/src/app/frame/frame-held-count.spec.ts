import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { describe, expect, it, vi } from 'vitest';
import { AuthService } from '../core/session/auth.service';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { FrameHeldCount, HELD_COUNT_SOURCE, heldButtonShown } from './frame-held-count';

function setup(o: { perms: string[]; pos: boolean; count: number }) {
  const perms = signal(o.perms);
  const count = signal(o.count);
  const load = vi.fn(async () => count.asReadonly());
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      provideRouter([]),
      { provide: AuthService, useValue: { can: (p: string) => perms().includes(p) } },
      { provide: StoreSettingsService, useValue: { switches: () => ({ pos: o.pos }) } },
      { provide: HELD_COUNT_SOURCE, useValue: load },
    ],
  });
  const navigate = vi.spyOn(TestBed.inject(Router), 'navigate').mockResolvedValue(true);
  const held = TestBed.inject(FrameHeldCount);
  const settle = async () => {
    TestBed.tick();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { held, perms, count, load, navigate, settle };
}

describe('the frame header\'s held invoices', () => {
  it.each<[string, boolean, number, boolean]>([
    ['the till allowed, three held', true, 3, true],
    ['the till allowed, none held', true, 0, false],
    ['the till not allowed, three held', false, 3, false],
  ])('%s', (_n, allowed, count, shown) => expect(heldButtonShown(allowed, count)).toBe(shown));

  it.each<[string, string[], boolean]>([
    ['without the right to sell', ['dashboard.view'], true],
    ['with the till switched off', ['sales.create'], false],
  ])('are never read for a user without the till: %s', async (_n, perms, pos) => {
    const s = setup({ perms, pos, count: 2 });
    await s.settle();
    expect(s.held.shown()).toBe(false);
    expect(s.load).not.toHaveBeenCalled();
  });

  it('follow the count from every device, and open the till with its held panel', async () => {
    const s = setup({ perms: ['sales.create'], pos: true, count: 0 });
    await s.settle();
    expect(s.load).toHaveBeenCalledTimes(1);
    expect(s.held.shown()).toBe(false);
    s.count.set(2);
    expect([s.held.shown(), s.held.count()]).toEqual([true, 2]);
    s.held.open();
    expect(s.navigate).toHaveBeenCalledWith(['/'], { queryParams: { held: 'open' } });
  });

  it('are read once the user switched to one who may sell', async () => {
    const s = setup({ perms: [], pos: true, count: 1 });
    await s.settle();
    expect(s.load).not.toHaveBeenCalled();
    s.perms.set(['sales.create']);
    await s.settle();
    s.perms.set(['sales.create', 'sales.view']);
    await s.settle();
    expect(s.load).toHaveBeenCalledTimes(1);
    expect(s.held.shown()).toBe(true);
  });
});
