import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { ShiftGateDialog } from './shift-gate';
import { ShiftService } from '../../domain/shifts/shift.service';

function gate(open = 0) {
  const waiting: ((rows: []) => void)[] = [];
  const dialogs = { openCount: vi.fn(() => open), open: vi.fn(async (..._args: unknown[]) => undefined) };
  const shifts = { gateActive: () => true, getShowrooms: () => new Promise<[]>((r) => waiting.push(r)) };
  TestBed.configureTestingModule({
    providers: [
      { provide: KitDialogService, useValue: dialogs }, { provide: ShiftService, useValue: shifts },
      { provide: StoreSettingsService, useValue: { shopDecimals: () => 2 } },
      { provide: PosPaymentService, useValue: { cashFunds: () => [{ id: 1, name: 'الصندوق' }, { id: 4, name: 'درج 2', is_default: true }] } },
    ],
  });
  return { g: TestBed.inject(ShiftGateDialog), dialogs, release: () => waiting.forEach((r) => r([])) };
}

describe('the shift dialog a till asks for', () => {
  it('opens once for the screen still there: mandatory, the focus on the dialog itself, the default drawer first', async () => {
    const { g, dialogs, release } = gate();
    const home = vi.fn();
    const asked = g.ask(() => true, home);
    expect(g.shown()).toBe(false);
    release();
    await asked;
    expect(dialogs.open).toHaveBeenCalledTimes(1);
    const [, data, options] = dialogs.open.mock.calls[0];
    expect(options).toEqual({ modal: true, autoFocus: 'dialog' });
    expect(data).toMatchObject({ till: { mandatory: true, home } });
    expect((data as { till: { drawers: () => unknown } }).till.drawers()).toMatchObject([{ id: 4, name: 'درج 2' }, { id: 1, name: 'الصندوق' }]);
    expect(g.shown()).toBe(false);
  });

  it('is not opened over another screen when its till was left while reading', async () => {
    const { g, dialogs, release } = gate();
    let here = true;
    const asked = g.ask(() => here, () => undefined);
    here = false;
    release();
    await asked;
    expect(dialogs.open).not.toHaveBeenCalled();
  });

  it('leaves the newer request to open it, and nothing while a dialog is up', async () => {
    const first = gate();
    const older = first.g.ask(() => true, () => undefined);
    const newer = first.g.ask(() => true, () => undefined);
    first.release();
    await Promise.all([older, newer]);
    expect(first.dialogs.open).toHaveBeenCalledTimes(1);
    TestBed.resetTestingModule();
    const busy = gate(1);
    await busy.g.ask(() => true, () => undefined);
    expect(busy.dialogs.open).not.toHaveBeenCalled();
  });
});
