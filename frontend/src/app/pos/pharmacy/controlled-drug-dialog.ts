import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { KitDialogFrame, KitFormField } from '../../shared';
import { ControlledForm, controlledRefusal, emptyControlledForm, trimmedForm } from './pharmacy-rules';

export interface ControlledDrugDialogData {
  names: string[];
  /** The shop's date, ISO. */
  today: string;
}

type Field = { key: keyof ControlledForm; label: string; type?: string };

const FIELDS: Field[] = [
  { key: 'patient_name', label: 'اسم المريض الرباعي *' }, { key: 'patient_national_id', label: 'رقم هوية / جواز المريض *' }, { key: 'patient_phone', label: 'هاتف المريض', type: 'tel' },
  { key: 'doctor_name', label: 'اسم الطبيب المعالج *' }, { key: 'doctor_license', label: 'رقم ترخيص الطبيب' }, { key: 'prescription_number', label: 'رقم الوصفة *' },
  { key: 'prescription_date', label: 'تاريخ الوصفة *', type: 'date' }, { key: 'notes', label: 'ملاحظات' },
];

/** The dispensing record of the controlled medicines in a sale, kept in the inspection register. */
@Component({
  selector: 'app-controlled-drug-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame title="صرف دواء مراقب" testId="controlled-dialog" size="wide">
      <p class="muted">بيانات المريض والوصفة تُسجَّل في سجل التفتيش الرسمي</p>
      <p>الأدوية المراقبة في هذه الفاتورة:</p>
      <ul data-testid="controlled-lines">@for (n of data.names; track $index) { <li>{{ n }}</li> }</ul>
      <div class="cd-grid">
        @for (f of fields; track f.key) {
          <kit-form-field [label]="f.label">
            <input class="k-input" [type]="f.type ?? 'text'" [attr.data-testid]="'cd-' + f.key" [value]="form()[f.key]" (input)="set(f.key, $any($event.target).value)" />
          </kit-form-field>
        }
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(undefined)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="cd-confirm" (click)="submit()">تسجيل الصرف ومتابعة البيع</button>
      </div>
    </kit-dialog-frame>
  `,
  styles: `.cd-grid { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 0 12px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ControlledDrugDialog {
  protected readonly data = inject<ControlledDrugDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<ControlledForm | undefined>>(DialogRef);
  protected readonly fields = FIELDS;
  protected readonly form = signal<ControlledForm>(emptyControlledForm(this.data.today));
  protected readonly error = signal<string | null>(null);

  protected set(key: keyof ControlledForm, value: string): void {
    this.form.set({ ...this.form(), [key]: value });
  }

  protected submit(): void {
    const refusal = controlledRefusal(this.form(), this.data.today);
    this.error.set(refusal);
    if (!refusal) this.ref.close(trimmedForm(this.form()));
  }
}
