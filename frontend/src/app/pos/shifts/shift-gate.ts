import { Injectable, inject } from '@angular/core';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { OpenShiftData, OpenShiftDialog } from './dialogs/open-shift-dialog';
import { ShiftService } from './shift.service';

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
  private latest = 0;

  async ask(wanted: () => boolean): Promise<void> {
    const ticket = ++this.latest;
    if (this.dialogs.openCount() > 0) return;
    const showrooms = await this.shifts.getShowrooms().catch(() => []);
    if (ticket !== this.latest || !wanted() || this.dialogs.openCount() > 0 || !this.shifts.gateActive()) return;
    await this.dialogs.open(OpenShiftDialog, { decimals: this.settings.shopDecimals(), showrooms } satisfies OpenShiftData, { modal: true });
  }
}
