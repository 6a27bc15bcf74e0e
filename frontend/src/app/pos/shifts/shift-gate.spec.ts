import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { ShiftGateDialog } from './shift-gate';
import { ShiftService } from './shift.service';

function gate(open = 0) {
  const waiting: ((rows: []) => void)[] = [];
  const dialogs = { openCount: vi.fn(() => open), open: vi.fn(async () => undefined) };
  const shifts = { gateActive: () => true, getShowrooms: () => new Promise<[]>((r) => waiting.push(r)) };
  TestBed.configureTestingModule({
    providers: [
      { provide: KitDialogService, useValue: dialogs }, { provide: ShiftService, useValue: shifts },
      { provide: StoreSettingsService, useValue: { shopDecimals: () => 2 } },
    ],
  });
  return { g: TestBed.inject(ShiftGateDialog), dialogs, release: () => waiting.forEach((r) => r([])) };
}

describe('the shift dialog a till asks for', () => {
  it('opens once for the screen still there', async () => {
    const { g, dialogs, release } = gate();
    const asked = g.ask(() => true);
    release();
    await asked;
    expect(dialogs.open).toHaveBeenCalledTimes(1);
  });

  it('is not opened over another screen when its till was left while reading', async () => {
    const { g, dialogs, release } = gate();
    let here = true;
    const asked = g.ask(() => here);
    here = false;
    release();
    await asked;
    expect(dialogs.open).not.toHaveBeenCalled();
  });

  it('leaves the newer request to open it, and nothing while a dialog is up', async () => {
    const first = gate();
    const older = first.g.ask(() => true);
    const newer = first.g.ask(() => true);
    first.release();
    await Promise.all([older, newer]);
    expect(first.dialogs.open).toHaveBeenCalledTimes(1);
    TestBed.resetTestingModule();
    const busy = gate(1);
    await busy.g.ask(() => true);
    expect(busy.dialogs.open).not.toHaveBeenCalled();
  });
});
