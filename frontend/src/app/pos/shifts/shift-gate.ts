import { Injectable, inject, signal } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { Fund, PosPaymentService } from '../../domain/payment/pos-payment.service';
import { OpenShiftData, OpenShiftDialog, Showroom } from './dialogs/open-shift-dialog';
import { ShiftService } from '../../domain/shifts/shift.service';

/** The till's cash funds as drawers a shift can open on, the default one first. */
export function tillDrawers(cash: readonly Fund[]): Showroom[] {
  const list = cash.map((f) => ({ id: f.id, name: f.name, is_default: f.is_default === true }));
  return [...list.filter((f) => f.is_default), ...list.filter((f) => !f.is_default)];
}

/**
 * The dialog a till opens when the shop asks for a shift before selling,
 * which only an opened shift closes. Dialogs outlive the screen that opened
 * them, so a request is dropped when a newer one came while the showrooms
 * were read, when its screen is gone (`wanted`), or when a dialog is already up.
 */
@Injectable({ providedIn: 'root' })
export class ShiftGateDialog {
  private readonly dialogs = inject(KitDialogService);
  private readonly shifts = inject(ShiftService);
  private readonly settings = inject(StoreSettingsService);
  private readonly payment = inject(PosPaymentService);
  private latest = 0;

  /** The gate is on screen: a scanner's code read meanwhile waits for the shift. */
  readonly shown = signal(false);

  /**
   * The focus starts on the dialog itself, not on its close button or the
   * float: a scanner's Enter closes nothing and types nothing there.
   */
  async ask(wanted: () => boolean, home: () => unknown): Promise<void> {
    const ticket = ++this.latest;
    if (this.dialogs.openCount() > 0) return;
    const showrooms = await this.shifts.getShowrooms().catch(() => []);
    if (ticket !== this.latest || !wanted() || this.dialogs.openCount() > 0 || !this.shifts.gateActive()) return;
    const data: OpenShiftData = { decimals: this.settings.shopDecimals(), showrooms, till: { drawers: () => tillDrawers(this.payment.cashFunds()), mandatory: true, home } };
    this.shown.set(true);
    try {
      await this.dialogs.open(OpenShiftDialog, data, { modal: true, autoFocus: 'dialog' });
    } finally {
      this.shown.set(false);
    }
  }
}
