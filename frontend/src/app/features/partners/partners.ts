import { ChangeDetectionStrategy, Component, OnDestroy, inject, signal } from '@angular/core';
import { RouterLink } from '@angular/router';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { PagedList } from '../../shared/list/paged-list';
import { FallbackScreen } from '../../shared/offline-read/fallback-screen';
import { OfflineGate } from '../../shared/offline-read/offline-gate';
import { refusalText } from '../accounting/accounting-errors';
import { PartnerService } from './partner.service';
import { Partner, PartnerMovement } from './partner-rules';
import { MoneyPipe } from '../../core/regional/regional-pipes';

/** The partners with their shares and balances, and the selected partner's movements. */
@Component({
  selector: 'app-partners',
  imports: [MoneyPipe, OfflineGate, RouterLink],
  template: `
    <section class="p-screen" dir="rtl" data-testid="partners">
      <header class="p-head">
        <div class="p-head__text"><h1>إدارة الشركاء</h1><p>حصص الأرباح وأرصدة الشركاء وحركاتهم</p></div>
        <span class="spacer"></span>
        @if (!screen.gate()) {
          @if (can('partners.transact')) { <a class="btn" routerLink="/partners/transactions/new" data-testid="partner-move-new">تسجيل حركة</a> }
          @if (can('partners.manage')) { <a class="btn btn--primary" routerLink="/partners/new" data-testid="partner-new">+ شريك جديد</a> }
        }
      </header>
      @if (screen.gate()) {
        <app-offline-gate [retrying]="screen.retrying()" (retry)="screen.retry()" />
      } @else {
        @if (loadError()) { <div class="k-alert k-alert--error" data-testid="partners-error">{{ loadError() }} <button type="button" class="btn btn--small" data-testid="partners-retry" (click)="load()">إعادة المحاولة</button></div> }
        <div class="p-card">
          <table class="kit-plain-table" data-testid="partners-table">
            <thead><tr><th>الشريك</th><th class="a-num">نسبة الأرباح</th><th class="a-num">الرصيد الحالي</th><th>الحالة</th><th></th></tr></thead>
            <tbody>
              @for (p of partners(); track p.id) {
                <tr data-testid="partner-row" [attr.aria-selected]="selected()?.id === p.id" (click)="select(p)">
                  <td><strong>{{ p.name }}</strong></td><td class="a-num">{{ p.profit_percentage }}%</td>
                  <td class="a-num" data-testid="partner-balance">{{ p.current_balance | money: 'plain' }}</td><td>{{ p.is_active ? 'نشط' : 'موقوف' }}</td>
                  <td class="p-actions">
                    @if (can('partners.transact')) { <a class="btn btn--small" [routerLink]="['/partners', p.id, 'transactions', 'new']" (click)="$event.stopPropagation()">حركة</a> }
                    @if (can('partners.manage')) { <a class="btn btn--small" data-testid="partner-edit" [routerLink]="['/partners', p.id, 'edit']" (click)="$event.stopPropagation()">تعديل</a> }
                  </td>
                </tr>
              } @empty { <tr><td colspan="5" class="a-muted">لا يوجد شركاء بعد.</td></tr> }
            </tbody>
          </table>
        </div>
        @if (selected(); as p) {
          <div class="p-card" data-testid="partner-moves">
            <h3>كشف حركات وحساب الشريك: {{ p.name }}</h3>
            @if (moves.error()) { <div class="k-alert k-alert--error">{{ moves.error() }} <button type="button" class="btn btn--small" (click)="moves.reload()">إعادة المحاولة</button></div> }
            <table class="kit-plain-table">
              <thead><tr><th>التاريخ</th><th>النوع</th><th class="a-num">المبلغ</th><th>الصندوق</th><th class="a-num">الرصيد بعد</th><th>ملاحظات</th><th></th></tr></thead>
              <tbody>
                @for (m of moves.rows(); track m.id) {
                  <tr data-testid="partner-move" [class.a-muted]="m.is_cancelled">
                    <td>{{ date(m.created_at) }}</td><td>{{ m.transaction_type_display ?? m.transaction_type }}</td>
                    <td class="a-num" [class.a-ok]="!negative(m.amount)" [class.a-bad]="negative(m.amount)">{{ m.amount | money: 'plain' }}</td>
                    <td>{{ m.fund_name ?? 'قيد دفتري' }}</td><td class="a-num">{{ m.balance_after | money: 'plain' }}</td><td>{{ m.notes }}</td>
                    <td>@if (m.is_cancelled) { <span>ملغاة</span> } @else if (can('partners.cancel')) { <button type="button" class="btn btn--small btn--danger" data-testid="partner-move-cancel" [disabled]="busy()" (click)="cancel(m)">إلغاء</button> }</td>
                  </tr>
                } @empty { @if (!moves.loading()) { <tr><td colspan="7" class="a-muted">لا حركات.</td></tr> } }
              </tbody>
            </table>
            @if (moves.hasMore()) { <button type="button" class="btn btn--small" (click)="moves.more()">المزيد</button> }
          </div>
        }
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', '../../shared/styles/marks.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PartnersComponent implements OnDestroy {
  private readonly service = inject(PartnerService);
  private readonly reach = inject(ReachabilityService);
  private readonly formats = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  protected readonly screen = new FallbackScreen<true>(() => this.load());
  protected readonly partners = signal<Partner[]>([]);
  protected readonly selected = signal<Partner | null>(null);
  protected readonly loadError = signal<string | null>(null);
  protected readonly busy = signal(false);
  protected readonly moves = new PagedList<PartnerMovement>((page) => this.service.getTransactions(this.selected()!.id, page), {
    key: (m) => String(m.id), errorText: (e) => (this.screen.failed(e) ? '' : 'تعذر تحميل حركات الشريك.'),
  });

  constructor() {
    void this.load();
  }

  ngOnDestroy(): void {
    this.moves.stop();
  }

  protected can(code: string): boolean {
    return this.auth.can(code);
  }

  /** Reads the partners; a failure keeps what was shown and offers a retry. */
  async load(): Promise<void> {
    this.loadError.set(null);
    if (!this.reach.isOnline()) return this.screen.offline();
    try {
      const list = await this.service.getPartners();
      this.partners.set(list);
      this.screen.show({ data: true, fromCache: false, savedAt: null });
      const chosen = this.selected();
      if (chosen) this.selected.set(list.find((p) => p.id === chosen.id) ?? null);
    } catch (e) {
      if (!this.screen.failed(e)) this.loadError.set(refusalText(e, ['detail'], 'تعذر تحميل قائمة الشركاء.'));
    }
  }

  protected select(p: Partner): void {
    this.selected.set(p);
    void this.moves.reload();
  }

  protected date(v: string): string {
    return this.formats.formatDate(v);
  }

  protected negative(v: string): boolean {
    return String(v).trim().startsWith('-');
  }

  protected async cancel(m: PartnerMovement): Promise<void> {
    if (this.busy() || !this.can('partners.cancel')) return;
    this.busy.set(true);
    try {
      const answer = await this.confirm.ask({ title: 'إلغاء حركة الشريك', message: `هل أنت متأكد من إلغاء هذه الحركة بقيمة ${this.formats.formatPlain(m.amount)}؟ سيتم عكس تأثيرها على الحساب.`, type: 'warning', confirmLabel: 'إلغاء الحركة' });
      if (answer.choice !== 'confirm') return;
      await this.service.cancelTransaction(m.id);
      this.notices.success('تم إلغاء الحركة بنجاح');
      await this.load();
      await this.moves.reload();
    } catch (e) {
      this.notices.error(refusalText(e, ['error', 'detail'], 'حدث خطأ أثناء إلغاء الحركة'));
    } finally {
      this.busy.set(false);
    }
  }
}
