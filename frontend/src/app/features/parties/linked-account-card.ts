import { MoneyTextPipe } from '../../core/money/money-text.pipe';
import { MoneyPipe } from '../../core/regional/regional-pipes';
import { ChangeDetectionStrategy, Component, computed, effect, inject, input, output, signal, untracked } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { CurrencyConfigService } from '../../core/regional/currency-config.service';
import { todayIn } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { readMoneyEntry } from '../../shared';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { errorBody } from '../../core/session/http-errors';
import { serverMessage } from '../../domain/parties/party-store';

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

/** The question before linking two records as one person. */
export function linkQuestion(selfName: string, otherName: string): string {
  return `سيُربط «${selfName}» بـ«${otherName}» على أنهما شخصٌ واحد. لا يتغيّر أي رصيد أو سند، ويمكن فكّ الربط لاحقاً.`;
}

/** The net of the two sides in words. */
export function netWording(receivable: Thousandths, payable: Thousandths): string {
  return receivable > payable ? 'الصافي: هو مدينٌ لنا' : receivable < payable ? 'الصافي: نحن مدينون له' : 'الصافي: الحسابان متقابلان';
}

/** The card of a party that is also the other kind: both balances, the net, and an offset of one against the other. */
@Component({
  selector: 'app-linked-account-card',
  imports: [MoneyTextPipe, MoneyPipe],
  template: `
    @if (summary(); as s) {
      @if (s['linked']) {
        <div class="p-card" data-testid="linked-card">
          <strong>الحساب المرتبط: {{ otherName() }}</strong>
          <p class="p-note">له عندنا كمورد: <strong data-testid="linked-payable">{{ payable() | moneyText: 3 | money }}</strong> — لنا عنده كزبون: <strong data-testid="linked-receivable">{{ receivable() | moneyText: 3 | money }}</strong></p>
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
          @if (canLink()) { <button type="button" class="btn btn--small" data-testid="unlink" [disabled]="!online()" (click)="unlink()">فكّ الربط</button> }
        </div>
      } @else if (canLink()) {
        <div class="p-card" data-testid="link-card">
          <strong>{{ party() === 'suppliers' ? 'ربط بحساب زبون' : 'ربط بحساب مورد' }}</strong>
          @for (c of suggestions(); track c['id']) {
            <div class="p-row" data-testid="link-suggestion">
              <span>{{ c['name'] }}</span><span class="p-tag">{{ c['reason'] === 'phone' ? 'نفس الهاتف' : 'نفس الاسم' }}</span>
              <button type="button" class="btn btn--small" data-testid="link-choose" (click)="linkTo(c)">ربط</button>
            </div>
          }
          <input class="k-input" type="search" data-testid="link-search" placeholder="ابحث عن الحساب الآخر" [value]="query()" (input)="search($any($event.target).value)" />
          @for (c of matches(); track c['id']) {
            <div class="p-row" data-testid="link-match">
              <span>{{ c['client_name'] ?? c['supplier_name'] }}</span><bdi dir="ltr" class="p-note">{{ c['phone'] }}</bdi>
              <span class="p-note">{{ c['balance'] | money }}</span>
              @if (c['linked_supplier'] || c['linked_client']) { <span class="p-tag">مرتبط</span> }
              <button type="button" class="btn btn--small" data-testid="link-choose" (click)="linkTo(c)">ربط</button>
            </div>
          }
          <button type="button" class="btn btn--small" data-testid="link-create" [disabled]="!online()" (click)="createAndLink()">{{ party() === 'suppliers' ? 'إنشاء زبون وربطه' : 'إنشاء مورد وربطه' }}</button>
        </div>
      }
    }
  `,
  styleUrl: '../../shared/styles/screens.css',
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
  private readonly confirm = inject(ConfirmService);
  private readonly auth = inject(AuthService);
  protected readonly online = inject(ReachabilityService).isOnline;
  protected readonly query = signal('');
  protected readonly matches = signal<Row[]>([]);
  private searchTicket = 0;
  protected readonly summary = signal<Row | null>(null);
  protected readonly amount = signal('');
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly receivable = computed(() => toThousandthsOr(this.summary()?.['receivable'], 0));
  protected readonly payable = computed(() => toThousandthsOr(this.summary()?.['payable'], 0));
  protected readonly limit = computed(() => toThousandthsOr(this.summary()?.['offset_limit'], 0));
  protected readonly otherName = computed(() => String(((this.summary()?.[this.party() === 'suppliers' ? 'client' : 'supplier'] as Row | null) ?? {})['name'] ?? ''));
  protected readonly net = computed(() => netWording(this.receivable(), this.payable()));
  protected readonly suggestions = computed(() => ((this.summary()?.['candidates'] as Row[] | undefined) ?? []).filter((c) => !c['linked']));
  /** Linking and unlinking change both records: the right to edit this side. */
  protected readonly canLink = computed(() => this.auth.can(this.party() === 'suppliers' ? 'suppliers.edit' : 'clients.edit'));
  private readonly selfName = computed(() => String(((this.summary()?.[this.party() === 'suppliers' ? 'supplier' : 'client'] as Row | null) ?? {})['name'] ?? ''));
  protected readonly preview = computed(() => {
    const e = readMoneyEntry(this.amount(), this.settings.shopDecimals());
    const a = e && e.ok ? e.value : 0;
    return `كمورد ${this.money.format(moneyToText(this.payable() - a, this.settings.shopDecimals()))} — كزبون ${this.money.format(moneyToText(this.receivable() - a, this.settings.shopDecimals()))}`;
  });

  constructor() {
    effect(() => {
      const id = this.partyId();
      if (!this.online()) return;
      untracked(() => void this.load(id));
    });
  }

  /** The other side's matches once two characters are typed; an older answer is dropped. */
  protected async search(text: string): Promise<void> {
    this.query.set(text);
    const ticket = ++this.searchTicket;
    if (text.trim().length < 2) {
      this.matches.set([]);
      return;
    }
    const rows = await this.suppliers.searchOther(this.party(), text.trim()).catch(() => []);
    if (ticket === this.searchTicket) this.matches.set(rows);
  }

  protected async linkTo(other: Row): Promise<void> {
    const otherName = String(other['name'] ?? other['client_name'] ?? other['supplier_name'] ?? '');
    const answer = await this.confirm.ask({
      title: 'ربط الحسابين', message: linkQuestion(this.selfName(), otherName), confirmLabel: 'ربط', cancelLabel: 'تراجع',
    });
    if (answer.choice !== 'confirm') return;
    await this.linkWith({ [this.party() === 'suppliers' ? 'client' : 'supplier']: other['id'] }, 'تمّ ربط الحسابين', 'تعذّر ربط الحسابين');
  }

  protected async createAndLink(): Promise<void> {
    const name = this.selfName();
    const message = this.party() === 'suppliers'
      ? `سيُنشأ زبونٌ باسم «${name}» وهاتفه، برصيد صفر، ويُربط بهذا المورد. يظهر في قائمة الزبائن ويمكن البيع له آجلاً.`
      : `سيُنشأ موردٌ باسم «${name}» وهاتفه، برصيد صفر، ويُربط بهذا الزبون. يظهر في قائمة الموردين ويمكن الشراء منه آجلاً.`;
    if ((await this.confirm.ask({ title: 'إنشاء حساب مرتبط', message, confirmLabel: 'إنشاء وربط', cancelLabel: 'تراجع' })).choice !== 'confirm') return;
    try {
      await this.suppliers.link(this.party(), this.partyId(), { create: true });
      await this.linked('تمّ إنشاء الحساب وربطه');
    } catch (e) {
      const existing = errorBody(e)[this.party() === 'suppliers' ? 'existing_client' : 'existing_supplier'] as Row | undefined;
      if (existing && existing['id'] !== undefined) {
        const answer = await this.confirm.ask({
          title: 'يوجد حسابٌ بالاسم نفسه', message: `«${String(existing['name'] ?? name)}» موجود من قبل. أتربطه به بدل إنشاء حساب جديد؟`, confirmLabel: 'ربط', cancelLabel: 'تراجع',
        });
        if (answer.choice === 'confirm') {
          await this.linkWith({ [this.party() === 'suppliers' ? 'client' : 'supplier']: existing['id'] }, 'تمّ ربط الحسابين', 'تعذّر ربط الحسابين');
        }
        return;
      }
      this.notices.error(serverMessage(e, [], 'تعذّر إنشاء الحساب'));
    }
  }

  protected async unlink(): Promise<void> {
    const answer = await this.confirm.ask({
      title: 'فكّ ربط الحسابين', message: 'يبقى الحسابان وكل فواتيرهما وسنداتهما والمقاصّات السابقة كما هي. فقط لن يظهرا معاً، ولن تُتاح مقاصّةٌ جديدة.',
      confirmLabel: 'فكّ الربط', cancelLabel: 'تراجع',
    });
    if (answer.choice !== 'confirm') return;
    try {
      await this.suppliers.unlink(this.party(), this.partyId());
      await this.linked('فُكّ الربط');
    } catch (e) {
      this.notices.error(serverMessage(e, [], 'تعذّر فكّ الربط'));
    }
  }

  private async linkWith(body: Row, done: string, failed: string): Promise<void> {
    try {
      await this.suppliers.link(this.party(), this.partyId(), body);
      await this.linked(done);
    } catch (e) {
      this.notices.error(serverMessage(e, [], failed));
    }
  }

  private async linked(done: string): Promise<void> {
    this.notices.success(done);
    this.query.set('');
    this.matches.set([]);
    await this.load(this.partyId());
    this.changed.emit();
  }

  private async load(id: string): Promise<void> {
    const s = await this.suppliers.linkedAccount(this.party(), id).catch(() => null);
    this.summary.set(s);
    if (s) this.amount.set(moneyToText(toThousandthsOr(s['offset_limit'], 0), this.settings.shopDecimals()));
  }

  async offset(): Promise<void> {
    if (this.busy()) return;
    const d = this.settings.shopDecimals();
    const problem = offsetProblem(this.amount(), this.limit(), d, (m) => this.money.format(moneyToText(m, this.settings.shopDecimals())));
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
