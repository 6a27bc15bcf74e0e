import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Router, provideRouter } from '@angular/router';
import { describe, expect, it, vi } from 'vitest';
import { AuthService } from '../session/auth.service';
import { StoreSettingsService } from '../settings/store-settings.service';
import { FrameHeldButton, HELD_BUTTON_TITLE, HELD_COUNT_SOURCE, heldButtonShown } from './frame-held-button';

function setup(o: { perms: string[]; pos: boolean; count: number }) {
  const perms = signal(o.perms);
  const pos = signal(o.pos);
  const count = signal(o.count);
  const load = vi.fn(async () => count.asReadonly());
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      provideRouter([]),
      { provide: AuthService, useValue: { can: (p: string) => perms().includes(p) } },
      { provide: StoreSettingsService, useValue: { switches: () => ({ pos: pos() }) } },
      { provide: HELD_COUNT_SOURCE, useValue: load },
    ],
  });
  const navigate = vi.spyOn(TestBed.inject(Router), 'navigate').mockResolvedValue(true);
  const fixture = TestBed.createComponent(FrameHeldButton);
  const settle = async () => {
    fixture.detectChanges();
    await fixture.whenStable();
    await new Promise((r) => setTimeout(r, 0));
    fixture.detectChanges();
  };
  const button = () => fixture.nativeElement.querySelector('[data-testid="header-held"]') as HTMLButtonElement | null;
  return { perms, count, load, navigate, settle, button };
}

describe('the frame header\'s held-invoices button', () => {
  it.each<[string, boolean, number, boolean]>([
    ['the till allowed, three held', true, 3, true],
    ['the till allowed, none held', true, 0, false],
    ['the till not allowed, three held', false, 3, false],
  ])('%s', (_n, allowed, count, shown) => expect(heldButtonShown(allowed, count)).toBe(shown));

  it.each<[string, string[], boolean]>([
    ['without the right to sell', ['dashboard.view'], true],
    ['with the till switched off', ['sales.create'], false],
  ])('is never read for a user without the till: %s', async (_n, perms, pos) => {
    const s = setup({ perms, pos, count: 2 });
    await s.settle();
    expect(s.button()).toBeNull();
    expect(s.load).not.toHaveBeenCalled();
  });

  it('follows the count from every device and opens the till with its held panel', async () => {
    const s = setup({ perms: ['sales.create'], pos: true, count: 0 });
    await s.settle();
    expect(s.load).toHaveBeenCalledTimes(1);
    expect(s.button()).toBeNull();
    s.count.set(2);
    await s.settle();
    expect(s.button()?.title).toBe(HELD_BUTTON_TITLE);
    expect(s.button()?.textContent).toContain('2');
    s.button()!.click();
    expect(s.navigate).toHaveBeenCalledWith(['/'], { queryParams: { held: 'open' } });
  });

  it('is read once the user switched to one who may sell', async () => {
    const s = setup({ perms: [], pos: true, count: 1 });
    await s.settle();
    expect(s.load).not.toHaveBeenCalled();
    s.perms.set(['sales.create']);
    await s.settle();
    expect(s.load).toHaveBeenCalledTimes(1);
    expect(s.button()).not.toBeNull();
  });
});
