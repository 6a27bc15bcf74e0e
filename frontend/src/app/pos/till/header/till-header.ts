import { ChangeDetectionStrategy, Component, DestroyRef, ElementRef, Injector, computed, effect, inject, signal, untracked, viewChild } from '@angular/core';
import { Router } from '@angular/router';
import { NoticeService } from '../../../core/notices/notice.service';
import { PrivacyMaskService } from '../../../core/notices/privacy-mask.service';
import { SoundService } from '../../../core/notices/sound.service';
import { formatDate, formatTime } from '../../../core/regional/date-format';
import { AuthService } from '../../../core/session/auth.service';
import { DevicePreferences } from '../../../core/settings/device-preferences';
import { StoreSettingsService } from '../../../core/settings/store-settings.service';
import { PendingSyncService } from '../../../offline/queue/pending-sync.service';
import { AccessibilityBar } from '../../../shared/display/display-bar';
import { Icon } from '../../../shared/icon/icon';
import { KitPopover } from '../../../shared';
import { CustomerDisplayService } from '../../customer-display/customer-display.service';
import { ShiftService } from '../../../domain/shifts/shift.service';
import { TillCheckout } from '../till-checkout.service';
import { TillShiftTools } from '../tools/till-shift-tools';
import { runTillMenuItem } from '../tools-menu/till-tools-menu';
import { MORE_MENU_ITEMS } from './more-menu-items';
import { autoFlowTitle, displayTitle, moreMenuIds, outboxTitle, shiftBadgeText } from './header-texts';

const CLOCK_TICK_MS = 10_000;

/** The bar over the till: when and where, who sells, the shift, the outbox, the cashier's switches and the display preferences. */
@Component({
  selector: 'app-till-header',
  imports: [KitPopover, Icon, AccessibilityBar],
  template: `
    <header class="th" data-testid="till-header">
      <span class="th__when" data-testid="till-clock">{{ date() }} · {{ time() }}</span>
      <span class="th__where" data-testid="till-warehouse">{{ warehouse() }}</span>
      <span class="th__who">الكاشير <b data-testid="till-cashier">{{ cashier() }}</b></span>
      @if (shiftsOn() && !shifts.hasOpenShift()) {
        <button type="button" class="th__badge th__badge--closed" data-testid="till-shift-badge" (click)="shiftTools.open()">{{ shiftText() }}</button>
      } @else {
        <span class="th__badge" data-testid="till-shift-badge">{{ shiftText() }}</span>
      }
      @if (outbox(); as title) {
        <button type="button" class="th__badge th__outbox" [class.is-failed]="pending.failedCount() > 0" data-testid="till-outbox" [title]="title" [attr.aria-label]="title"
          (click)="router.navigate(['/sync'])">بانتظار الرفع {{ pending.failedCount() || pending.totalCount() }}</button>
      }
      <span class="th__gap"></span>
      <button type="button" class="th__switch" data-testid="till-auto-flow" [attr.aria-pressed]="device.autoFlow()" [title]="flowTitle()" [attr.aria-label]="flowTitle()"
        (click)="device.toggleAutoFlow()"><app-icon name="bolt" [size]="18" /></button>
      <button type="button" class="th__switch" data-testid="till-mute" [attr.aria-pressed]="sounds.muted()"
        [title]="sounds.muted() ? 'إلغاء كتم الأصوات' : 'كتم أصوات وتنبيهات الكاشير'" [attr.aria-label]="sounds.muted() ? 'إلغاء كتم الأصوات' : 'كتم أصوات وتنبيهات الكاشير'"
        (click)="sounds.toggleMuted()"><app-icon [name]="sounds.muted() ? 'sound-off' : 'sound'" [size]="18" /></button>
      <button type="button" class="th__switch" data-testid="open-customer-display" [class.is-on]="display.isDisplayConnected()" [title]="screenTitle()" [attr.aria-label]="screenTitle()"
        (click)="display.openCustomerDisplay()"><app-icon name="screen" [size]="18" />@if (display.isDisplayConnected()) { <span class="th__dot" aria-hidden="true"></span> }</button>
      <button type="button" class="th__switch" data-testid="till-privacy" [attr.aria-pressed]="mask.masked()"
        [title]="mask.masked() ? 'إظهار الأرقام المالية' : 'إخفاء الأرقام المالية'" [attr.aria-label]="mask.masked() ? 'إظهار الأرقام المالية' : 'إخفاء الأرقام المالية'"
        (click)="mask.toggle()"><app-icon [name]="mask.masked() ? 'eye-off' : 'eye'" [size]="18" /></button>
      <app-accessibility-bar />
      <button #more type="button" class="btn btn--small" data-testid="till-more" [hidden]="!moreIds().length && !canScanSetting()" aria-haspopup="menu" [attr.aria-expanded]="moreOpen()" (click)="moreOpen.set(!moreOpen())">المزيد ▾</button>
 <kit-popover [anchor]="moreRef()" [(open)]="moreOpen" [matchWidth]="false" testId="till-more-menu">
          <ul class="th__menu" role="menu">
            @for (item of moreItems(); track item.id) {
              <li role="none"><button type="button" role="menuitem" class="th__item" [attr.data-testid]="'more-' + item.id" (click)="choose(item.id)">{{ item.label }}</button></li>
            }
            @if (canScanSetting()) {
              <li role="none">
                <button type="button" role="menuitemcheckbox" class="th__item" data-testid="till-scan-asks" [attr.aria-checked]="settings.settings().posScanAsksQuantity"
                  [disabled]="savingScan()" (click)="flipScanQuestion()">{{ settings.settings().posScanAsksQuantity ? '☑' : '☐' }} اسأل عن الكمية عند المسح</button>
              </li>
            }
          </ul>
        </kit-popover>
    </header>
  `,
  styles: `
    :host { display: block; }
    .th { display: flex; align-items: center; flex-wrap: wrap; gap: 8px 12px; padding: 6px 10px; border-radius: 12px; background: var(--k-surface); border: 1px solid var(--k-line); font-size: 14px; }
    .th__when { font-variant-numeric: tabular-nums; }
    .th__where, .th__who { color: var(--k-muted); }
    .th__who b { color: var(--k-ink); }
    .th__badge { padding: 2px 10px; border-radius: 999px; border: 1px solid var(--k-line); background: var(--k-primary-soft); font: inherit; font-size: 13px; }
    button.th__badge { cursor: pointer; }
    .th__badge--closed { background: var(--k-warning-soft, #fff3c4); }
    .th__outbox.is-failed { background: var(--k-danger-soft); color: var(--k-danger); }
    .th__gap { flex: 1; }
    .th__switch { position: relative; display: inline-grid; place-items: center; min-width: 34px; height: 32px; border: 1px solid var(--k-line); border-radius: 8px; background: var(--k-surface); cursor: pointer; font-size: 16px; }
    .th__switch[aria-pressed='true'], .th__switch.is-on { border-color: var(--k-primary); background: var(--k-primary-soft); }
    .th__dot { position: absolute; inset-block-start: 3px; inset-inline-end: 3px; width: 7px; height: 7px; border-radius: 50%; background: #2e9e5b; }
    .th__menu { list-style: none; margin: 0; padding: 0; min-width: 230px; }
    .th__item { display: block; width: 100%; text-align: start; border: 0; background: none; padding: 8px 12px; border-radius: 8px; font: inherit; cursor: pointer; }
    .th__item:hover, .th__item:focus-visible { background: var(--k-primary-soft); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillHeader {
  protected readonly router = inject(Router);
  protected readonly shifts = inject(ShiftService);
  protected readonly shiftTools = inject(TillShiftTools);
  protected readonly settings = inject(StoreSettingsService);
  protected readonly device = inject(DevicePreferences);
  protected readonly sounds = inject(SoundService);
  protected readonly display = inject(CustomerDisplayService);
  protected readonly mask = inject(PrivacyMaskService);
  protected readonly pending = inject(PendingSyncService);
  private readonly auth = inject(AuthService);
  private readonly notices = inject(NoticeService);
  private readonly injector = inject(Injector);
  private readonly now = signal(Date.now());
  protected readonly moreRef = viewChild.required<ElementRef<HTMLElement>>('more');
  protected readonly moreOpen = signal(false);
  protected readonly savingScan = signal(false);

  protected readonly date = computed(() => formatDate(this.now(), this.settings.regionalSettings(), { includeWeekday: true }));
  protected readonly time = computed(() => formatTime(this.now(), this.settings.regionalSettings()));
  protected readonly warehouse = computed(() => this.shifts.currentShift()?.warehouse_name || 'معرض البيع');
  protected readonly cashier = computed(() => {
    const u = this.auth.currentUser();
    return u?.full_name || u?.username || '';
  });
  protected readonly shiftsOn = computed(() => this.settings.settings().enableShifts || this.shifts.enabled());
  protected readonly shiftText = computed(() => shiftBadgeText(this.shiftsOn(), this.shifts.currentShift()));
  protected readonly outbox = computed(() => outboxTitle(this.pending.totalCount(), this.pending.failedCount()));
  protected readonly flowTitle = computed(() => autoFlowTitle(this.device.autoFlow()));
  protected readonly screenTitle = computed(() => displayTitle(this.display.isDisplayConnected()));
  protected readonly canScanSetting = computed(() => {
    this.auth.currentUser();
    return this.auth.can('settings.manage');
  });
  protected readonly moreIds = computed(() => {
    this.auth.currentUser();
    return moreMenuIds((p) => this.auth.can(p));
  });
  protected readonly moreItems = computed(() => this.moreIds().flatMap((id) => MORE_MENU_ITEMS.filter((i) => i.id === id)));

  constructor() {
    void this.pending.refresh().catch(() => undefined);
    const tick = setInterval(() => {
      this.now.set(Date.now());
      void this.pending.refresh().catch(() => undefined);
    }, CLOCK_TICK_MS);
    inject(DestroyRef).onDestroy(() => clearInterval(tick));
    // A sale just made (or saved on the device) changes what waits in the outbox.
    const checkout = inject(TillCheckout);
    effect(() => {
      checkout.lastSale();
      untracked(() => void this.pending.refresh().catch(() => undefined));
    });
  }

  protected choose(id: string): void {
    this.moreOpen.set(false);
    const item = MORE_MENU_ITEMS.find((i) => i.id === id);
    if (item) runTillMenuItem(item, this.injector);
  }

  protected async flipScanQuestion(): Promise<void> {
    if (this.savingScan()) return;
    this.savingScan.set(true);
    try {
      await this.settings.flipScanAsksQuantity();
    } catch {
      this.notices.error('تعذّر حفظ الإعداد — تحقّق من الاتصال');
    } finally {
      this.savingScan.set(false);
    }
  }
}
