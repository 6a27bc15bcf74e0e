import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { KitDialogFrame, KitFormField } from '../../shared';
import { SupplierService } from '../../domain/suppliers/supplier.service';

type Row = Record<string, unknown>;

export interface BankAccountForm {
  bank_key: string;
  bank_name: string;
  account_type: string;
  account_holder_name: string;
  iban: string;
  account_number: string;
  branch_name_or_code: string;
  is_default: boolean;
  notes: string;
}

const CASH_BOX_NAME = 'صندوق خاص بالمورد';

/** The new account's start: Bank of Palestine, a bank account, the supplier as holder. */
export function newAccount(holder: string): BankAccountForm {
  return { bank_key: 'bop', bank_name: 'بنك فلسطين', account_type: 'bank', account_holder_name: holder, iban: '', account_number: '', branch_name_or_code: '', is_default: false, notes: '' };
}

/** The account after its type changed: a cash box takes its own key and, unless named already, its name. */
export function withType(a: BankAccountForm, type: string): BankAccountForm {
  if (type !== 'cash_box') return { ...a, account_type: type };
  const name = !a.bank_name.trim() || a.bank_name === 'بنك فلسطين' ? CASH_BOX_NAME : a.bank_name;
  return { ...a, account_type: type, bank_key: 'supplier_cash_box', bank_name: name };
}

/** The first problem of an account, or null. */
export function accountProblem(a: BankAccountForm): string | null {
  const cashBox = a.account_type === 'cash_box';
  if (!a.bank_name.trim()) return cashBox ? 'يرجى كتابة اسم صندوق المورد' : 'يرجى كتابة اسم البنك أو المحفظة';
  if (!a.account_holder_name.trim()) return 'يرجى كتابة اسم المستفيد';
  if (!cashBox && !a.iban.trim() && !a.account_number.trim()) return 'يرجى كتابة رقم الآيبان أو رقم الحساب على الأقل';
  return null;
}

/** Adding a bank account (or a cash box) to a supplier. */
@Component({
  selector: 'app-bank-account-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="'حسابات المورد: ' + (data['supplier_name'] ?? '')" testId="bank-account-dialog" size="wide">
      @for (acc of existing(); track acc['id']) {
        <p class="p-card p-note" data-testid="bank-account">{{ acc['bank_name'] }} — <bdi dir="ltr">{{ acc['iban'] || acc['account_number'] }}</bdi> @if (acc['is_default']) { <span class="p-tag">افتراضي</span> }</p>
      }
      <div class="p-grid">
        <kit-form-field label="النوع">
          <select class="k-input" data-testid="bank-type" [value]="a().account_type" (change)="a.set(withType(a(), $any($event.target).value))">
            <option value="bank">حساب بنكي</option><option value="wallet">محفظة إلكترونية</option><option value="cash_box">صندوق خاص بالمورد</option>
          </select>
        </kit-form-field>
        <kit-form-field label="اسم البنك"><input class="k-input" data-testid="bank-name" [value]="a().bank_name" (input)="set('bank_name', $any($event.target).value)" /></kit-form-field>
        <kit-form-field label="اسم المستفيد"><input class="k-input" data-testid="bank-holder" [value]="a().account_holder_name" (input)="set('account_holder_name', $any($event.target).value)" /></kit-form-field>
        @if (a().account_type !== 'cash_box') {
          <kit-form-field label="الآيبان"><input class="k-input" dir="ltr" data-testid="bank-iban" [value]="a().iban" (input)="set('iban', $any($event.target).value)" /></kit-form-field>
        }
        <kit-form-field label="رقم الحساب"><input class="k-input" dir="ltr" data-testid="bank-number" [value]="a().account_number" (input)="set('account_number', $any($event.target).value)" /></kit-form-field>
      </div>
      <label class="p-row"><input type="checkbox" [checked]="a().is_default" (change)="a.set({ ...a(), is_default: $any($event.target).checked })" /> حساب افتراضي</label>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
        <button type="button" class="btn btn--primary" data-testid="bank-save" [disabled]="busy()" (click)="save()">إضافة الحساب</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankAccountDialog {
  protected readonly data = inject<Row>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly suppliers = inject(SupplierService);
  private readonly notices = inject(NoticeService);
  protected readonly withType = withType;
  protected readonly a = signal(newAccount(String(this.data['supplier_name'] ?? '')));
  protected readonly existing = signal<Row[]>(Array.isArray(this.data['bank_accounts']) ? (this.data['bank_accounts'] as Row[]) : []);
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  protected set(key: keyof BankAccountForm, value: string): void {
    this.a.update((a) => ({ ...a, [key]: value }));
  }

  async save(): Promise<void> {
    if (this.busy()) return;
    const problem = accountProblem(this.a());
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      const { iban, ...rest } = this.a();
      const saved = await this.suppliers.addBankAccount(String(this.data['id']), this.a().account_type === 'cash_box' ? rest : { ...rest, iban });
      this.notices.success('تم إضافة الحساب للمورد بنجاح ✅');
      this.ref.close(saved);
    } catch {
      this.error.set('تعذر إضافة الحساب');
    } finally {
      this.busy.set(false);
    }
  }
}
