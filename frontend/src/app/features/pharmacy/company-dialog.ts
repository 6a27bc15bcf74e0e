import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NoticeService } from '../../core/notices/notice.service';
import { InsuranceCompany } from '../../domain/payment/insurance';
import { InsuranceCompaniesService } from '../../domain/payment/insurance-companies.service';
import { KitDialogFrame, KitFormField } from '../../shared';
import { refusalText } from './refusal';

type Editable = Pick<InsuranceCompany, 'name' | 'code' | 'phone' | 'email' | 'discount_percentage' | 'notes' | 'is_active'>;

/** A new insurance company, or one edited. */
@Component({
  selector: 'app-company-dialog',
  imports: [KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="data.company ? 'تعديل شركة التأمين' : 'شركة تأمين جديدة'" testId="company-dialog" size="wide">
      <div class="p-grid">
        <kit-form-field label="اسم الشركة"><input class="k-input" data-testid="company-name" [value]="form().name" (input)="set('name', $event)" /></kit-form-field>
        <kit-form-field label="الرمز"><input class="k-input" dir="ltr" data-testid="company-code" [value]="form().code" (input)="set('code', $event)" /></kit-form-field>
        <kit-form-field label="الهاتف"><input class="k-input" dir="ltr" data-testid="company-phone" [value]="form().phone" (input)="set('phone', $event)" /></kit-form-field>
        <kit-form-field label="البريد الإلكتروني"><input class="k-input" dir="ltr" data-testid="company-email" [value]="form().email" (input)="set('email', $event)" /></kit-form-field>
        <kit-form-field label="نسبة الخصم %"><input class="k-input" dir="ltr" inputmode="decimal" data-testid="company-discount" [value]="form().discount_percentage" (input)="set('discount_percentage', $event)" /></kit-form-field>
      </div>
      <kit-form-field label="ملاحظات"><input class="k-input" data-testid="company-notes" [value]="form().notes" (input)="set('notes', $event)" /></kit-form-field>
      <label class="p-row"><input type="checkbox" [checked]="form().is_active !== false" (change)="form.update((f) => ({ ...f, is_active: !(f.is_active !== false) }))" /> فعّالة</label>
      @if (error()) { <p class="p-error" role="alert" data-testid="company-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close(false)">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="company-save" [disabled]="busy()" (click)="save()">حفظ</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CompanyDialog {
  protected readonly data = inject<{ company: InsuranceCompany | null }>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<boolean>>(DialogRef);
  private readonly companies = inject(InsuranceCompaniesService);
  private readonly notices = inject(NoticeService);
  protected readonly form = signal<Editable>({
    name: this.data.company?.name ?? '', code: this.data.company?.code ?? '', phone: this.data.company?.phone ?? '', email: this.data.company?.email ?? '',
    discount_percentage: this.data.company?.discount_percentage ?? '0', notes: this.data.company?.notes ?? '', is_active: this.data.company?.is_active ?? true,
  });
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  protected set(field: keyof Editable, event: Event): void {
    const value = (event.target as HTMLInputElement).value;
    this.form.update((f) => ({ ...f, [field]: value }));
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const f = this.form();
    if (!f.name.trim()) {
      this.error.set('اسم الشركة مطلوب.');
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      await this.companies.saveCompany({ ...f, name: f.name.trim(), id: this.data.company?.id });
      this.notices.success('حُفظت شركة التأمين');
      this.ref.close(true);
    } catch (e) {
      this.error.set(refusalText(e, 'تعذّر حفظ الشركة.'));
    } finally {
      this.busy.set(false);
    }
  }
}
