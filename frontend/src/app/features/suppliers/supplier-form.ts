import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { ActivatedRoute, Router } from '@angular/router';
import { MoneyDecimals, moneyToText, toThousandthsOr, toWesternDigits } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { storedPhone } from '../../core/regional/phone';
import { nameText } from '../../core/regional/user-text';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { KitDateInput, KitForm, KitFormField, KitSubmit, readMoneyEntry } from '../../shared';
import { askToLeave } from '../parties/address-filter';
import { serverMessage } from '../../domain/parties/party-store';
import { SupplierService } from '../../domain/suppliers/supplier.service';

type Row = Record<string, unknown>;

const TEXT_FIELDS = ['supplier_name', 'contact_person', 'phone', 'email', 'address', 'tax_number', 'notes'] as const;
const LABELS: Record<(typeof TEXT_FIELDS)[number], string> = {
  supplier_name: 'اسم المورد', contact_person: 'الشخص المسؤول', phone: 'الهاتف', email: 'البريد الإلكتروني', address: 'العنوان', tax_number: 'الرقم الضريبي', notes: 'ملاحظات',
};

export interface SupplierFormValue extends Record<(typeof TEXT_FIELDS)[number], string> {
  creditLimit: string;
  terms: string;
  allowClearing: boolean;
  active: boolean;
  openingAmount: string;
  /** "credit": the shop owes the supplier; "debit": the supplier owes the shop. */
  openingSide: 'credit' | 'debit';
  openingDate: string;
}

function amountOf(text: string, decimals: MoneyDecimals): number {
  const e = readMoneyEntry(text, decimals);
  return e && e.ok ? e.value : 0;
}

/** The fields sent for a supplier: empty texts left out, whole days of terms, the opening balance negated for the debit side. */
export function supplierFields(v: SupplierFormValue, o: { decimals: MoneyDecimals; create: boolean; withOpening: boolean }): Row {
  const out: Row = {};
  for (const f of TEXT_FIELDS) {
    const t = f === 'supplier_name' ? nameText(v[f]) : f === 'phone' ? storedPhone(v[f]) : v[f].trim();
    if (t) out[f] = t;
  }
  out['credit_limit'] = Number(moneyToText(amountOf(v.creditLimit, o.decimals), o.decimals));
  out['payment_terms_days'] = Math.max(0, Math.floor(Number(toWesternDigits(v.terms)) || 0));
  out['allow_clearing'] = v.allowClearing;
  out['is_active'] = o.create ? true : v.active;
  if (o.create || o.withOpening) {
    const amount = amountOf(v.openingAmount, o.decimals);
    out['opening_balance'] = moneyToText(v.openingSide === 'debit' ? -amount : amount, o.decimals);
    out['opening_balance_date'] = v.openingDate;
  }
  return out;
}

/** Adding or editing a supplier. */
@Component({
  selector: 'app-supplier-form',
  imports: [KitDateInput, KitFormField, KitSubmit, KitForm],
  template: `
    <section class="p-screen p-form" data-testid="supplier-form" kitForm>
      <header class="p-head"><h1>{{ editId ? 'تعديل بيانات المورد' : 'إضافة مورد جديد' }}</h1></header>
      <div class="p-card">
        <div class="p-grid">
          @for (f of fields; track f) {
            <kit-form-field [label]="labels[f]" [required]="f === 'supplier_name'">
              <input class="k-input" [attr.data-testid]="'supplier-' + f" [attr.dir]="f === 'phone' || f === 'email' ? 'ltr' : null" [value]="v()[f]" (input)="set(f, $any($event.target).value)" />
            </kit-form-field>
          }
          <kit-form-field label="سقف الائتمان"><input class="k-input" inputmode="decimal" [value]="v().creditLimit" (input)="set('creditLimit', $any($event.target).value)" /></kit-form-field>
          <kit-form-field label="مدة السداد (أيام)"><input class="k-input" inputmode="numeric" data-testid="supplier-terms" [value]="v().terms" (input)="set('terms', $any($event.target).value)" /></kit-form-field>
        </div>
        @if (openingEditable()) {
          <div class="p-grid">
            <kit-form-field label="الرصيد الافتتاحي"><input class="k-input" inputmode="decimal" data-testid="supplier-opening" [value]="v().openingAmount" (input)="set('openingAmount', $any($event.target).value)" /></kit-form-field>
            <kit-form-field label="جهة الرصيد">
              <div class="p-seg" role="group">
                <button type="button" data-testid="supplier-opening-credit" [attr.aria-pressed]="v().openingSide === 'credit'" (click)="set('openingSide', 'credit')">له علينا</button>
                <button type="button" data-testid="supplier-opening-debit" [attr.aria-pressed]="v().openingSide === 'debit'" (click)="set('openingSide', 'debit')">لنا عليه</button>
              </div>
            </kit-form-field>
            <kit-form-field label="تاريخ الرصيد الافتتاحي"><kit-date-input [value]="v().openingDate" (valueChange)="set('openingDate', $event)" /></kit-form-field>
          </div>
        }
        <label class="p-row"><input type="checkbox" [checked]="v().allowClearing" (change)="set('allowClearing', $any($event.target).checked)" /> يقبل المقاصة من دفعات الزبائن</label>
        @if (editId) { <label class="p-row"><input type="checkbox" [checked]="v().active" (change)="set('active', $any($event.target).checked)" /> مورد فعّال</label> }
        @if (error()) { <p class="p-error" role="alert" data-testid="form-error">{{ error() }}</p> }
        <div class="p-row">
          <button type="button" class="btn btn--primary" data-testid="supplier-save" [disabled]="busy()" kitSubmit (kitSubmit)="save()">حفظ</button>
          <button type="button" class="btn" (click)="router.navigate(['/suppliers'])">رجوع</button>
        </div>
      </div>
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SupplierFormComponent implements LeaveCheck {
  private readonly route = inject(ActivatedRoute);
  protected readonly router = inject(Router);
  private readonly suppliers = inject(SupplierService);
  private readonly notices = inject(NoticeService);
  private readonly confirm = inject(ConfirmService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  protected readonly fields = TEXT_FIELDS;
  protected readonly labels = LABELS;
  protected readonly editId = this.route.snapshot.paramMap.get('id');
  protected readonly v = signal<SupplierFormValue>({
    supplier_name: '', contact_person: '', phone: '', email: '', address: '', tax_number: '', notes: '', creditLimit: '', terms: '',
    allowClearing: false, active: true, openingAmount: '', openingSide: 'credit', openingDate: todayIn(this.settings.regionalSettings().timezone || 'UTC'),
  });
  private initial = JSON.stringify(this.v());
  private loaded: Row | null = null;
  private saved = false;
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);
  protected readonly openingEditable = computed(() => {
    this.auth.currentUser();
    return !this.editId || this.auth.can('accounting.party_opening');
  });

  constructor() {
    if (this.editId) void this.load(this.editId);
  }

  private async load(id: string): Promise<void> {
    try {
      const s = await this.suppliers.getSupplier(id);
      this.loaded = s;
      const opening = toThousandthsOr(s['opening_balance'], 0);
      const d = this.settings.shopDecimals();
      this.v.update((v) => ({
        ...v, ...Object.fromEntries(TEXT_FIELDS.map((f) => [f, String(s[f] ?? '')])),
        creditLimit: toThousandthsOr(s['credit_limit'], 0) ? moneyToText(toThousandthsOr(s['credit_limit'], 0), d) : '', terms: String(s['payment_terms_days'] ?? ''),
        allowClearing: s['allow_clearing'] === true, active: s['is_active'] !== false, openingAmount: opening ? moneyToText(Math.abs(opening), d) : '',
        openingSide: opening < 0 ? 'debit' : 'credit', openingDate: String(s['opening_balance_date'] ?? '') || v.openingDate,
      }));
      this.initial = JSON.stringify(this.v());
    } catch {
      this.notices.error('تعذر تحميل بيانات المورد');
      this.saved = true;
      void this.router.navigate(['/suppliers']);
    }
  }

  protected set<K extends keyof SupplierFormValue>(key: K, value: SupplierFormValue[K]): void {
    this.v.update((v) => ({ ...v, [key]: value }));
  }

  canLeave(): boolean | Promise<boolean> {
    if (this.saved || JSON.stringify(this.v()) === this.initial) return true;
    return askToLeave(this.confirm);
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const name = nameText(this.v().supplier_name);
    if (!name) return void this.error.set('الرجاء إدخال اسم المورد');
    const d = this.settings.shopDecimals();
    for (const text of [this.v().openingAmount, this.v().creditLimit]) {
      const e = text.trim() ? readMoneyEntry(text, d) : null;
      if (e && !e.ok) return void this.error.set(e.error);
    }
    this.error.set(null);
    this.busy.set(true);
    try {
      const fields = supplierFields(this.v(), { decimals: d, create: !this.editId, withOpening: this.openingEditable() });
      if (this.editId) await this.suppliers.updateSupplier(this.editId, fields, this.loaded ?? {});
      else await this.suppliers.createSupplier(fields);
      this.notices.success(`${this.editId ? 'تم تعديل بيانات المورد' : 'تم إضافة المورد'} "${name}" بنجاح`);
      this.saved = true;
      void this.router.navigate(['/suppliers']);
    } catch (e) {
      this.error.set(serverMessage(e, ['opening_balance', 'opening_balance_date', 'supplier_name'], this.editId ? 'فشل تعديل بيانات المورد' : 'فشل إضافة المورد'));
    } finally {
      this.busy.set(false);
    }
  }
}
