import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, effect, inject, signal, untracked } from '@angular/core';
import { Router } from '@angular/router';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { Fund } from '../../domain/parties/funds';
import { PartyStore, serverMessage } from '../../domain/parties/party-store';
import { SETTLEMENT_METHODS, distributeBudget, liquidity, shareOf } from './settlement';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { KitDateInput, KitForm, KitSubmit } from '../../shared';

type Row = Record<string, unknown>;

export const NEEDS_SERVER = 'هذه الشاشة تحتاج الاتصال بالخادم، وتُحمَّل من جديد حين يعود.';

/** Aging of what the shop owes its suppliers, as the server reports it for a day (online only). */
@Component({
  selector: 'app-supplier-aging',
  imports: [MoneyPipe, KitDateInput],
  template: `
    @if (!online()) { <p class="k-alert k-alert--warning" data-testid="aging-gate">{{ needsServer }}</p> } @else {
      <div class="p-row"><label>حتى تاريخ <kit-date-input testId="aging-as-of" [value]="asOf()" (valueChange)="asOf.set($event)" /></label></div>
      @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
      @if (report(); as r) {
        @if (!rows().length) { <p class="p-note" data-testid="aging-empty">لا ديون مستحقة للموردين في هذا التاريخ.</p> } @else {
          <table class="kit-plain-table" data-testid="aging-table">
            <thead><tr><th>المورد</th><th class="num">غير مستحق</th><th class="num">1–30</th><th class="num">31–60</th><th class="num">61–90</th><th class="num">+90</th><th class="num">المتبقي</th><th class="num">أقدم تأخير</th><th></th></tr></thead>
            <tbody>
              @for (s of rows(); track s['supplier_id']) {
                <tr data-testid="aging-row">
                  <td>{{ s['supplier_name'] }}</td>
                  @for (k of buckets; track k) { <td class="num" [attr.data-testid]="'aging-' + k">{{ s[k] | money }}</td> }
                  <td class="num"><strong>{{ s['total'] | money }}</strong></td><td class="num">{{ s['oldest_days'] }} يوم</td>
                  <td><button type="button" class="btn btn--small" (click)="router.navigate(['/suppliers', s['supplier_id'], 'statement'], { queryParams: { pay: 1 } })">سداد</button>
                    <button type="button" class="btn btn--small" (click)="router.navigate(['/suppliers', s['supplier_id'], 'statement'])">الكشف</button></td>
                </tr>
              }
            </tbody>
          </table>
        }
      }
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SupplierAgingComponent {
  protected readonly router = inject(Router);
  private readonly suppliers = inject(SupplierService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly needsServer = NEEDS_SERVER;
  protected readonly buckets = ['current', 'd1_30', 'd31_60', 'd61_90', 'd90_plus'];
  protected readonly asOf = signal('');
  protected readonly report = signal<Row | null>(null);
  protected readonly rows = computed(() => ((this.report()?.['suppliers'] as Row[]) ?? []));
  protected readonly error = signal<string | null>(null);

  constructor() {
    effect(() => {
      const asOf = this.asOf();
      if (!this.online()) return;
      untracked(() => void this.load(asOf));
    });
  }


  private async load(asOf: string): Promise<void> {
    try {
      const r = await this.suppliers.getAging(asOf || undefined);
      this.report.set(r);
      if (!asOf && r['as_of']) this.asOf.set(String(r['as_of']));
    } catch {
      this.error.set('تعذّر تحميل تقرير أعمار الديون');
    }
  }
}

interface SettlementRow {
  id: string;
  name: string;
  balance: Thousandths;
  proposal: Thousandths | null;
  method: string;
  selected: boolean;
}

/** The daily settlement: the day's liquidity shared over the creditors and paid in one batch (online only). */
@Component({
  selector: 'app-daily-settlement',
  imports: [MoneyTextPipe, MoneyPipe, KitDateInput, KitForm, KitSubmit],
  template: `
    @if (!online()) { <p class="k-alert k-alert--warning" data-testid="settlement-gate">{{ needsServer }}</p> } @else {
      <ng-container kitForm>
      <div class="p-row">
        <label>التاريخ <kit-date-input [value]="date()" (valueChange)="date.set($event)" /></label>
        <span class="p-tag" data-testid="settlement-liquidity">السيولة المتاحة {{ liquid() / 1000 | money }}</span>
        @for (p of [50, 70, 100]; track p) { <button type="button" class="btn btn--small" [attr.data-testid]="'distribute-' + p" (click)="distribute(p)">{{ p }}%</button> }
        <button type="button" class="btn btn--small" data-testid="distribute-clear" (click)="clear()">تصفير</button>
      </div>
      @if (error()) { <p class="k-alert k-alert--error">{{ error() }}</p> }
      <table class="kit-plain-table" data-testid="settlement-table">
        <thead><tr><th></th><th>المورد</th><th class="num">الرصيد</th><th class="num">المقترح</th><th>الطريقة</th></tr></thead>
        <tbody>
          @for (r of rows(); track r.id; let i = $index) {
            <tr data-testid="settlement-row">
              <td><input type="checkbox" [checked]="r.selected" (change)="patch(i, { selected: $any($event.target).checked })" /></td>
              <td>{{ r.name }}</td><td class="num">{{ r.balance / 1000 | money }}</td>
              <td class="num"><input class="k-input" inputmode="decimal" data-testid="settlement-proposal" [value]="r.proposal === null ? '' : (r.proposal | moneyText: decimals())" (change)="patch(i, { proposal: toMoney($any($event.target).value) })" /></td>
              <td><select class="k-input" [value]="r.method" (change)="patch(i, { method: $any($event.target).value })">@for (m of methods; track m.id) { <option [value]="m.id">{{ m.label }}</option> }</select></td>
            </tr>
          }
        </tbody>
      </table>
      <div class="p-row">
        <span data-testid="settlement-total">المحدد {{ total() / 1000 | money }} لعدد {{ chosen().length }} — يبقى {{ (liquid() - total()) / 1000 | money }}</span>
        <select class="k-input" data-testid="settlement-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
          @for (f of funds(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
        </select>
        <button type="button" class="btn btn--primary" data-testid="settlement-execute" [disabled]="busy()" kitSubmit (kitSubmit)="execute()">تنفيذ السداد</button>
      </div>
      </ng-container>
    }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class DailySettlementComponent {
  private readonly suppliers = inject(SupplierService);
  private readonly data = inject(PartyStore);
  private readonly money = inject(CurrencyConfigService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly needsServer = NEEDS_SERVER;
  protected readonly methods = SETTLEMENT_METHODS;
  protected readonly date = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly rows = signal<SettlementRow[]>([]);
  protected readonly liquid = signal<Thousandths>(0);
  protected readonly funds = signal<Fund[]>([]);
  protected readonly fund = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly chosen = computed(() => this.rows().filter((r) => r.selected && (r.proposal ?? 0) > 0));
  protected readonly total = computed(() => this.chosen().reduce((s, r) => s + (r.proposal ?? 0), 0));

  constructor() {
    effect(() => {
      const date = this.date();
      if (!this.online()) return;
      untracked(() => void this.load(date));
    });
  }

  protected decimals(): MoneyDecimals {
    return this.settings.shopDecimals();
  }


  protected toMoney(v: string): Thousandths | null {
    return v.trim() === '' ? null : toThousandthsOr(v, 0);
  }

  private async load(date: string): Promise<void> {
    try {
      const [d, funds] = await Promise.all([this.suppliers.getDailySettlement(date), this.data.funds()]);
      this.liquid.set(liquidity(toThousandthsOr(d['available_cash'], 0), toThousandthsOr(d['available_bank'], 0)));
      this.rows.set(((d['creditors'] as Row[]) ?? []).map((c) => ({
        id: String(c['id']), name: String(c['supplier_name'] ?? ''), balance: toThousandthsOr(c['balance'], 0),
        proposal: toThousandthsOr(c['suggested_pay'], 0), method: c['default_bank_account'] ? 'bank_transfer' : 'cash', selected: true,
      })));
      this.funds.set(funds);
      this.fund.set(funds[0]?.id ?? '');
    } catch {
      this.error.set('فشل تحميل بيانات التسوية اليومية');
    }
  }

  protected patch(i: number, changes: Partial<SettlementRow>): void {
    this.rows.update((rows) => rows.map((r, j) => (j === i ? { ...r, ...changes } : r)));
  }

  protected distribute(percent: number): void {
    const rows = this.rows();
    const proposals = distributeBudget(rows.map((r) => r.balance), shareOf(this.liquid(), percent));
    this.rows.set(rows.map((r, i) => ({ ...r, proposal: proposals[i], selected: proposals[i] > 0 })));
  }

  protected clear(): void {
    this.rows.update((rows) => rows.map((r) => ({ ...r, proposal: 0, selected: false })));
  }

  async execute(): Promise<void> {
    if (this.busy()) return;
    if (!this.fund()) return void this.notices.error('يرجى اختيار الصندوق أو الحساب البنكي المراد الصرف منه');
    const chosen = this.chosen();
    if (!chosen.length) return void this.notices.error('لا توجد مبالغ محددة للصرف');
    const answer = await this.confirm.ask({
      title: 'تأكيد السداد الجماعي للموردين', confirmLabel: 'تنفيذ السداد', cancelLabel: 'تراجع',
      message: `هل أنت متأكد من تنفيذ سداد جماعي لعدد (${chosen.length}) مورد بمبلغ إجمالي قدره (${this.money.format(this.total() / 1000)}) وترحيل سندات الصرف والقيود المحاسبية فوراً؟`,
    });
    if (answer.choice !== 'confirm') return;
    this.busy.set(true);
    try {
      const reply = await this.suppliers.executeDailySettlement(this.fund(), chosen.map((r) => ({
        supplier_id: r.id, amount: moneyToText(r.proposal ?? 0, this.decimals()), payment_method: r.method, notes: `تسوية يومية ${this.date()}`,
      })));
      this.notices.success(`تم تنفيذ (${((reply['payments'] as Row[]) ?? []).length}) سند صرف وترحيل القيود المحاسبية بنجاح!`);
      await this.load(this.date());
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'فشل تنفيذ السداد الجماعي'));
    } finally {
      this.busy.set(false);
    }
  }
}
