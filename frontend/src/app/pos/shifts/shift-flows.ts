import { Injectable, inject } from '@angular/core';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { currencyDecimals } from '../../core/currencies/currency-math';
import { MoneyDecimals, isMoneyDecimals } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { ChatLauncherService } from '../../domain/chat/chat-launcher.service';
import { CloseShiftData, CloseShiftDialog, CloseShiftOutcome } from './dialogs/close-shift-dialog';
import { CountRow } from './dialogs/count-rows';
import { OpenShiftData, OpenShiftDialog } from './dialogs/open-shift-dialog';
import { PosPaymentService } from '../../domain/payment/pos-payment.service';
import { tillDrawers } from './shift-gate';
import { closeSuccess, countOrder } from './shift-screen-texts';
import { CloseResult, NO_SHIFT_TO_CLOSE_TEXT, SHIFTS_DISABLED_TEXT, ShiftService } from '../../domain/shifts/shift.service';
import { Shift } from '../../domain/shifts/shift-types';

/**
 * Opening and closing the cashier's own shift, the same from the shifts
 * screen and from the till: the dialogs, their refusals, the chime and the
 * texts. Each answers what was done (null when nothing was). On the till
 * a shift opened or closed on the device says so instead of its number.
 */
@Injectable({ providedIn: 'root' })
export class ShiftFlows {
  private readonly shifts = inject(ShiftService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly config = inject(CurrencyConfigService);
  private readonly auth = inject(AuthService);
  private readonly chat = inject(ChatLauncherService);
  private readonly payment = inject(PosPaymentService);

  async open(from: 'till' | 'screen'): Promise<Shift | null> {
    if (!this.shifts.enabled() && !this.settings.settings().enableShifts) {
      this.notices.error(SHIFTS_DISABLED_TEXT);
      return null;
    }
    const showrooms = await this.shifts.getShowrooms().catch(() => []);
    const till = from === 'till' ? { drawers: () => tillDrawers(this.payment.cashFunds()), mandatory: false, home: () => undefined } : undefined;
    const shift = await this.dialogs.open<Shift, OpenShiftData>(OpenShiftDialog, { decimals: this.settings.shopDecimals(), showrooms, till });
    if (!shift) return null;
    this.sounds.play('saved');
    if (from === 'screen') this.notices.success('تم فتح الوردية رقم ' + (shift.shift_number ?? 0) + ' بنجاح');
    else this.notices.success(shift.is_offline ? 'تم فتح الوردية محلياً (ستُزامَن عند عودة الاتصال)' : 'تم فتح الوردية بنجاح');
    return shift;
  }

  async closeMine(from: 'till' | 'screen'): Promise<{ shift: Shift; reply: CloseResult } | 'settle-held' | null> {
    const shift = this.shifts.currentShift();
    if (!shift || shift.status !== 'open') {
      this.notices.error(NO_SHIFT_TO_CLOSE_TEXT);
      return null;
    }
    const rows = this.countRows((await this.shifts.freshShift()) ?? shift);
    const data: CloseShiftData = {
      shift, rows, blind: rows.every((r) => r.expected === null),
      chat: { offered: this.chat.canAccessInternalChat(), byDefault: this.settings.settings().chatAutoShiftHandover },
    };
    const outcome = await this.dialogs.open<CloseShiftOutcome>(CloseShiftDialog, data);
    if (!outcome) return null;
    if (!('closed' in outcome)) return 'settle-held';
    const reply = outcome.closed;
    this.sounds.play('saved');
    const offline = 'is_offline' in reply && reply.is_offline === true;
    const done = closeSuccess(shift.shift_number, reply, (v) => this.config.format(v));
    if (offline && from === 'till') this.notices.success('تم إغلاق الوردية محلياً (ستُزامَن عند عودة الاتصال)');
    else this.notices.success(done.text, 'message' in reply && typeof reply.message === 'string' ? reply.message : null);
    if (done.reminder) this.notices.warning(done.reminder);
    return { shift, reply };
  }

  /** The count rows of a shift: the base currency first, each at its decimals; hidden figures give no expected amount. */
  countRows(shift: Shift): CountRow[] {
    const base = this.currencies.baseCurrencyCode();
    const table = shift.totals_by_currency ?? shift.totals?.totals_by_currency ?? {};
    const codes = countOrder([base, ...Object.keys(table)], base, this.currencies.currencies());
    const hidden = shift.figures_hidden === true || !this.auth.can('shifts.view_expected');
    return codes.map((code) => {
      const configured = this.currencies.currencies().find((c) => c.currency_code === code)?.decimal_places;
      const d = code === base ? this.settings.shopDecimals() : currencyDecimals(code, configured);
      const expected = code === base && !Object.keys(table).length ? shift.totals?.expected_cash ?? shift.expected_cash ?? shift.opening_float : table[code]?.expected_cash;
      return { code, decimals: (isMoneyDecimals(d) ? d : 2) as MoneyDecimals, expected: hidden || expected === undefined || expected === null ? null : String(expected) };
    });
  }
}
