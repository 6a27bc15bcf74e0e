import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute } from '@angular/router';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { decimal, sign, toText } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { errorBody, fieldText } from '../../core/session/http-errors';
import { FormState, KitFormField, KitSaveKey, closeForm, injectFormHost, leaveWhenSaved } from '../../shared';
import { BANKS } from './bank-directory';
import { FundService } from '../../domain/funds/fund.service';
import { FundsData } from './funds-data';
import { readTypedNumber } from './transfer-rules';

interface FundFormValue {
  name: string;
  type: 'cash' | 'bank';
  currency: string;
  order: string;
  isDefault: boolean;
  active: boolean;
  allowNegative: boolean;
  opening: string;
}

export const CURRENCY_LOCKED_TEXT = 'لا يمكن تغيير عملة الصندوق بعد تسجيل حركات عليه للحفاظ على سلامة الرصيد والكشف.';

/** The step of an amount field at a currency's decimals. */
export const amountStep = (decimals: number) => (decimals === 0 ? '1' : decimals === 3 ? '0.001' : '0.01');

/** A signed amount as typed (may be negative), or null. */
function readSigned(text: string): string | null {
  const t = text.trim();
  const negative = t.startsWith('-') || t.startsWith('−');
  const n = readTypedNumber(negative ? t.slice(1) : t);
  return n === null ? null : (negative ? '-' : '') + n;
}

/** Adding or editing a fund, as a page or as a drawer over the list; Ctrl+S saves. */
@Component({
  selector: 'app-fund-form',
  imports: [KitFormField, KitSaveKey],
  template: `
    <section class="k-dialog p-form" data-testid="fund-form" (kitSaveKey)="save()">
      <header class="p-head"><h1>{{ editId ? 'تعديل بيانات الصندوق' : 'إضافة صندوق جديد' }}</h1><span class="spacer"></span>
        @if (host.inDrawer) { <button type="button" class="btn btn--small" aria-label="إغلاق" (click)="close()">×</button> }</header>
      <kit-form-field label="اسم الصندوق / الحساب المالي" [required]="true" [dirty]="form.isDirty('name')" [error]="nameError()">
        <input class="k-input" data-testid="fund-name-input" [value]="v().name" (input)="form.set('name', $any($event.target).value)" />
      </kit-form-field>
      <div class="p-seg" role="group">
        <button type="button" data-testid="fund-type-cash" [attr.aria-pressed]="v().type === 'cash'" (click)="form.set('type', 'cash')">صندوق نقدي (خزينة كاش)</button>
        <button type="button" data-testid="fund-type-bank" [attr.aria-pressed]="v().type === 'bank'" (click)="form.set('type', 'bank')">حساب بنكي / محفظة إلكترونية</button>
      </div>
      @if (v().type === 'bank') {
        <div class="p-chips">@for (b of banks; track b.key) { <button type="button" class="p-chip" (click)="fill(b.name)">{{ b.name }}</button> }</div>
      }
      @if (showCurrency()) {
        <kit-form-field label="العملة" [dirty]="form.isDirty('currency')" [hint]="locked() ? lockedText : null">
          <select class="k-input" data-testid="fund-currency" [disabled]="locked()" [value]="v().currency" (change)="form.set('currency', $any($event.target).value)">
            @for (c of currencyCodes(); track c) { <option [value]="c" [selected]="c === v().currency">{{ c }}</option> }
          </select>
        </kit-form-field>
      }
      <kit-form-field label="ترتيب الظهور في القوائم" [dirty]="form.isDirty('order')">
        <input class="k-input" inputmode="numeric" [value]="v().order" (input)="form.set('order', $any($event.target).value)" />
      </kit-form-field>
      <label class="p-row"><input type="checkbox" [checked]="v().isDefault" (change)="form.set('isDefault', $any($event.target).checked)" /> تعيين كصندوق افتراضي للمبيعات</label>
      <label class="p-row"><input type="checkbox" data-testid="fund-active" [checked]="v().active" (change)="form.set('active', $any($event.target).checked)" /> حساب نشط ومتاح للعمليات</label>
      <label class="p-row"><input type="checkbox" data-testid="fund-negative" [checked]="v().allowNegative" (change)="form.set('allowNegative', $any($event.target).checked)" /> السماح بالرصيد السالب</label>
      <kit-form-field label="الرصيد الافتتاحي" [dirty]="form.isDirty('opening')" [error]="openingError()" [hint]="openingHint()">
        <input class="k-input" inputmode="decimal" data-testid="fund-opening" [attr.step]="step()" [disabled]="!openingEditable()" [value]="v().opening" (input)="form.set('opening', $any($event.target).value)" />
      </kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="fund-form-error">{{ error() }}</p> }
      <div class="p-row">
        <button type="button" class="btn btn--primary" data-testid="fund-save" [disabled]="busy() || loading()" (click)="save()">حفظ</button>
        <button type="button" class="btn" (click)="close()">إلغاء</button>
      </div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundFormComponent implements LeaveCheck {
  protected readonly host = injectFormHost<{ id: string | null }>();
  private readonly route = inject(ActivatedRoute);
  private readonly service = inject(FundService);
  private readonly data = inject(FundsData);
  private readonly currencies = inject(CurrenciesService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  protected readonly banks = BANKS.filter((b) => b.kind !== 'cash_box');
  protected readonly lockedText = CURRENCY_LOCKED_TEXT;
  protected readonly editId = this.host.data?.id ?? (this.route.snapshot.paramMap.get('id') !== 'new' ? this.route.snapshot.paramMap.get('id') : null);
  protected readonly form = new FormState<FundFormValue>({
    name: '', type: 'cash', currency: this.currencies.isMultiCurrencyEnabled() ? this.currencies.baseCurrencyCode() : '', order: '0',
    isDefault: false, active: true, allowNegative: false, opening: '0',
  });
  protected readonly v = this.form.value;
  protected readonly loading = signal(!!this.editId);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly nameError = signal<string | null>(null);
  protected readonly openingError = signal<string | null>(null);
  protected readonly locked = signal(false);
  protected readonly openingEditable = signal(true);
  protected readonly openingHint = signal<string | null>(null);
  private loadedOpening = '0';
  protected readonly showCurrency = computed(() => this.currencies.isMultiCurrencyEnabled() || (!!this.loadedCurrencyShown() && this.loadedCurrencyShown() !== this.currencies.baseCurrencyCode()));
  private readonly loadedCurrencyShown = signal('');
  protected readonly currencyCodes = computed(() => {
    const codes = new Set([this.currencies.baseCurrencyCode(), ...this.currencies.activeCurrencies().map((c) => c.currency_code)]);
    if (this.v().currency) codes.add(this.v().currency);
    return [...codes];
  });
  protected readonly step = computed(() => amountStep(this.currencies.decimalsFor(this.v().currency)));

  constructor() {
    if (this.editId) void this.load(this.editId);
  }

  private async load(id: string): Promise<void> {
    try {
      const fund = (await this.service.getFunds()).find((f) => f.id === id);
      if (!fund) throw new Error('لم يتم العثور على الحساب المالي');
      this.loadedCurrencyShown.set(fund.currency_code);
      this.locked.set(fund.is_currency_locked);
      this.form.reset({ name: fund.fund_name, type: fund.fund_type, currency: fund.currency_code || this.currencies.baseCurrencyCode(), order: String(fund.sort_order),
        isDefault: fund.is_default, active: fund.is_active, allowNegative: fund.allow_negative_balance, opening: String(fund['opening_balance'] ?? '0') });
      try {
        const o = await this.data.openingBalance(id);
        this.loadedOpening = o.amount;
        this.openingEditable.set(o.editable);
        this.form.reset({ ...this.v(), opening: o.amount });
        if (!o.editable) this.openingHint.set('يُعدَّل الرصيد الافتتاحي ما دام الصندوق بلا حركات.');
      } catch {
        this.openingEditable.set(false);
        this.openingHint.set('تعذّر التحقق من حركات الصندوق — أعد فتح الصفحة لتعديل الرصيد الافتتاحي.');
      }
    } catch (e) {
      this.notices.error(e instanceof Error && e.message === 'لم يتم العثور على الحساب المالي' ? e.message : 'تعذر تحميل بيانات الصندوق');
      this.form.markSaved();
      this.host.done(false, '/funds');
    } finally {
      this.loading.set(false);
    }
  }

  protected fill(name: string): void {
    this.form.patch({ name, type: 'bank' });
  }

  canLeave(): boolean | Promise<boolean> {
    return leaveWhenSaved(this.form, this.confirm);
  }

  protected close(): Promise<void> {
    return closeForm(this.form, this.confirm, this.host, '/funds');
  }

  async save(): Promise<void> {
    if (this.busy() || this.loading()) return;
    const v = this.v();
    this.nameError.set(v.name.trim() ? null : 'الرجاء إدخال اسم الصندوق');
    const opening = readSigned(v.opening || '0');
    this.openingError.set(opening === null ? 'أدخل مبلغاً رقمياً صالحاً' : null);
    if (this.nameError() || opening === null) return;
    this.busy.set(true);
    this.error.set(null);
    const decimals = this.currencies.decimalsFor(v.currency);
    const openingText = toText(decimal(opening), decimals);
    const fields: Record<string, unknown> = {
      fund_name: v.name.trim(), fund_type: v.type, sort_order: Number(readTypedNumber(v.order) ?? 0) || 0, is_default: v.isDefault, is_active: v.active,
      allow_negative_balance: v.allowNegative,
    };
    if (this.showCurrency() && !this.locked()) fields['currency_code'] = v.currency;
    try {
      if (this.editId) {
        await this.service.updateFund(this.editId, fields);
        if (this.openingEditable() && toText(decimal(this.loadedOpening), decimals) !== openingText) {
          await this.data.setOpeningBalance(this.editId, openingText);
        }
        this.notices.success(`تم حفظ تعديلات "${v.name.trim()}" بنجاح`);
      } else {
        await this.service.createFund(sign(decimal(openingText)) !== 0 ? { ...fields, opening_balance: openingText } : fields);
        this.notices.success(`تم إضافة الصندوق "${v.name.trim()}" بنجاح`);
      }
      this.form.markSaved();
      this.host.done(true, '/funds');
    } catch (e) {
      const body = errorBody(e);
      this.error.set(fieldText(body, 'currency_code') ?? fieldText(body, 'error') ?? fieldText(body, 'detail') ?? (this.editId ? 'فشل حفظ التعديلات' : 'فشل إضافة الصندوق'));
    } finally {
      this.busy.set(false);
    }
  }
}
