import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { EntityLinkComponent } from '../../printing/preview/entity-link.component';
import { KitDialogService, OfflineGate } from '../../shared';
import { FundService } from '../../domain/funds/fund.service';
import { directionLabel } from './alert-rules';
import { BankingData, refusalText } from '../../domain/banking/banking-data';
import { BankAlertLinkDialog } from './link-dialog';
import { OnlineScreen } from './online-screen';
import { BankLogo } from '../funds/bank-logo';

type Row = Record<string, unknown>;

/** Notifications of banks and wallets forwarded from the owner's phone, read and linked to the books (online only). */
@Component({
  selector: 'app-bank-alerts',
  imports: [OfflineGate, EntityLinkComponent, RouterLink, BankLogo],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <div class="p-row p-filters">
        <div class="p-seg" role="group">
          @for (o of statuses; track o.id) { <button type="button" [attr.aria-pressed]="status() === o.id" [attr.data-testid]="'alerts-status-' + o.id" (click)="filter(o.id)">{{ o.label }}</button> }
        </div>
        <span data-testid="alerts-unread">غير مقروءة: {{ unread() }}</span>
        <button type="button" class="btn btn--small" data-testid="alerts-read-all" [disabled]="!unread()" (click)="readAll()">تعليم الكل كمقروء</button>
      </div>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <div class="p-cards" data-testid="alerts-list">
        @for (n of rows(); track n['id']) {
          <article class="p-card" [class.p-card--unread]="!n['is_read']" [attr.data-testid]="'alert-' + n['id']">
            <header class="p-row"><app-bank-logo [name]="str(n['app_label'] || n['package_name'])" [size]="24" /><strong>{{ n['app_label'] || n['package_name'] }}</strong> · {{ n['title'] }} <small>{{ when(n['effective_at']) }}</small></header>
            <p>{{ n['text'] }}</p>
            <p class="p-row"><span>{{ direction(n['direction']) }}</span>
              @if (n['amount']) { <strong>{{ amount(n) }}</strong> }
              @if (n['counterparty']) { <span>الطرف: {{ n['counterparty'] }}</span> }</p>
            <div class="p-actions">
              @switch (n['status']) {
                @case ('linked') {
                  @if (n['linked_type'] === 'client_payment') { <app-entity-link kind="client_payment" [id]="$any(n['linked_id'])" label="مربوط · معاينة السند" /> }
                  @else if (n['linked_type'] === 'deposit') { <a routerLink="/funds" [queryParams]="{ tab: 'deposits' }" data-testid="alert-linked-deposit">مربوط · إيداع صندوق</a> }
                  @else { <span class="p-badge">مربوط</span> }
                }
                @case ('ignored') { <span class="p-badge">متجاهَل</span> }
                @default {
                  @if (canProcess()) { <button type="button" class="btn btn--small btn--primary" [attr.data-testid]="'alert-link-' + n['id']" (click)="link(n)">ربط بقيد</button> }
                  <button type="button" class="btn btn--small" [attr.data-testid]="'alert-ignore-' + n['id']" (click)="ignore(n)">تجاهل</button>
                }
              }
              @if (!n['is_read']) { <button type="button" class="btn btn--small" [attr.data-testid]="'alert-read-' + n['id']" (click)="markRead(n)">تعليم كمقروء</button> }
            </div>
          </article>
        } @empty {
          <div class="p-card p-note" data-testid="alerts-empty"><strong>لا إشعارات</strong>
            <p>راجع <a routerLink="/bank-alerts" [queryParams]="{ tab: 'setup' }">شاشة الضبط والأجهزة</a> — الجسر قد يكون مقطوعاً منذ أيام بلا أن يظهر ذلك هنا.</p></div>
        }
      </div>
      @if (pages() > 1) {
        <div class="p-row"><button type="button" class="btn btn--small" [disabled]="page() <= 1" (click)="go(page() - 1)">السابق</button>
          <span>صفحة {{ page() }} من {{ pages() }}</span><button type="button" class="btn btn--small" [disabled]="page() >= pages()" (click)="go(page() + 1)">التالي</button></div>
      }
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankAlertsComponent {
  protected readonly str = (v: unknown) => String(v ?? '');
  private readonly data = inject(BankingData);
  private readonly funds = inject(FundService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly statuses = [{ id: '', label: 'الكل' }, { id: 'new', label: 'جديدة' }, { id: 'linked', label: 'مربوطة' }, { id: 'ignored', label: 'متجاهَلة' }];
  protected readonly status = signal('');
  protected readonly page = signal(1);
  protected readonly pages = signal(1);
  protected readonly rows = signal<Row[]>([]);
  protected readonly unread = signal(0);
  protected readonly error = signal<string | null>(null);
  protected readonly direction = directionLabel;

  constructor() {
    void this.load();
  }

  protected canProcess(): boolean {
    this.auth.currentUser();
    return this.auth.can('bank_alerts.process');
  }

  async load(): Promise<void> {
    await this.screen.run(async () => {
      const [page, summary] = await Promise.all([this.data.notifications({ page: this.page(), ...(this.status() ? { status: this.status() } : {}) }), this.data.notificationsSummary()]);
      this.rows.set(page.results ?? []);
      this.pages.set(Math.max(1, Number(page.total_pages ?? 1)));
      this.unread.set(Number(summary['unread'] ?? 0));
      this.error.set(null);
    }, () => this.error.set('تعذّر جلب الإشعارات.'));
  }

  protected filter(status: string): void {
    this.status.set(status);
    this.page.set(1);
    void this.load();
  }

  protected go(page: number): void {
    this.page.set(page);
    void this.load();
  }

  protected when(v: unknown): string {
    return formatDateTime(v, this.settings.regionalSettings());
  }

  protected amount(n: Row): string {
    return formatAmount(n['amount'], this.settings.regionalSettings(), { currencyCode: String(n['currency'] ?? '') || null, includeSymbol: true });
  }

  protected async markRead(n: Row): Promise<void> {
    this.rows.update((rows) => rows.map((r) => (r === n ? { ...r, is_read: true } : r)));
    this.unread.update((u) => Math.max(0, u - 1));
    await this.data.notificationAction(n['id'], 'mark-read').catch(() => void this.load());
  }

  protected async readAll(): Promise<void> {
    try {
      await this.data.markAllRead();
      void this.load();
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر تعليم الإشعارات.'));
    }
  }

  protected async ignore(n: Row): Promise<void> {
    const a = await this.confirmer.ask({ title: 'تجاهل الإشعار', message: 'إعلانٌ بأنه لا يخصّ المحل. النصّ يبقى محفوظاً ويمكن الرجوع إليه.', confirmLabel: 'تجاهل' });
    if (a.choice !== 'confirm') return;
    try {
      await this.data.notificationAction(n['id'], 'ignore');
      void this.load();
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر التجاهل.'));
    }
  }

  protected async link(n: Row): Promise<void> {
    const funds = await this.funds.getFunds().catch(() => []);
    if (await this.dialogs.open(BankAlertLinkDialog, { note: n, funds })) void this.load();
  }
}
