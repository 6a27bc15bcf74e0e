import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { decimal, sign, sub, toText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { formatAmount } from '../../core/regional/amount-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteError } from '../../offline/queue/write-errors';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { FormState, KitFormField, KitSaveKey, closeForm, injectFormHost, leaveWhenSaved } from '../../shared';
import { FundRow } from '../../domain/funds/fund-row';
import { FundService } from '../../domain/funds/fund.service';
import { FundsData } from './funds-data';
import { amountProblem, rateFor, rateProblem, readTypedNumber, receivedFor, shortRate, suggestedRate } from './transfer-rules';

type Row = Record<string, unknown>;

const FIELD_LABELS: readonly [string, string][] = [
  ['source_fund', 'الصندوق المصدر'], ['dest_fund', 'الصندوق المستلم'], ['amount', 'المبلغ'], ['exchange_rate', 'سعر الصرف'], ['dest_amount', 'المبلغ المستلم'], ['note', 'البيان'],
];

/** The refusal of a transfer as the user reads it: the first field with a message and its label, else the general text. */
export function transferFailure(error: unknown): string {
  if (error instanceof OfflineWriteError) return error.message;
  const body = errorBody(error);
  for (const [field, label] of FIELD_LABELS) {
    const text = fieldText(body, field);
    if (text) return `${label}: ${text}`;
  }
  return fieldText(body, 'detail') ?? fieldText(body, 'error') ?? 'فشل التحويل المالي. تأكد من توفر الرصيد الكافي.';
}

/** The other side when one side takes the fund of the other: the side's previous fund, else the first other active fund. */
export function otherSide(funds: readonly FundRow[], chosen: string, previous: string): string {
  if (previous && previous !== chosen) return previous;
  return funds.find((f) => f.id !== chosen)?.id ?? '';
}

interface TransferValue { source: string; dest: string; amount: string; rate: string; received: string; note: string }

/** Moving money between two funds, also between currencies (rate and received amount), with the recent transfers. */
@Component({
  selector: 'app-fund-transfer',
  imports: [KitFormField, KitSaveKey],
  template: `
    <section class="k-dialog p-form" data-testid="fund-transfer-form" (kitSaveKey)="save()">
      <header class="p-head"><h1>تحويل مالي بين الصناديق</h1><span class="spacer"></span>
        @if (host.inDrawer) { <button type="button" class="btn btn--small" aria-label="إغلاق" (click)="close()">×</button> }</header>
      @if (funds().length < 2 && !loading()) {
        <div class="p-card" data-testid="transfer-too-few"><strong>يلزم وجود صندوقين نشطين على الأقل لإجراء تحويل مالي</strong><p class="p-note">أضف صندوقاً نقدياً أو حساباً بنكياً ثانياً من صفحة الصناديق أولاً.</p></div>
      } @else {
        <div class="p-grid">
          <kit-form-field label="من الصندوق" [required]="true">
            <select class="k-input" data-testid="transfer-source" (change)="pick('source', $any($event.target).value)">
              @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === v().source">{{ f.fund_name }} ({{ money(f.balance, f) }})</option> }
            </select>
            <span class="f-after" data-testid="source-after">بعد التحويل: {{ after().source }}</span>
          </kit-form-field>
          <kit-form-field label="إلى الصندوق" [required]="true">
            <select class="k-input" data-testid="transfer-dest" (change)="pick('dest', $any($event.target).value)">
              @for (f of funds(); track f.id) { <option [value]="f.id" [selected]="f.id === v().dest">{{ f.fund_name }} ({{ money(f.balance, f) }})</option> }
            </select>
            <span class="f-after" data-testid="dest-after">بعد التحويل: {{ after().dest }}</span>
          </kit-form-field>
        </div>
        <div class="p-row"><button type="button" class="btn btn--small" data-testid="transfer-swap" (click)="swap()">⇄ تبديل</button>
          <button type="button" class="btn btn--small" data-testid="transfer-all" (click)="fillAll()">تحويل كامل الرصيد</button></div>
        <kit-form-field label="المبلغ" [required]="true" [error]="amountError()">
          <input class="k-input" inputmode="decimal" data-testid="transfer-amount" [value]="v().amount" (input)="typeAmount($any($event.target).value)" (keydown.enter)="save()" />
        </kit-form-field>
        @if (cross()) {
          <div class="p-grid">
            <kit-form-field label="سعر الصرف" [required]="true" [error]="rateError()">
              <input class="k-input" inputmode="decimal" data-testid="transfer-rate" [value]="v().rate" (input)="typeRate($any($event.target).value)" />
            </kit-form-field>
            <kit-form-field label="المبلغ المستلم" [required]="true" [error]="receivedError()">
              <input class="k-input" inputmode="decimal" data-testid="transfer-received" [value]="v().received" (input)="typeReceived($any($event.target).value)" />
            </kit-form-field>
          </div>
        }
        <kit-form-field label="البيان">
          <input class="k-input" data-testid="transfer-note" [value]="v().note" (input)="form.set('note', $any($event.target).value)" />
        </kit-form-field>
        @if (error()) { <p class="p-error" role="alert" data-testid="transfer-error">{{ error() }}</p> }
        <div class="p-row">
          <button type="button" class="btn btn--primary" data-testid="transfer-save" [disabled]="busy()" (click)="save()">تحويل</button>
          <button type="button" class="btn" (click)="close()">إلغاء</button>
        </div>
        <h2>آخر التحويلات والمناقلات المالية</h2>
        <table class="kit-plain-table" data-testid="recent-transfers"><tbody>
          @for (t of recent(); track t['id']) {
            <tr><td>{{ t['source_fund_name'] }} ← {{ t['dest_fund_name'] }}</td><td class="num">{{ t['amount'] }} {{ t['source_currency'] }}</td>
              <td>@if (t['is_cancelled']) { <span class="p-tag">ملغي</span> }</td></tr>
          }
        </tbody></table>
      }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './funds.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundTransferComponent implements LeaveCheck {
  protected readonly host = injectFormHost();
  private readonly service = inject(FundService);
  private readonly data = inject(FundsData);
  private readonly currencies = inject(CurrenciesService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly funds = signal<FundRow[]>([]);
  protected readonly recent = signal<Row[]>([]);
  protected readonly loading = signal(true);
  protected readonly form = new FormState<TransferValue>({ source: '', dest: '', amount: '', rate: '', received: '', note: '' });
  protected readonly v = this.form.value;
  private rateTouched = false;
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly amountError = signal<string | null>(null);
  protected readonly rateError = signal<string | null>(null);
  protected readonly receivedError = signal<string | null>(null);

  private readonly source = computed(() => this.funds().find((f) => f.id === this.v().source) ?? null);
  private readonly dest = computed(() => this.funds().find((f) => f.id === this.v().dest) ?? null);
  private readonly codeOf = (f: FundRow | null) => (f?.currency_code || this.currencies.baseCurrencyCode()).toUpperCase();
  protected readonly cross = computed(() => !!this.source() && !!this.dest() && this.codeOf(this.source()) !== this.codeOf(this.dest()));
  private readonly sourceDecimals = computed(() => this.currencies.decimalsFor(this.codeOf(this.source())));
  private readonly destDecimals = computed(() => this.currencies.decimalsFor(this.codeOf(this.dest())));
  protected readonly after = computed(() => {
    const amount = readTypedNumber(this.v().amount) ?? '0';
    const received = this.cross() ? readTypedNumber(this.v().received) ?? '0' : amount;
    const s = this.source();
    const d = this.dest();
    return {
      source: s ? this.money(toText(sub(decimal(s.balance), decimal(amount)), this.sourceDecimals()), s) : '—',
      dest: d ? this.money(toText(sub(decimal(d.balance), decimal('-' + received)), this.destDecimals()), d) : '—',
    };
  });

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      const list = (await this.service.getFunds()).filter((f) => f.is_active);
      this.funds.set(list);
      this.form.reset({ ...this.v(), source: list[0]?.id ?? '', dest: list[1]?.id ?? '' });
      this.suggest();
    } finally {
      this.loading.set(false);
    }
    this.data.recentTransfers(15).then((r) => this.recent.set(r), () => undefined);
  }

  protected money(v: unknown, f: FundRow | null): string {
    return formatAmount(v ?? '0', this.settings.regionalSettings(), { currencyCode: this.codeOf(f), decimals: this.currencies.decimalsFor(this.codeOf(f)) });
  }

  protected pick(side: 'source' | 'dest', id: string): void {
    const other = side === 'source' ? 'dest' : 'source';
    const previous = this.v()[side];
    this.form.set(side, id);
    if (this.v()[other] === id) this.form.set(other, otherSide(this.funds(), id, previous));
    this.suggest();
  }

  protected swap(): void {
    this.form.patch({ source: this.v().dest, dest: this.v().source });
    this.suggest();
  }

  protected fillAll(): void {
    const s = this.source();
    if (s && sign(decimal(s.balance)) > 0) this.typeAmount(s.balance);
  }

  /** The suggested rate fills the field until the user types a rate or a received amount. */
  private suggest(): void {
    if (!this.cross() || this.rateTouched) return this.recompute();
    const rate = suggestedRate(this.currencies.rateFor(this.codeOf(this.source())), this.currencies.rateFor(this.codeOf(this.dest())));
    this.form.set('rate', rate ? shortRate(rate) : '');
    this.recompute();
  }

  private recompute(): void {
    if (!this.cross()) return;
    const amount = readTypedNumber(this.v().amount);
    const rate = readTypedNumber(this.v().rate);
    if (amount && rate && !rateProblem(this.v().rate)) this.form.set('received', receivedFor(amount, rate, this.destDecimals()));
  }

  protected typeAmount(text: string): void {
    this.form.set('amount', text);
    this.amountError.set(null);
    this.recompute();
  }

  protected typeRate(text: string): void {
    this.rateTouched = true;
    this.form.set('rate', text);
    this.rateError.set(null);
    this.recompute();
  }

  protected typeReceived(text: string): void {
    this.rateTouched = true;
    this.form.set('received', text);
    this.receivedError.set(null);
    const amount = readTypedNumber(this.v().amount);
    const received = readTypedNumber(text);
    if (amount && received && sign(decimal(amount)) > 0) this.form.set('rate', shortRate(rateFor(received, amount) ?? ''));
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.form, this.confirm);
  }

  protected close(): Promise<void> {
    return closeForm(this.form, this.confirm, this.host, '/funds');
  }

  /** The first reason the transfer cannot go, in the screen's order. */
  private problem(): string | null {
    const v = this.v();
    if (!v.source || !v.dest) return 'الرجاء اختيار الصندوق المصدر والصندوق المستلم';
    if (v.source === v.dest) return 'لا يمكن التحويل من وإلى نفس الصندوق';
    const amountText = amountProblem(v.amount, this.sourceDecimals());
    if (amountText) {
      this.amountError.set(amountText);
      return amountText === 'يجب أن يكون مبلغ التحويل أكبر من صفر' ? 'الرجاء إدخال مبلغ صحيح أكبر من الصفر' : amountText;
    }
    const s = this.source()!;
    if (!s.allow_negative_balance && compareBalance(s.balance, readTypedNumber(v.amount)!)) {
      return 'الرصيد في الصندوق/الحساب المصدر غير كافٍ';
    }
    if (this.cross()) {
      const r = rateProblem(v.rate);
      if (r) { this.rateError.set(r); return r; }
      if (!v.received.trim()) { this.receivedError.set('أدخل المبلغ المستلم'); return 'الرجاء إدخال المبلغ المستلم'; }
      const rec = amountProblem(v.received, this.destDecimals(), 'received');
      if (rec) { this.receivedError.set(rec); return rec; }
    }
    return null;
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const problem = this.problem();
    this.error.set(problem);
    if (problem) return;
    const v = this.v();
    const amount = readTypedNumber(v.amount)!;
    const cross = this.cross();
    const body: Row = {
      source_fund: v.source, dest_fund: v.dest,
      amount: cross ? toText(decimal(amount), this.sourceDecimals()) : Number(amount),
      ...(v.note.trim() ? { note: v.note.trim() } : {}),
      ...(cross ? { exchange_rate: toText(decimal(readTypedNumber(v.rate)!), 6), dest_amount: toText(decimal(readTypedNumber(v.received)!), this.destDecimals()) } : {}),
    };
    this.busy.set(true);
    try {
      const r = await this.service.transferFunds(body);
      const shown = cross ? `${this.money(amount, this.source())} ← ${this.money(v.received, this.dest())}` : this.money(amount, this.source());
      this.notices.success(r['is_offline'] ? `تم حفظ تحويل ${shown} محلياً وسيُرفع عند عودة الاتصال` : `تم تحويل ${shown} بنجاح`);
      this.form.markSaved();
      this.host.done(true, '/funds');
    } catch (e) {
      this.error.set(transferFailure(e));
    } finally {
      this.busy.set(false);
    }
  }
}

/** Whether the amount is more than the balance. */
function compareBalance(balance: string, amount: string): boolean {
  return sign(sub(decimal(amount), decimal(balance))) > 0;
}
