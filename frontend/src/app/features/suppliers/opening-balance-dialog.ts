import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { MoneyDecimals, Thousandths, moneyToText, toThousandthsOr } from '../../core/money';
import { NoticeService } from '../../core/notices/notice.service';
import { todayIn } from '../../core/regional/date-format';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit } from '../../shared';
import { serverMessage } from '../../domain/parties/party-store';
import { SupplierService } from '../../domain/suppliers/supplier.service';

type Row = Record<string, unknown>;

export interface OpeningBalanceData {
  supplier: Row;
  decimals: MoneyDecimals;
}

export type OpeningSide = 'credit' | 'debit';

export const OPENING_SAVED = 'تم ضبط الرصيد الافتتاحي وإعادة احتساب رصيد المورد بنجاح';
export const OPENING_FAILED = 'تعذّر تحديث الرصيد الافتتاحي';
export const OPENING_BAD_AMOUNT = 'أدخل مبلغاً صحيحاً لا يقل عن صفر';

/** A signed opening balance as the dialog shows it: its magnitude and side (a negative one is owed to the shop). */
export function openingOf(value: unknown): { amount: Thousandths; side: OpeningSide } {
  const signed = toThousandthsOr(value, 0);
  return { amount: Math.abs(signed), side: signed < 0 ? 'debit' : 'credit' };
}

/** The supplier's opening balance: what the shop owed them (credit) or they owed the shop (debit) when the books started. */
@Component({
  selector: 'app-opening-balance-dialog',
  imports: [KitDateInput, KitDialogFrame, KitFormField, KitMoneyInput, KitSubmit],
  template: `
    <kit-dialog-frame title="الرصيد الافتتاحي: " [subject]="name" testId="opening-balance">
      <div class="p-grid">
        <kit-form-field label="المبلغ"><kit-money-input testId="opening-amount" [decimals]="data.decimals" [(value)]="amount" /></kit-form-field>
        <kit-form-field label="الجهة">
          <select class="k-input" data-testid="opening-side" [value]="side()" (change)="side.set($any($event.target).value)">
            <option value="credit">دائن (مستحق للمورد علينا)</option>
            <option value="debit">مدين (لنا على المورد)</option>
          </select>
        </kit-form-field>
        <kit-form-field label="التاريخ"><kit-date-input testId="opening-date" [value]="date()" (valueChange)="date.set($event)" /></kit-form-field>
      </div>
      @if (error()) { <p class="p-error" role="alert" data-testid="dialog-error">{{ error() }}</p> }
      <div kitDialogActions>
        <button type="button" class="btn" (click)="ref.close()">إلغاء</button>
        <button type="button" class="btn btn--primary" data-testid="opening-submit" [disabled]="busy()" kitSubmit (kitSubmit)="save()">حفظ</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OpeningBalanceDialog {
  protected readonly data = inject<OpeningBalanceData>(DIALOG_DATA);
  protected readonly ref = inject<DialogRef<Row>>(DialogRef);
  private readonly suppliers = inject(SupplierService);
  private readonly notices = inject(NoticeService);
  private readonly settings = inject(StoreSettingsService);
  protected readonly name = String(this.data.supplier['supplier_name'] ?? '');
  private readonly start = openingOf(this.data.supplier['opening_balance']);
  protected readonly amount = signal<number | null>(this.start.amount);
  protected readonly side = signal<OpeningSide>(this.start.side);
  protected readonly date = signal(todayIn(this.settings.regionalSettings().timezone || 'UTC'));
  protected readonly busy = signal(false);
  protected readonly error = signal<string | null>(null);

  async save(): Promise<void> {
    if (this.busy()) return;
    const amount = this.amount();
    if (amount === null || amount < 0) {
      this.error.set(OPENING_BAD_AMOUNT);
      return;
    }
    this.busy.set(true);
    this.error.set(null);
    try {
      const saved = await this.suppliers.setOpeningBalance(String(this.data.supplier['id']), {
        amount: moneyToText(amount, this.data.decimals), opening_balance_type: this.side(), opening_balance_date: this.date(),
      });
      this.notices.success(OPENING_SAVED);
      this.ref.close(saved);
    } catch (e) {
      this.error.set(serverMessage(e, [], OPENING_FAILED));
    } finally {
      this.busy.set(false);
    }
  }
}
