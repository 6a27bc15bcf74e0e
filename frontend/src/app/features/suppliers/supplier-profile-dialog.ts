import { MoneyPipe } from '../../core/regional/regional-pipes';
import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { Router } from '@angular/router';
import { formatDate } from '../../core/regional/date-format';
import { AuthService } from '../../core/session/auth.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { InvoiceTimelineService } from '../../printing/timeline/invoice-timeline.service';
import { KitDialogFrame, KitDialogService } from '../../shared';
import { PartyStore } from '../../domain/parties/party-store';
import { SupplierService } from '../../domain/suppliers/supplier.service';
import { PROFILE_METHODS, PROFILE_PAYMENT_TYPES, profileLabel } from './supplier-profile';
import { VoucherEditData, VoucherEditDialog } from './voucher-edit-dialog';
import { editable } from './voucher-rules';

type Row = Record<string, unknown>;
type Tab = 'purchases' | 'payments' | 'returns';

export const PROFILE_FAILED = 'تعذّر جلب الملف الشامل للمورد';

/** A supplier's whole file: balance and totals, its purchases (with their timelines), payments (editable) and returns. */
@Component({
  selector: 'app-supplier-profile-dialog',
  imports: [MoneyPipe, KitDialogFrame],
  template: `
    <kit-dialog-frame title="الملف الشامل: " [subject]="name" testId="supplier-profile" size="large">
      @if (error()) {
        <p class="p-error" role="alert" data-testid="profile-error">{{ error() }}</p>
      } @else if (profile(); as p) {
        <div class="p-summary">
          <div class="p-card"><span class="muted">الرصيد</span><strong data-testid="profile-balance">{{ supplier()['balance'] | money }}</strong></div>
          <div class="p-card"><span class="muted">المشتريات</span><strong>{{ totals()['purchases'] | money }}</strong></div>
          <div class="p-card"><span class="muted">المدفوع</span><strong>{{ totals()['payments'] | money }}</strong></div>
          <div class="p-card"><span class="muted">المرتجعات</span><strong>{{ totals()['returns'] | money }}</strong></div>
        </div>
        <div class="p-tabs" role="tablist">
          @for (t of tabs; track t.id) {
            <button type="button" role="tab" [attr.data-testid]="'profile-tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="tab.set(t.id)">{{ t.label }}</button>
          }
        </div>
        <table class="kit-plain-table">
          @switch (tab()) {
            @case ('purchases') {
              <thead><tr><th>التاريخ</th><th>الرقم</th><th>الدفع</th><th class="num">المبلغ</th><th></th></tr></thead>
              <tbody>
                @for (r of rows('purchases'); track r['id']) {
                  <tr data-testid="profile-purchase">
                    <td>{{ day(r['purchase_date']) }}</td><td><bdi dir="ltr">{{ r['serial'] || '—' }}</bdi></td><td>{{ type(r['payment_type']) }}</td>
                    <td class="num">{{ r['amount'] | money }}</td>
                    <td>@if (timeline.canOpen('purchase')) { <button type="button" class="btn btn--small" data-testid="profile-purchase-timeline" (click)="timeline.openPurchase(r['id'], r)">السجل</button> }</td>
                  </tr>
                } @empty { <tr><td colspan="5" class="p-note">لا مشتريات</td></tr> }
              </tbody>
            }
            @case ('payments') {
              <thead><tr><th>التاريخ</th><th>الرقم</th><th>الطريقة</th><th class="num">المبلغ</th><th></th></tr></thead>
              <tbody>
                @for (r of rows('payments'); track r['id']) {
                  <tr data-testid="profile-payment">
                    <td>{{ day(r['payment_date']) }}</td><td><bdi dir="ltr">{{ r['serial'] || '—' }}</bdi></td><td>{{ method(r['payment_method']) }}</td>
                    <td class="num">{{ r['amount'] | money }}</td>
                    <td>@if (r['is_cancelled']) { <span class="p-note">ملغى</span> } @else if (canPay() && editable(r)) { <button type="button" class="btn btn--small" data-testid="profile-payment-edit" (click)="edit(r)">تعديل</button> }</td>
                  </tr>
                } @empty { <tr><td colspan="5" class="p-note">لا دفعات</td></tr> }
              </tbody>
            }
            @case ('returns') {
              <thead><tr><th>التاريخ</th><th>الرقم</th><th class="num">المبلغ</th></tr></thead>
              <tbody>
                @for (r of rows('returns'); track r['id']) {
                  <tr data-testid="profile-return"><td>{{ day(r['return_date']) }}</td><td><bdi dir="ltr">{{ r['serial'] || '—' }}</bdi></td><td class="num">{{ r['total_amount'] | money }}</td></tr>
                } @empty { <tr><td colspan="3" class="p-note">لا مرتجعات</td></tr> }
              </tbody>
            }
          }
        </table>
      } @else {
        <p class="p-note">جارٍ التحميل...</p>
      }
      <div kitDialogActions>
        <button type="button" class="btn btn--primary" data-testid="profile-statement" (click)="statement()">كشف الحساب</button>
        <button type="button" class="btn" (click)="ref.close()">إغلاق</button>
      </div>
    </kit-dialog-frame>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SupplierProfileDialog {
  private readonly data = inject<{ id: string; name: string }>(DIALOG_DATA);
  protected readonly ref = inject(DialogRef);
  private readonly suppliers = inject(SupplierService);
  private readonly parties = inject(PartyStore);
  private readonly dialogs = inject(KitDialogService);
  private readonly settings = inject(StoreSettingsService);
  private readonly auth = inject(AuthService);
  private readonly router = inject(Router);
  protected readonly timeline = inject(InvoiceTimelineService);
  protected readonly name = this.data.name;
  protected readonly tabs: readonly { id: Tab; label: string }[] = [
    { id: 'purchases', label: 'المشتريات' }, { id: 'payments', label: 'الدفعات' }, { id: 'returns', label: 'المرتجعات' },
  ];
  protected readonly tab = signal<Tab>('purchases');
  protected readonly profile = signal<Row | null>(null);
  protected readonly error = signal<string | null>(null);
  protected readonly editable = editable;

  constructor() {
    void this.load();
  }

  private async load(): Promise<void> {
    try {
      this.profile.set(await this.suppliers.getSupplier360(this.data.id));
      this.error.set(null);
    } catch {
      this.error.set(PROFILE_FAILED);
    }
  }

  protected supplier(): Row {
    return (this.profile()?.['supplier'] as Row) ?? {};
  }

  protected totals(): Row {
    return (this.profile()?.['totals'] as Row) ?? {};
  }

  protected rows(tab: Tab): Row[] {
    const list = this.profile()?.[tab];
    return Array.isArray(list) ? (list as Row[]) : [];
  }

  protected day(v: unknown): string {
    return formatDate(v, this.settings.regionalSettings());
  }

  protected type(v: unknown): string {
    return profileLabel(PROFILE_PAYMENT_TYPES, v);
  }

  protected method(v: unknown): string {
    return profileLabel(PROFILE_METHODS, v);
  }

  protected canPay(): boolean {
    this.auth.currentUser();
    return this.auth.can('suppliers.pay');
  }

  protected async edit(r: Row): Promise<void> {
    const saved = await this.dialogs.open<Row, VoucherEditData>(VoucherEditDialog, { voucher: r, funds: await this.parties.funds(), decimals: this.settings.shopDecimals() });
    if (saved) await this.load();
  }

  protected statement(): void {
    this.ref.close();
    void this.router.navigate(['/suppliers', this.data.id, 'statement']);
  }
}
