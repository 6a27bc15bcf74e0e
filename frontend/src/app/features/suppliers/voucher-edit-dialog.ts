import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, computed, inject, signal } from '@angular/core';
import { MoneyDecimals, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogFrame, KitFileInput, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { FundShortfallResolver, ShortfallError } from '../../domain/funds/shortfall-resolver';
import { Fund, fundsForMethod } from '../../domain/parties/funds';
import { serverMessage } from '../../domain/parties/party-store';
import { VoucherService } from '../../domain/parties/voucher.service';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { EDIT_METHODS, VOUCHER_EDITED, VOUCHER_EDIT_FAILED, editBody, editProblem } from './voucher-rules';

type Row = Record<string, unknown>;

export interface VoucherEditData {
  voucher: Row;
  funds: Fund[];
  decimals: MoneyDecimals;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

/** Editing a supplier payment voucher: amount, discount, method and its fund, cheque or transfer details, date, reference and notes. */
@Component({
  selector: 'app-voucher-edit-dialog',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit, KitFileInput],
  template: `
    <kit-dialog-frame title="تعديل سند صرف دفعة لمورد" testId="voucher-edit" size="wide">
      <p>{{ v['serial'] || 'بانتظار الترقيم' }} — {{ v['supplier_name'] || 'مورّد' }}</p>
      <div class="p-grid">
        <kit-form-field label="المبلغ"><kit-money-input testId="voucher-edit-amount" [decimals]="data.decimals" [(value)]="amount" /></kit-form-field>
        @if (hadDiscount) {
          <kit-form-field label="خصم"><kit-money-input testId="voucher-edit-discount" [decimals]="data.decimals" [(value)]="discount" /></kit-form-field>
        }
        <kit-form-field label="طريقة الدفع">
          <select class="k-input" data-testid="voucher-edit-method" [value]="method()" (change)="setMethod($any($event.target).value)">
            @for (m of methods; track m.id) { <option [value]="m.id">{{ m.label }}</option> }
          </select>
        </kit-form-field>
        <kit-form-field label="الصندوق">
          <select class="k-input" data-testid="voucher-edit-fund" [value]="fund()" (change)="fund.set($any($event.target).value)">
            @for (f of fundList(); track f.id) { <option [value]="f.id">{{ f.name }}</option> }
          </select>
        </kit-form-field>
        @if (method() === 'bank_transfer') {
          <kit-form-field label="حساب المورد">
            @if (accounts().length) {
              <select class="k-input" data-testid="voucher-edit-account" [value]="account()" (change)="account.set($any($event.target).value)">
                @for (a of accounts(); track a['id']) { <option [value]="a['id']">{{ a['bank_name'] }} — {{ a['iban'] || a['account_number'] }}</option> }
              </select>
            } @else { <span class="p-note">لا توجد حسابات بنكية مسجلة للمورد حالياً.</span> }
          </kit-form-field>
        }
        @if (method() === 'check') {
          <kit-form-field label="رقم الشيك"><input class="k-input" data-testid="voucher-edit-check" [value]="checkNumber()" (input)="checkNumber.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="البنك"><input class="k-input" [value]="bankName()" (input)="bankName.set($any($event.target).value)" /></kit-form-field>
          <kit-form-field label="تاريخ الاستحقاق"><kit-date-input [value]="dueDate()" (valueChange)="dueDate.set($event)" /></kit-form-field>
        }
        <kit-form-field label="رقم المرجع"><input class="k-input" [value]="reference()" (input)="reference.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="التاريخ"><kit-date-input testId="voucher-edit-date" [value]="date()" (valueChange)="date.set($event)" /></kit-form-field>
        <kit-form-field label="ملاحظات"><input class="k-input" data-testid="voucher-edit-notes" [value]="notes()" (input)="notes.set($any($event.target).value)" /></kit-form-field>
        <kit-form-field label="صورة الإشعار">
          @if (hadImage && !removeImage() && !newImage()) {
            <span class="p-row"><span class="p-note" data-testid="voucher-edit-image-kept">صورة مرفقة</span>
              <button type="button" class="btn btn--small" data-testid="voucher-edit-image-remove" (click)="removeImage.set(true)">حذف الصورة</button></span>
          }
          @if (removeImage()) { <span class="p-note" data-testid="voucher-edit-image-removed">تُحذف الصورة عند الحفظ</span> }
          <kit-file-input accept="image/*" testId="voucher-edit-image" (picked)="pickImage($event)" />
        </kit-form-field>
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="voucher-edit-submit" [disabled]="busy()" kitSubmit (kitSubmit)="send()">حفظ التعديل</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class VoucherEditDialog {
  protected readonly data = inject<VoucherEditData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly vouchers = inject(VoucherService);
  private readonly suppliers = inject(SupplierService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  private readonly shortfall = inject(FundShortfallResolver);
  protected readonly v = this.data.voucher;
  protected readonly methods = EDIT_METHODS;
  protected readonly hadDiscount = toThousandthsOr(this.v['discount'], 0) > 0;
  protected readonly amount = signal<number | null>(toThousandthsOr(this.v['amount'], 0));
  protected readonly discount = signal<number | null>(toThousandthsOr(this.v['discount'], 0));
  protected readonly method = signal(EDIT_METHODS.some((m) => m.id === this.v['payment_method']) ? String(this.v['payment_method']) : 'cash');
  protected readonly fundList = computed(() => fundsForMethod(this.data.funds, this.method()).list);
  protected readonly fund = signal(this.fittingFund(this.method(), text(this.v['fund'])));
  protected readonly accounts = signal<Row[]>([]);
  protected readonly account = signal(text(this.v['supplier_bank_account']));
  protected readonly checkNumber = signal(text(this.v['check_number']));
  protected readonly bankName = signal(text(this.v['bank_name']));
  protected readonly dueDate = signal(text(this.v['due_date']).slice(0, 10));
  protected readonly reference = signal(text(this.v['reference_number']));
  protected readonly notes = signal(text(this.v['notes']));
  protected readonly date = signal(text(this.v['payment_date']).slice(0, 10) || todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    const supplier = text(this.v['supplier']);
    if (supplier) {
      void this.suppliers.getBankAccounts(supplier).then((list) => {
        this.accounts.set(list);
        if (!this.account() && list.length) this.account.set(text((list.find((a) => a['is_default'] === true) ?? list[0])['id']));
      }, () => undefined);
    }
  }

  /** The voucher's fund when it fits the method, else the first that does. */
  private fittingFund(method: string, current: string): string {
    const { list, preferred } = fundsForMethod(this.data.funds, method);
    return list.some((f) => f.id === current) ? current : preferred?.id ?? '';
  }

  protected setMethod(m: string): void {
    this.method.set(m);
    this.fund.set(this.fittingFund(m, this.fund()));
  }

  protected readonly hadImage = Boolean(this.v['receipt_image']);
  protected readonly newImage = signal<File | null>(null);
  protected readonly removeImage = signal(false);

  protected pickImage(event: Event): void {
    this.newImage.set((event.target as HTMLInputElement).files?.[0] ?? null);
    if (this.newImage()) this.removeImage.set(false);
  }

  async send(): Promise<void> {
    if (this.busy()) return;
    const edit = {
      amount: this.amount() ?? 0, discount: this.hadDiscount ? this.discount() ?? 0 : 0, method: this.method(), fund: this.fund(), date: this.date(),
      reference: this.reference(), notes: this.notes(), bankAccount: this.account(), checkNumber: this.checkNumber(), bankName: this.bankName(), dueDate: this.dueDate(),
    };
    const problem = editProblem(edit);
    this.error.set(problem);
    if (problem) return;
    this.busy.set(true);
    try {
      // The stored picture stays unless a new one is chosen or it is taken away.
      const body = { ...editBody(edit, this.data.decimals), ...(this.removeImage() && !this.newImage() ? { receipt_image: null } : {}) };
      const fund = this.data.funds.find((f) => f.id === edit.fund);
      const saved = await this.shortfall.save((a) => this.vouchers.updateSupplierPayment(this.v, a.autoFeed ? { ...body, auto_feed: true } : body, this.newImage()),
        { id: edit.fund, name: fund?.name });
      if (saved === undefined) return;
      this.notices.success(VOUCHER_EDITED);
      this.ref.close(saved);
    } catch (e) {
      this.error.set(e instanceof ShortfallError ? e.message : serverMessage(e, ['non_field_errors', 'discount', 'amount'], VOUCHER_EDIT_FAILED));
    } finally {
      this.busy.set(false);
    }
  }
}
