import { ChangeDetectionStrategy, Component, DestroyRef, computed, inject, signal } from '@angular/core';
import { Router, RouterLink } from '@angular/router';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDialogService } from '../../shared';
import { fundMark } from './bank-directory';
import { BankLogo } from './bank-logo';
import { DepositDialog } from './deposit-dialog';
import { FundFormComponent } from './fund-form';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { fundTotals } from './fund-totals';
import { FundTransferComponent } from './fund-transfer';
import { FundsData } from './funds-data';
import { reconLabel, reconState } from './reconciliation-texts';

/** The funds and accounts with their balances and today's movement, the totals in the base currency, and their actions. */
@Component({
  selector: 'app-funds-list',
  imports: [RouterLink, BankLogo],
  template: `
    @if (feeds(); as f) {
      @if (f.pending_count > 0) {
        <div class="f-banner" data-testid="feeds-banner">
          <strong>{{ f.pending_count }} تغذية تلقائية بانتظار التسوية {{ money(f.pending_amount) }}</strong>
          <span>مبالغ أضافها النظام لتغطية دفعاتٍ أكبر من الرصيد — حدّد مصدرها ليصبح الرصيد حقيقياً.</span>
          <a routerLink="/funds" [queryParams]="{ tab: 'auto-feeds' }" class="btn btn--small">تسوية</a>
        </div>
      }
    }
    <div class="p-summary" data-testid="fund-totals">
      <div class="p-card"><span>إجمالي السيولة:</span><strong data-testid="total-all">{{ money(totals().all) }}</strong></div>
      <div class="p-card"><span>النقدية:</span><strong data-testid="total-cash">{{ money(totals().cash) }}</strong></div>
      <div class="p-card"><span>البنوك والمحافظ:</span><strong data-testid="total-bank">{{ money(totals().bank) }}</strong></div>
      <div class="p-card"><span>وارد اليوم:</span><strong>{{ money(totals().todayIn) }}</strong></div>
      <div class="p-card"><span>صادر اليوم:</span><strong>{{ money(totals().todayOut) }}</strong></div>
      <div class="p-card"><span>النشطة:</span><strong>{{ totals().active }} / {{ totals().count }}</strong></div>
    </div>
    <div class="p-row">
      @if (can('funds.manage')) { <button type="button" class="btn btn--primary" data-testid="fund-new" (click)="openForm(null)">إضافة صندوق</button> }
      @if (can('funds.transfer')) { <button type="button" class="btn" data-testid="fund-transfer" (click)="openTransfer()">تحويل بين الصناديق</button> }
      <span class="spacer"></span>
      <div class="p-seg" role="group">
        <button type="button" [attr.aria-pressed]="view() === 'table'" (click)="view.set('table')">جدول</button>
        <button type="button" [attr.aria-pressed]="view() === 'cards'" (click)="view.set('cards')">بطاقات</button>
      </div>
    </div>
    @if (!loading() && !funds().length) {
      <div class="p-card" data-testid="funds-empty"><strong>لم يتم العثور على صناديق أو حسابات مالية</strong><p class="p-note">ابدأ بإضافة أول صندوق نقدي أو حساب بنكي لإدارة السيولة</p></div>
    } @else if (view() === 'table') {
      <div class="p-card"><table class="kit-plain-table" data-testid="funds-table">
        <thead><tr><th>الصندوق</th><th>النوع</th><th>الحالة</th><th class="num">وارد اليوم</th><th class="num">صادر اليوم</th><th class="num">الرصيد</th><th></th></tr></thead>
        <tbody>
          @for (f of funds(); track f.id) {
            <tr [attr.data-testid]="'fund-row-' + f.id">
              <td><div class="f-name">
                @if (mark(f)) { <app-bank-logo [name]="f.fund_name" /> } @else { <span class="f-icon" aria-hidden="true">{{ symbol(f) }}</span> }
                <span data-testid="fund-name">{{ f.fund_name }}</span>
                @if (f.currency_code) { <span class="p-tag">{{ f.currency_code }}</span> }
                @if (f.is_default) { <span class="p-tag">الافتراضي</span> }
              </div>
              @if (feedsOf(f); as pf) { <a class="p-pending" routerLink="/funds" [queryParams]="{ tab: 'auto-feeds', fund: f.id }">{{ pf.count }} تغذية ({{ money(pf.amount, f) }})</a> }</td>
              <td>{{ f.fund_type === 'bank' ? 'حساب بنكي / بطاقة' : 'صندوق نقدي (كاش)' }}</td>
              <td>{{ f.is_active ? 'نشط' : 'معطل' }} @if (recon(f); as r) { <span class="f-state" [class]="'f-state f-state--' + r.state">{{ r.label }}</span> }</td>
              <td class="num">{{ money(f.today_in, f) }}</td>
              <td class="num">{{ money(f.today_out, f) }}</td>
              <td class="num"><span [class.f-neg]="negative(f)" data-testid="fund-balance">{{ money(f.balance, f) }}</span>
                @if (foreign(f) && f.base_equivalent_balance) { <div class="f-after">≈ {{ money(f.base_equivalent_balance) }}</div> }</td>
              <td><div class="p-actions">
                <a class="btn btn--small" [routerLink]="['/funds', f.id, 'statement']" data-testid="fund-statement">الكشف</a>
                @if (can('funds.deposit') && f.is_active) { <button type="button" class="btn btn--small" data-testid="fund-deposit" (click)="deposit(f)">إيداع</button> }
                @if (can('funds.manage')) { <button type="button" class="btn btn--small" data-testid="fund-edit" (click)="openForm(f)">تعديل</button> }
              </div></td>
            </tr>
          }
        </tbody>
      </table></div>
    } @else {
      <div class="f-cards">
        @for (f of funds(); track f.id) {
          <div class="p-card" [attr.data-testid]="'fund-card-' + f.id">
            <div class="f-name">@if (mark(f)) { <app-bank-logo [name]="f.fund_name" [size]="22" /> } {{ f.fund_name }} @if (f.currency_code) { <span class="p-tag">{{ f.currency_code }}</span> }</div>
            <strong [class.f-neg]="negative(f)">{{ money(f.balance, f) }}</strong>
            <div class="f-after">+{{ money(f.today_in, f) }} / −{{ money(f.today_out, f) }}</div>
            <div class="p-actions"><a class="btn btn--small" [routerLink]="['/funds', f.id, 'statement']">الكشف</a>
              @if (can('funds.deposit') && f.is_active) { <button type="button" class="btn btn--small" (click)="deposit(f)">إيداع</button> }
              @if (can('funds.manage')) { <button type="button" class="btn btn--small" (click)="openForm(f)">تعديل</button> }</div>
          </div>
        }
      </div>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundsListComponent {
  private readonly service = inject(FundService);
  private readonly data = inject(FundsData);
  private readonly currencies = inject(CurrenciesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly dialogs = inject(KitDialogService);
  private readonly notices = inject(NoticeService);
  protected readonly router = inject(Router);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly loading = signal(true);
  protected readonly view = signal<'table' | 'cards'>('table');
  protected readonly feeds = this.data.feedSummary;
  private readonly overview = this.data.overview;
  private reloadTimer: ReturnType<typeof setTimeout> | null = null;

  protected readonly totals = computed(() => fundTotals(this.funds(), this.currencies.baseCurrencyCode(), this.currencies.baseDecimals() ?? 2,
    (amount, code) => this.currencies.convertToBase(amount, code), this.currencies.isMultiCurrencyEnabled()));

  constructor() {
    void this.load();
    const sub = this.service.fundsChanged$.subscribe(() => {
      if (this.reloadTimer) clearTimeout(this.reloadTimer);
      this.reloadTimer = setTimeout(() => void this.load(), 200);
    });
    inject(DestroyRef).onDestroy(() => { sub.unsubscribe(); if (this.reloadTimer) clearTimeout(this.reloadTimer); });
  }

  async load(force = false): Promise<void> {
    try {
      this.funds.set(await this.service.getFunds(force));
    } catch {
      this.notices.error('فشل تحميل بيانات الصناديق');
    } finally {
      this.loading.set(false);
    }
    void this.data.loadFeedSummary();
    void this.data.loadOverview();
  }

  protected can(p: string): boolean {
    this.auth.currentUser();
    return this.auth.can(p);
  }

  protected money(v: unknown, f?: FundRow): string {
    return formatAmount(v ?? '0', this.settings.regionalSettings(), f?.currency_code ? { currencyCode: f.currency_code, decimals: this.currencies.decimalsFor(f.currency_code) } : {});
  }

  protected mark = fundMark;
  protected symbol(f: FundRow): string {
    return this.currencies.symbolFor(f.currency_code || null);
  }
  protected negative = (f: FundRow) => f.balance.trim().startsWith('-');
  protected foreign(f: FundRow): boolean {
    return this.currencies.isMultiCurrencyEnabled() && !!f.currency_code && f.currency_code !== this.currencies.baseCurrencyCode();
  }

  protected feedsOf(f: FundRow): { count: number; amount: string } | null {
    const e = this.feeds()?.funds?.find((x) => String(x.fund) === f.id);
    return e && e.count > 0 ? { count: e.count, amount: e.amount } : null;
  }

  protected recon(f: FundRow): { state: string; label: string } | null {
    const row = this.overview()?.funds?.find((x) => String(x['fund_id']) === f.id);
    return row ? { state: reconState(row as never), label: reconLabel(row as never) } : null;
  }

  protected async deposit(f: FundRow): Promise<void> {
    const done = await this.dialogs.open<boolean>(DepositDialog, { funds: this.funds(), fund: f.id });
    if (done) void this.load(true);
  }

  protected async openForm(f: FundRow | null): Promise<void> {
    const saved = await this.dialogs.open<boolean>(FundFormComponent, { id: f?.id ?? null }, { drawer: true, modal: true });
    if (saved) void this.load(true);
  }

  protected async openTransfer(): Promise<void> {
    const saved = await this.dialogs.open<boolean>(FundTransferComponent, {}, { drawer: true, modal: true });
    if (saved) void this.load(true);
  }
}
