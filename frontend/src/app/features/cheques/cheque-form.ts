import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDateInput, KitDialogFrame, KitFormField, KitSubmit } from '../../shared';
import { Cheque, ChequeForm, ChequeType, chequeFormError, switchType } from './cheque-rules';

/** The new or edited cheque's fields; closes with the form when its checks pass. */
@Component({
  selector: 'app-cheque-form',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitSubmit],
  template: `
    <kit-dialog-frame [title]="input.editing ? 'تعديل الشيك' : 'شيك جديد'" testId="cheque-form">
      @if (!input.editing) {
        <div class="p-seg" role="group">
          <button type="button" data-testid="cheque-type-incoming" [attr.aria-pressed]="form().type === 'incoming'" (click)="type('incoming')">وارد (ورقة قبض)</button>
          <button type="button" data-testid="cheque-type-outgoing" [attr.aria-pressed]="form().type === 'outgoing'" (click)="type('outgoing')">صادر (ورقة دفع)</button>
        </div>
      }
      <kit-form-field label="رقم الشيك" [required]="true"><input class="k-input" data-testid="cheque-number" [value]="form().cheque_number" (input)="setText('cheque_number', $event)" /></kit-form-field>
      <kit-form-field label="البنك"><input class="k-input" data-testid="cheque-bank" placeholder="بنك عام" [value]="form().bank_name" (input)="setText('bank_name', $event)" /></kit-form-field>
      <kit-form-field label="المبلغ" [required]="true"><input class="k-input" inputmode="decimal" data-testid="cheque-amount" [value]="form().amount" (input)="setText('amount', $event)" /></kit-form-field>
      <kit-form-field label="تاريخ الاستحقاق"><kit-date-input testId="cheque-due" [value]="form().due_date" (valueChange)="set('due_date', $event)" /></kit-form-field>
      <kit-form-field label="الساحب"><input class="k-input" data-testid="cheque-drawer" [value]="form().drawer_name" (input)="setText('drawer_name', $event)" /></kit-form-field>
      <kit-form-field label="المستفيد"><input class="k-input" data-testid="cheque-beneficiary" [value]="form().beneficiary_name" (input)="setText('beneficiary_name', $event)" /></kit-form-field>
      <kit-form-field label="ملاحظات"><input class="k-input" [value]="form().notes" (input)="setText('notes', $event)" /></kit-form-field>
      @if (error()) { <p class="p-error" role="alert" data-testid="cheque-form-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="cheque-save" kitSubmit (kitSubmit)="save()">حفظ الشيك</button>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ChequeFormDialog {
  protected readonly ref = inject(DialogRef);
  protected readonly input = inject<{ form: ChequeForm; shop: string; editing?: Cheque }>(DIALOG_DATA);
  protected readonly form = signal<ChequeForm>(this.input.form);
  protected readonly error = signal<string | null>(null);

  protected setText(key: keyof ChequeForm, e: Event): void {
    this.set(key, (e.target as HTMLInputElement).value);
  }

  protected set(key: keyof ChequeForm, value: string): void {
    this.form.update((f) => ({ ...f, [key]: value }));
  }

  protected type(t: ChequeType): void {
    this.form.update((f) => switchType(f, t, this.input.shop));
  }

  protected save(): void {
    const problem = chequeFormError(this.form());
    if (problem) { this.error.set(problem); return; }
    this.ref.close(this.form());
  }
}
