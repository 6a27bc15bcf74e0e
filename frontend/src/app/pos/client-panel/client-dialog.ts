import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { FormsModule } from '@angular/forms';
import { MoneyDecimals } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { SoundService } from '../../core/notices/sound.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { ClientService } from '../../domain/clients/client.service';
import { ClientFormValue, checkClientForm, clientFields, formValueOf } from '../../domain/clients/client-form-model';
import { KitDialogFrame, KitFormField } from '../../shared';
import { TillClient } from '../../domain/clients/till-clients';
import { tillClientOf } from './till-client-choice';

export interface ClientDialogData {
  /** The client to edit; a new one without it. */
  client: TillClient | null;
  /** The new client's name as typed in the search box. */
  name?: string;
  currency: string;
  decimals: MoneyDecimals;
  /** Where the dialog is opened from a payment, the words for a phone the shop requires and was left empty. */
  phoneRequiredText?: string;
}

/** Adding a client at the counter or editing the selected one; closes with the saved client. */
@Component({
  selector: 'app-pos-client-modal',
  imports: [FormsModule, KitDialogFrame, KitFormField],
  template: `
    <kit-dialog-frame [title]="data.client ? 'تعديل بيانات الزبون' : 'إضافة زبون جديد'" testId="client-dialog" size="wide">
      <kit-form-field label="اسم الزبون *">
        <input class="k-input" data-testid="client-dialog-name" [ngModel]="v().name" (ngModelChange)="patch({ name: $event })" />
      </kit-form-field>
      <kit-form-field label="رقم الهاتف">
        <input class="k-input" dir="ltr" inputmode="tel" data-testid="client-dialog-phone" [ngModel]="v().phone" (ngModelChange)="patch({ phone: $event })" />
      </kit-form-field>
      <kit-form-field [label]="'سقف الدين المسموح (' + data.currency + ')'" hint="(0 أو فارغ = غير محدد)">
        <input class="k-input" inputmode="decimal" data-testid="client-dialog-limit" [ngModel]="v().debtLimit" (ngModelChange)="patch({ debtLimit: $event })" />
      </kit-form-field>
      <kit-form-field label="ملاحظات الزبون">
        <textarea class="k-input" rows="2" data-testid="client-dialog-notes" [ngModel]="v().notes" (ngModelChange)="patch({ notes: $event })"></textarea>
      </kit-form-field>
      @if (error()) { <p class="k-alert k-alert--error" role="alert" data-testid="client-dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="client-dialog-save" [disabled]="busy()" (click)="save()">
          {{ data.client ? 'حفظ التعديلات' : 'حفظ الزبون' }}
        </button>
      </div>
    </kit-dialog-frame>
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientDialog {
  protected readonly data = inject<ClientDialogData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<TillClient>>(DialogRef);
  private readonly service = inject(ClientService);
  private readonly settings = inject(StoreSettingsService);
  private readonly notices = inject(NoticeService);
  private readonly sounds = inject(SoundService);
  private readonly before = this.data.client ? { ...this.data.client, client_name: this.data.client.name } : null;
  protected readonly v = signal<ClientFormValue>({
    ...formValueOf(this.before, todayIn(this.settings.regionalSettings().timezone || 'UTC'), this.data.decimals),
    ...(this.data.client ? {} : { name: this.data.name ?? '' }),
  });
  protected readonly error = signal<string | null>(null);
  protected readonly busy = signal(false);

  protected patch(p: Partial<ClientFormValue>): void {
    this.v.update((v) => ({ ...v, ...p }));
  }

  protected async save(): Promise<void> {
    if (this.busy()) return;
    const problem = checkClientForm(this.v(), {
      phoneRequired: this.settings.settings().requireClientPhone, country: this.settings.regionalSettings().country_code || 'PS', decimals: this.data.decimals,
    });
    const phoneMissing = problem?.field === 'phone' && !this.v().phone.trim();
    this.error.set(phoneMissing && this.data.phoneRequiredText ? this.data.phoneRequiredText : (problem?.text ?? null));
    if (problem) return;
    const editing = this.data.client;
    const { opening_balance: _o, opening_balance_date: _d, ...fields } = clientFields(this.v(), { decimals: this.data.decimals, create: !editing, withOpening: false });
    if (!fields['notes']) fields['notes'] = '';
    this.busy.set(true);
    try {
      if (editing) {
        const saved = await this.service.updateClient(String(editing.id), fields, this.before!);
        this.notices.success('تم تحديث بيانات الزبون بنجاح');
        this.ref.close(tillClientOf({ ...editing, ...saved, client_name: saved['client_name'] ?? fields['client_name'] }));
      } else {
        const saved = await this.service.createClient(fields);
        this.sounds.play('saved');
        this.notices.success(`تمت إضافة الزبون "${String(fields['client_name'])}" بنجاح`);
        this.ref.close(tillClientOf(saved));
      }
    } catch {
      this.error.set(editing ? 'فشل تحديث بيانات الزبون' : 'فشل إنشاء الزبون');
      this.notices.error(editing ? 'فشل تحديث بيانات الزبون' : 'فشل إنشاء الزبون');
    } finally {
      this.busy.set(false);
    }
  }
}
