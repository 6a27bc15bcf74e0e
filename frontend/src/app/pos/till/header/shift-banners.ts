import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { KitMoneyInput } from '../../../shared';
import { moneyToText } from '../../../core/money';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { TillShiftTools } from '../tools/till-shift-tools';
import { forgottenShiftHours, forgottenShiftText } from './shift-banner-rules';

/** Over the till: the forgotten open shift, and a shift opened on its own that waits for the counted float. */
@Component({
  selector: 'app-till-shift-banners',
  imports: [KitMoneyInput],
  template: `
    @if (forgotten(); as hours) {
      <div class="sb sb--warn" role="alert" data-testid="forgotten-shift">
        <span>{{ forgottenText(hours) }}</span>
        <button type="button" class="btn btn--small" data-testid="forgotten-shift-close" (click)="tools.close()">إغلاق الوردية ومطابقة النقدية</button>
      </div>
    }
    @if (shifts.needsOpeningConfirmation() && shifts.hasOpenShift()) {
      <div class="sb" data-testid="auto-opened-shift">
        <span>افتح الوردية تلقائياً — أدخل الرصيد الفعلي للدرج الآن</span>
        <kit-money-input testId="auto-opened-float" [decimals]="settings.shopDecimals()" [(value)]="float" />
        <input class="k-input sb__note" data-testid="auto-opened-note" placeholder="ملاحظة" [value]="note()" (input)="note.set($any($event.target).value)" />
        <button type="button" class="btn btn--small btn--primary" data-testid="auto-opened-confirm" [disabled]="float() === null || busy()" (click)="confirm()">تأكيد</button>
      </div>
    }
  `,
  styles: `
    :host { display: contents; }
    .sb { display: flex; align-items: center; flex-wrap: wrap; gap: 8px; padding: 6px 12px; border-radius: 10px; background: var(--k-primary-soft); font-size: 14px; }
    .sb--warn { background: var(--k-warning-soft, #fff3c4); color: var(--k-ink); }
    .sb span { flex: 1; min-width: 12em; }
    .sb kit-money-input { width: 120px; }
    .sb__note { width: 160px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillShiftBanners {
  protected readonly shifts = inject(ShiftService);
  protected readonly settings = inject(StoreSettingsService);
  protected readonly tools = inject(TillShiftTools);
  private readonly notices = inject(NoticeService);
  private readonly now = signal(Date.now());
  protected readonly float = signal<number | null>(null);
  protected readonly note = signal('');
  protected readonly busy = signal(false);
  protected readonly forgotten = computed(() => forgottenShiftHours(this.shifts.currentShift(), this.now()));

  constructor() {
    const tick = setInterval(() => this.now.set(Date.now()), 60_000);
    inject(DestroyRef).onDestroy(() => clearInterval(tick));
  }

  protected forgottenText(hours: number): string {
    return forgottenShiftText(this.shifts.currentShift()?.shift_number, hours);
  }

  protected async confirm(): Promise<void> {
    const shift = this.shifts.currentShift();
    const float = this.float();
    if (!shift || float === null || this.busy()) return;
    this.busy.set(true);
    try {
      await this.shifts.confirmOpening(shift.id, moneyToText(float, this.settings.shopDecimals()), this.note().trim());
      this.notices.success('تم فتح الوردية بنجاح');
    } catch (e) {
      this.notices.error(e instanceof Error && e.message ? e.message : 'فشل فتح الوردية');
    } finally {
      this.busy.set(false);
    }
  }
}
