import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { Router, RouterLink } from '@angular/router';
import { ConfirmService } from '../core/notices/confirm.service';
import { NoticeService } from '../core/notices/notice.service';
import { PrivacyMaskService } from '../core/notices/privacy-mask.service';
import { CurrencyConfigService } from '../core/regional/currency-config.service';
import { CurrencySymbolPipe, MoneyPipe } from '../core/regional/regional-pipes';
import { landingRoute } from '../core/session/landing';
import { AuthService } from '../core/session/auth.service';
import { ShopHostService } from '../core/session/shop-host.service';
import { SessionUser } from '../core/session/user';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { AccessibilityBar } from '../shared/display/display-bar';
import { FrameDataService } from '../domain/dashboard/frame-data.service';
import { FrameHeldCount, HELD_BUTTON_TITLE } from './frame-held-count';
import { FrameNavService } from './frame-nav.service';
import { Icon } from '../shared/icon/icon';
import { ManualSync } from './sync/manual-sync';
import { OfflineReadinessBadge } from '../offline/readiness/offline-readiness-badge';
import { locationOf } from '../domain/navigation/nav-catalogue';
import { PhoneLinkDialog } from './phone-link-dialog';
import { QuickCodeSignIn } from './quick-code-sign-in';
import { ScreenWakeLock } from '../core/platform/screen-wake-lock';
import { OfflineWriteError } from '../offline/queue/write-errors';

interface QuickAction {
  label: string;
  route: string;
  permission: string;
  divider?: boolean;
  ledger?: boolean;
  till?: boolean;
}

const QUICK_ACTIONS: QuickAction[] = [
  { label: 'فاتورة بيع جديدة', route: '/', permission: 'sales.create', till: true },
  { label: 'فاتورة شراء جديدة', route: '/purchases/new', permission: 'purchases.create' },
  { label: 'تسجيل مصروف جديد', route: '/expenses/new', permission: 'expenses.create' },
  { label: 'سند إرجاع مبيعات', route: '/sales/returns/new', permission: 'sales.return' },
  { label: 'سند إرجاع مشتريات', route: '/purchases/returns/new', permission: 'purchases.return' },
  { label: 'تحويل بين الصناديق', route: '/funds/transfer', permission: 'funds.transfer', divider: true },
  { label: 'إضافة زبون جديد', route: '/clients-page/new', permission: 'clients.create' },
  { label: 'إضافة مورد جديد', route: '/suppliers/new', permission: 'suppliers.create' },
  { label: 'إضافة صنف جديد', route: '/products/new', permission: 'products.create' },
  { label: 'قيد يومية يدوي', route: '/accounting/manual-entry', permission: 'accounting.manual_entry', ledger: true },
];

/** The header bar of the frame. */
@Component({
  selector: 'app-frame-header',
  imports: [RouterLink, AccessibilityBar, PhoneLinkDialog, Icon, MoneyPipe, CurrencySymbolPipe, ManualSync, OfflineReadinessBadge],
  template: `
    <header class="hdr" data-testid="frame-header">
      <div class="hdr__where" data-testid="header-location"><small class="muted">{{ where()[0] }}</small><strong>{{ where()[1] }}</strong></div>
      @if (tillAllowed()) { <a class="hbtn hbtn--primary" routerLink="/" data-testid="header-till">نقطة البيع</a> }
      <div class="menu">
        <button type="button" class="hbtn" data-testid="quick-actions" (click)="menu.set(menu() === 'quick' ? null : 'quick')">إجراء سريع</button>
        @if (menu() === 'quick') {
          <div class="menu__list" role="menu">
            @for (a of quickActions(); track a.route) {
              @if (a.divider) { <hr /> }
              <a role="menuitem" [routerLink]="a.route" (click)="menu.set(null)">{{ a.label }}</a>
            }
          </div>
        }
      </div>
      @if (held.shown()) {
        <button type="button" class="hbtn" data-testid="header-held" [title]="heldTitle" [attr.aria-label]="heldTitle" (click)="held.open()">
          <app-icon name="pause" [size]="18" /><span class="hide-narrow">المعلّقة</span><span class="held-count" data-testid="header-held-count">{{ held.count() }}</span>
        </button>
      }
      <app-manual-sync /><app-offline-readiness-badge variant="compact" />
      <span class="spacer"></span>
      <span class="hdr__clock" data-testid="header-clock">{{ clockText() }}</span>
      <button type="button" class="hbtn" data-testid="privacy-toggle" [attr.aria-pressed]="mask.masked()" (click)="mask.toggle()"
        [title]="mask.masked() ? 'إظهار المبالغ' : 'إخفاء المبالغ'"><app-icon [name]="mask.masked() ? 'eye-off' : 'eye'" /></button>
      <button type="button" class="hbtn" data-testid="wake-lock" [attr.aria-pressed]="wakeLock.wanted()" (click)="toggleWakeLock()"
        [title]="wakeLock.wanted() ? 'إلغاء تثبيت الشاشة' : 'تثبيت الشاشة'"><app-icon name="screen" [size]="18" /></button>
      @if (auth.can('dashboard.view')) {
        <button type="button" class="hbtn hdr__sales" data-testid="daily-sales" (click)="data.setStatsMasked(!data.statsMasked())">
          <small class="muted">مبيعات اليوم</small>
          <strong>@if (data.statsMasked()) { •••• {{ '' | currencySymbol }} } @else { {{ data.stats().daily_sales | money }} }</strong>
        </button>
      }
      <!-- The standard till's own header carries the display preferences there. -->
      @if (!onStandardTill()) { <app-accessibility-bar /> }
      <div class="menu">
        <button type="button" class="hbtn" title="الملاحظات العامة" data-testid="notes-button" (click)="toggleNotes()"><app-icon name="note" [size]="18" /> <span class="count">{{ data.notes().length }}</span></button>
        @if (menu() === 'notes') {
          <div class="menu__list menu__list--wide" data-testid="notes-list">
            <strong>الملاحظات العامة</strong>
            @for (n of data.notes(); track n.id) {
              <p class="note"><span>{{ n.text || n.content }}</span>
                <button type="button" class="note__del" aria-label="حذف الملاحظة" data-testid="note-delete" (click)="deleteNote(n.id)">×</button></p>
            } @empty { <p class="muted">لا توجد ملاحظات.</p> }
          </div>
        }
      </div>
      @if (otherUsers().length) {
        <div class="menu">
          <button type="button" class="hbtn" data-testid="cashier-switch" title="تبديل المستخدم" (click)="menu.set(menu() === 'users' ? null : 'users')"><app-icon name="users" [size]="18" /><span class="hide-narrow">تبديل المستخدم</span></button>
          @if (menu() === 'users') {
            <div class="menu__list" role="menu">
              @for (u of otherUsers(); track u.id) { <button type="button" role="menuitem" (click)="switchTo(u)">{{ u.full_name || u.username }}</button> }
            </div>
          }
        </div>
      }
      <button type="button" class="hbtn" data-testid="phone-link" title="رابط تطبيق الهاتف" (click)="phoneOpen.set(true)"><app-icon name="phone" [size]="18" /><span class="hide-narrow">رابط تطبيق الهاتف</span></button>
    </header>
    @if (phoneOpen()) { <app-phone-link-dialog [origin]="host.apiOrigin()" (closed)="phoneOpen.set(false)" /> }
  `,
  styles: `
    .hdr { display: flex; align-items: center; gap: 8px; padding: 8px 16px; background: var(--k-surface); border-bottom: 1px solid var(--k-line); flex-wrap: wrap; }
    .hdr__where { display: flex; flex-direction: column; line-height: 1.25; min-width: 150px; }
    .spacer { flex: 1; }
    .hbtn { display: inline-flex; align-items: center; gap: 6px; min-height: 36px; padding: 0 10px; border-radius: 10px; border: 1px solid var(--k-line); background: var(--k-surface); color: var(--k-ink); cursor: pointer; font-size: 13px; font-weight: 700; text-decoration: none; }
    .hbtn--primary { background: var(--k-primary); border-color: var(--k-primary); color: var(--k-on-primary); }
    .hdr__sales { flex-direction: column; gap: 0; line-height: 1.2; padding: 2px 10px; }
    .hdr__clock { font-size: 13px; color: var(--k-muted); white-space: nowrap; }
    .menu { position: relative; }
    .menu__list { position: absolute; top: 42px; inset-inline-start: 0; z-index: var(--kit-layer-menu); min-width: 210px; display: flex; flex-direction: column; padding: 6px; border-radius: 12px;
      background: var(--k-surface); border: 1px solid var(--k-line); box-shadow: 0 16px 40px rgb(0 0 0 / 18%); }
    .menu__list--wide { width: 300px; padding: 12px; }
    .menu__list a, .menu__list button { padding: 7px 10px; border: 0; border-radius: 8px; background: none; color: var(--k-ink); text-decoration: none; text-align: start; font-size: 14px; cursor: pointer; }
    .menu__list a:hover, .menu__list button:hover { background: var(--k-bg); }
    .menu__list hr { width: 100%; border: 0; border-top: 1px solid var(--k-line); margin: 4px 0; }
    .note { display: flex; justify-content: space-between; gap: 8px; margin: 6px 0 0; padding: 6px 8px; border-radius: 8px; background: var(--k-bg); font-size: 13px; }
    .note__del { border: 0; background: none; color: var(--k-muted); cursor: pointer; font-size: 16px; padding: 0 4px; }
    .count { font-size: 12px; color: var(--k-muted); }
    .held-count { min-width: 20px; padding: 0 6px; border-radius: 999px; background: var(--k-warning-soft); color: var(--k-warning); font-size: 12px; text-align: center; }
    @media (max-width: 1200px) { .hide-narrow { display: none; } }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FrameHeader {
  protected readonly auth = inject(AuthService);
  protected readonly config = inject(CurrencyConfigService);
  protected readonly data = inject(FrameDataService);
  protected readonly mask = inject(PrivacyMaskService);
  protected readonly wakeLock = inject(ScreenWakeLock);
  protected readonly host = inject(ShopHostService);
  protected readonly held = inject(FrameHeldCount);
  protected readonly heldTitle = HELD_BUTTON_TITLE;
  private readonly nav = inject(FrameNavService);
  private readonly settings = inject(StoreSettingsService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly router = inject(Router);
  private readonly quickCode = inject(QuickCodeSignIn);

  protected readonly menu = signal<'quick' | 'notes' | 'users' | null>(null);
  protected readonly phoneOpen = signal(false);
  protected readonly otherUsers = signal<SessionUser[]>([]);
  private readonly now = signal(Date.now());

  protected readonly where = computed(() => locationOf(this.nav.url()));
  protected readonly onStandardTill = computed(() => ['', '/'].includes(this.nav.url().split('?')[0]));
  protected readonly tillAllowed = computed(() => this.auth.can('sales.create') && this.settings.switches().pos);
  protected readonly clockText = computed(() => `${this.config.formatDate(this.now(), { includeWeekday: true })} ${this.config.formatTime(this.now())}`);
  protected readonly quickActions = computed(() => {
    this.auth.currentUser();
    const s = this.settings.switches();
    return QUICK_ACTIONS.filter((a) => this.auth.can(a.permission) && (!a.till || s.pos) && (!a.ledger || s.ledger));
  });

  constructor() {
    const timer = setInterval(() => {
      if (globalThis.document?.visibilityState !== 'hidden') this.now.set(Date.now());
    }, 10_000);
    inject(DestroyRef).onDestroy(() => clearInterval(timer));
    void this.reload();
  }

  protected async toggleWakeLock(): Promise<void> {
    const outcome = await this.wakeLock.toggle();
    if (outcome === 'held') this.notices.success('تم تثبيت الشاشة - لن تنطفئ أثناء العمل');
    else if (outcome === 'released') this.notices.info('تم إلغاء تثبيت الشاشة');
    else this.notices.warning('المتصفح لا يدعم تثبيت الشاشة');
  }

  protected toggleNotes(): void {
    this.menu.set(this.menu() === 'notes' ? null : 'notes');
    if (this.menu() === 'notes') void this.data.loadNotes();
  }

  protected async deleteNote(id: number | string): Promise<void> {
    this.menu.set(null);
    const a = await this.confirm.ask({ title: 'حذف الملاحظة', message: 'هل أنت متأكد من حذف هذه الملاحظة العامة؟', confirmLabel: 'تأكيد الحذف', cancelLabel: 'تراجع' });
    if (a.choice !== 'confirm') return;
    try {
      const queued = await this.data.deleteNote(id);
      if (queued) this.notices.info(queued);
      else this.notices.success('تم حذف الملاحظة بنجاح');
    } catch (error) {
      this.notices.error('فشل حذف الملاحظة', error instanceof OfflineWriteError ? error.message : null);
    }
  }

  /** Today's figures, the notes and the other active users. */
  private async reload(): Promise<void> {
    if (this.auth.can('dashboard.view')) void this.data.loadDailyStats();
    void this.data.loadNotes();
    const me = this.auth.currentUser()?.id;
    try {
      this.otherUsers.set((await this.auth.getActiveUsers()).filter((u) => u.id !== me));
    } catch {
      this.otherUsers.set([]);
    }
  }

  protected async switchTo(user: SessionUser): Promise<void> {
    this.menu.set(null);
    const outcome = await this.quickCode.ask(user, { title: `تبديل إلى ${user.full_name || user.username}`,
      message: 'أدخل الرمز السريع للمستخدم.', confirmLabel: 'تبديل' });
    if (!outcome) return;
    this.notices.success('تم تبديل المستخدم بنجاح');
    this.auth.invalidateActiveUsers();
    await this.reload();
    await this.router.navigateByUrl(landingRoute(outcome.user, true));
  }
}
