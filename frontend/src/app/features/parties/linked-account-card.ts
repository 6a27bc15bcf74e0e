import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { readMoneyEntry } from '../../shared';
import { SupplierService } from '../suppliers/supplier.service';
import { serverMessage } from './party-store';

type Row = Record<string, unknown>;

/** The offset's first problem at the document's decimals: nothing to offset, or more than the smaller side. */
export function offsetProblem(text: string, limit: Thousandths, decimals: MoneyDecimals, fmt: (m: Thousandths) => string): string | null {
  const e = readMoneyEntry(text, decimals);
  if (!e) return 'أدخل مبلغاً أكبر من صفر.';
  if (!e.ok) return e.error;
  if (!(e.value > 0)) return 'أدخل مبلغاً أكبر من صفر.';
  if (e.value > limit) return `أقصى ما يمكن مقاصّته ${fmt(limit)}.`;
  return null;
}

/** The net of the two sides in words. */
export function netWording(receivable: Thousandths, payable: Thousandths): string {
  return receivable > payable ? 'الصافي: هو مدينٌ لنا' : receivable < payable ? 'الصافي: نحن مدينون له' : 'الصافي: الحسابان متقابلان';
}

/** The card of a party that is also the other kind: both balances, the net, and an offset of one against the other. */
@Component({
  selector: 'app-linked-account-card',
  template: `
    @if (summary(); as s) {
      @if (s['linked']) {
        <div class="p-card" data-testid="linked-card">
          <strong>الحساب المرتبط: {{ otherName() }}</strong>
          <p class="p-note">له عندنا كمورد: <strong data-testid="linked-payable">{{ fmt(payable()) }}</strong> — لنا عنده كزبون: <strong data-testid="linked-receivable">{{ fmt(receivable()) }}</strong></p>
          <p data-testid="linked-net">{{ net() }}</p>
          @if (limit() > 0) {
            <div class="p-row">
              <input class="k-input" inputmode="decimal" data-testid="offset-amount" [value]="amount()" (input)="amount.set($any($event.target).value)" style="width: 140px" />
              <button type="button" class="btn btn--small btn--primary" data-testid="offset-submit" [disabled]="busy() || !online()" (click)="offset()">مقاصّة</button>
              <span class="p-note">بعد المقاصّة: {{ preview() }}</span>
            </div>
          } @else {
            <p class="p-note">لا شيء يُقاصّ الآن: المقاصّة تحتاج دَيناً عليه كزبون ومستحقاتٍ له كمورد معاً.</p>
          }
          @if (error()) { <p class="p-error" role="alert" data-testid="offset-error">{{ error() }}</p> }
        </div>
      }
    }
  `,
  styleUrl: './party-screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class LinkedAccountCard {
  readonly party = input.required<'clients' | 'suppliers'>();
  readonly partyId = input.required<string>();
  readonly changed = output<void>();
  private readonly suppliers = inject(SupplierService);
  private readonly money = inject(CurrencyConfigService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly summary = signal<Row | null>(null);
  protected readonly amount = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly receivable = computed(() => toThousandthsOr(this.summary()?.['receivable'], 0));
  protected readonly payable = computed(() => toThousandthsOr(this.summary()?.['payable'], 0));
  protected readonly limit = computed(() => toThousandthsOr(this.summary()?.['offset_limit'], 0));
  protected readonly otherName = computed(() => String(((this.summary()?.[this.party() === 'suppliers' ? 'client' : 'supplier'] as Row | null) ?? {})['name'] ?? ''));
  protected readonly net = computed(() => netWording(this.receivable(), this.payable()));
  protected readonly preview = computed(() => {
    const e = readMoneyEntry(this.amount(), this.settings.shopDecimals());
    const a = e && e.ok ? e.value : 0;
    return `كمورد ${this.fmt(this.payable() - a)} — كزبون ${this.fmt(this.receivable() - a)}`;
  });

  constructor() {
    effect(() => {
      const id = this.partyId();
      if (!this.online()) return;
      untracked(() => void this.load(id));
    });
  }

  protected fmt(m: Thousandths): string {
    return this.money.format(moneyToText(m, this.settings.shopDecimals()));
  }

  private async load(id: string): Promise<void> {
    const s = await this.suppliers.linkedAccount(this.party(), id).catch(() => null);
    this.summary.set(s);
    if (s) this.amount.set(moneyToText(toThousandthsOr(s['offset_limit'], 0), this.settings.shopDecimals()));
  }

  async offset(): Promise<void> {
    if (this.busy()) return;
    const d = this.settings.shopDecimals();
    const problem = offsetProblem(this.amount(), this.limit(), d, (m) => this.fmt(m));
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const e = readMoneyEntry(this.amount(), d);
      await this.suppliers.offset(this.party(), this.partyId(), { amount: moneyToText(e && e.ok ? e.value : 0, d), payment_date: todayIn(this.settings.regionalSettings().timezone || 'UTC'), notes: '' });
      this.notices.success('تمّت المقاصّة');
      await this.load(this.partyId());
      this.changed.emit();
    } catch (e) {
      this.error.set(serverMessage(e, ['amount'], 'تعذّر تسجيل المقاصّة'));
    } finally {
      this.busy.set(false);
    }
  }
}
