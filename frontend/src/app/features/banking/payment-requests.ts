import { ChangeDetectionStrategy, Component, DestroyRef, inject, signal } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute } from '@angular/router';
import { filter } from 'rxjs';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { formatDate, formatDateTime } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { EntityLinkComponent } from '../../printing/preview/entity-link.component';
import { KitDialogService, OfflineGate } from '../../shared';
import { FundService } from '../../domain/funds/fund.service';
import { balanceText } from './alert-rules';
import { BankingData, refusalText } from '../../domain/banking/banking-data';
import { OnlineScreen } from './online-screen';
import { ApproveRequestDialog } from './approve-request-dialog';
import { MoneyPipe } from '../../core/regional/regional-pipes';

type Row = Record<string, unknown>;
type Status = 'pending' | 'approved' | 'rejected';

/** The payments clients report through their statement link: approved into a receipt voucher or rejected with a reason (online only). */
@Component({
  selector: 'app-payment-requests',
  imports: [MoneyPipe, OfflineGate, EntityLinkComponent],
  template: `
    @if (screen.gate()) { <app-offline-gate (retry)="screen.retry()" /> } @else {
      <div class="p-row">
        <div class="p-seg" role="group">
          @for (s of statuses; track s.id) {
            <button type="button" [attr.aria-pressed]="status() === s.id" [attr.data-testid]="'requests-' + s.id" (click)="show(s.id)">{{ s.label }}
              @if (s.id === 'pending') { <span class="p-badge" data-testid="requests-pending-count">{{ pendingCount() }}</span> }</button>
          }
        </div>
        @if (clientName()) { <span class="p-note">للزبون: {{ clientName() }}</span> }
      </div>
      @if (error()) { <p class="p-error" role="alert">{{ error() }}</p> }
      <div class="p-cards" data-testid="requests-list">
        @for (r of rows(); track r['id']) {
          <article class="p-card" [attr.data-testid]="'request-' + r['id']">
            <header class="p-row"><app-entity-link kind="client" [id]="$any(r['client'])" [label]="$any(r['client_name'])" /> <small>{{ r['client_phone'] }}</small>
              <span data-testid="request-balance">{{ balance(r['client_balance']) }}</span></header>
            <p><strong>{{ r['amount'] | money }}</strong> عبر {{ r['channel_label'] || '—' }} · المرسل: {{ r['sender_name'] || '—' }} · {{ day(r['transfer_date']) }}
              @if (r['reference']) { · المرجع: <span dir="ltr">{{ r['reference'] }}</span> }</p>
            @if (r['note']) { <p class="p-note">{{ r['note'] }}</p> }
            @if (opened() === r['id'] && receipt()) { <img [src]="receipt()" alt="إشعار التحويل" class="p-receipt" data-testid="request-receipt" /> }
            @if (r['status'] === 'approved') { <p>سند القبض: <app-entity-link kind="client_payment" [id]="$any(r['payment_id'])" [label]="$any(r['payment_serial'])" /> — {{ r['reviewed_by_name'] }} {{ when(r['reviewed_at']) }}</p> }
            @if (r['status'] === 'rejected') { <p class="p-error">سبب الرفض: {{ r['review_note'] }}</p> }
            <div class="p-actions">
              @if (r['has_receipt']) { <button type="button" class="btn btn--small" [attr.data-testid]="'request-open-' + r['id']" (click)="open(r)">إشعار التحويل</button> }
              @if (r['status'] === 'pending') {
                @if (canApprove()) { <button type="button" class="btn btn--small btn--primary" [attr.data-testid]="'request-approve-' + r['id']" [disabled]="busy()" (click)="approve(r)">قبول وتسجيل سند</button> }
                <button type="button" class="btn btn--small" [attr.data-testid]="'request-reject-' + r['id']" [disabled]="busy()" (click)="reject(r)">رفض</button>
              }
            </div>
          </article>
        } @empty { <p class="p-card p-note" data-testid="requests-empty">لا طلبات هنا.</p> }
      </div>
      @if (next()) { <button type="button" class="btn" data-testid="requests-more" (click)="more()">المزيد</button> }
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PaymentRequestsComponent {
  private readonly data = inject(BankingData);
  private readonly funds = inject(FundService);
  private readonly auth = inject(AuthService);
  private readonly settings = inject(StoreSettingsService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirmer = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly query = toSignal(inject(ActivatedRoute).queryParamMap, { requireSync: true });
  protected readonly screen = new OnlineScreen(() => this.load());
  protected readonly statuses: { id: Status; label: string }[] = [{ id: 'pending', label: 'بانتظار المراجعة' }, { id: 'approved', label: 'مقبولة' }, { id: 'rejected', label: 'مرفوضة' }];
  protected readonly status = signal<Status>('pending');
  protected readonly rows = signal<Row[]>([]);
  protected readonly next = signal(false);
  protected readonly page = signal(1);
  protected readonly pendingCount = signal(0);
  protected readonly opened = signal<unknown>(null);
  protected readonly receipt = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly clientName = () => this.query().get('name') ?? '';

  constructor() {
    const feed = inject(LiveFeedService).syncEvents$.pipe(filter((e) => e.model === 'PaymentRequest')).subscribe((e) => {
      void this.refreshCount();
      if (e.action === 'created') {
        void this.data.get(`portal-staff/payment-requests/${encodeURIComponent(e.id)}/`).then((r) => {
          this.notices.info('طلب سداد جديد', `${String(r['client_name'] ?? '')} — ${formatAmount(r['amount'], this.settings.regionalSettings())}`);
          if (this.status() === 'pending') void this.load();
        }).catch(() => undefined);
      }
    });
    inject(DestroyRef).onDestroy(() => { feed.unsubscribe(); this.dropReceipt(); });
    void this.load();
  }

  protected canApprove(): boolean {
    this.auth.currentUser();
    return this.auth.can('clients.receive_payment');
  }

  private filters(): Record<string, string | number> {
    const client = this.query().get('client');
    return { status: this.status(), ...(client ? { client } : {}) };
  }

  async load(): Promise<void> {
    this.page.set(1);
    await this.screen.run(async () => {
      const p = await this.data.requests({ ...this.filters(), page: 1 });
      this.rows.set(p.results ?? []);
      this.next.set(!!p.next);
      this.error.set(null);
      void this.refreshCount();
    }, (e) => this.error.set(refusalText(e, 'تعذّر إتمام العملية.')));
  }

  protected async more(): Promise<void> {
    try {
      const p = await this.data.requests({ ...this.filters(), page: this.page() + 1 });
      this.page.update((n) => n + 1);
      this.rows.update((rows) => [...rows, ...(p.results ?? [])]);
      this.next.set(!!p.next);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر إتمام العملية.'));
    }
  }

  private async refreshCount(): Promise<void> {
    const s = await this.data.requestsSummary().catch(() => null);
    if (s) this.pendingCount.set(Number(s['pending_count'] ?? 0));
  }

  protected show(s: Status): void {
    this.status.set(s);
    void this.load();
  }

  protected balance(v: unknown): string {
    return balanceText(v, (x) => formatAmount(x, this.settings.regionalSettings()));
  }

  protected day(v: unknown): string {
    return v ? formatDate(v, this.settings.regionalSettings()) : '—';
  }

  protected when(v: unknown): string {
    return v ? formatDateTime(v, this.settings.regionalSettings()) : '';
  }

  private dropReceipt(): void {
    const r = this.receipt();
    if (r) URL.revokeObjectURL(r);
    this.receipt.set(null);
  }

  protected async open(r: Row): Promise<void> {
    this.dropReceipt();
    this.opened.set(r['id']);
    this.receipt.set(await this.data.image(`portal-staff/payment-requests/${encodeURIComponent(String(r['id']))}/receipt/`).catch(() => null));
  }

  protected async approve(r: Row): Promise<void> {
    const funds = await this.funds.getFunds().catch(() => []);
    if (await this.dialogs.open(ApproveRequestDialog, { request: r, funds })) void this.load();
  }

  protected async reject(r: Row): Promise<void> {
    if (this.busy()) return;
    const a = await this.confirmer.ask({ title: 'رفض طلب السداد', inputPlaceholder: 'سبب الرفض', inputRequired: true, confirmLabel: 'رفض الطلب' });
    if (a.choice !== 'confirm') return;
    if (!a.input.trim()) { this.notices.error('اكتب سبب الرفض — سيقرؤه الزبون.'); return; }
    this.busy.set(true);
    try {
      await this.data.reviewRequest(r['id'], 'reject', { review_note: a.input.trim() });
      this.notices.success('رُفض الطلب', 'سيرى الزبون السبب في رابطه');
      void this.load();
    } catch (e) {
      this.notices.error(refusalText(e, 'تعذّر إتمام العملية.'));
    } finally {
      this.busy.set(false);
    }
  }
}
