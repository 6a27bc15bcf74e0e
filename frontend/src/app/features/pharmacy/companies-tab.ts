import { ChangeDetectionStrategy, Component, inject, input, output } from '@angular/core';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { ConfirmService } from '../../core/notices/confirm.service';
import { NoticeService } from '../../core/notices/notice.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { InsuranceCompany, InsurancePolicy } from '../../domain/payment/insurance';
import { InsuranceCompaniesService } from '../../domain/payment/insurance-companies.service';
import { KitDialogService } from '../../shared';
import { CompanyDialog } from './company-dialog';
import { PolicyDialog } from './policy-dialog';
import { refusalText } from './refusal';

/** The insurance companies with their balances and open claims, and each one's policies. */
@Component({
  selector: 'app-companies-tab',
  template: `
    <div class="p-filters"><span class="p-fill"></span>
      <button type="button" class="btn btn--primary" data-testid="company-new" [disabled]="local()" (click)="edit(null)">+ شركة تأمين</button>
    </div>
    @for (c of companies(); track c.id) {
      <article class="p-card ph-company" data-testid="company-card">
        <header class="p-row">
          <strong data-testid="company-title">{{ c.name }}</strong> @if (c.code) { <span class="p-tag" dir="ltr">{{ c.code }}</span> }
          <span class="p-tag" data-testid="company-state">{{ c.is_active !== false ? 'فعّالة' : 'معطّلة' }}</span>
          <span class="p-fill"></span>
          <span>الرصيد: <strong data-testid="company-balance">{{ money(c.client_balance) }}</strong></span>
          <span>مطالبات مفتوحة: <strong data-testid="company-open">{{ money(c.open_claims_total) }}</strong></span>
        </header>
        <table class="kit-plain-table">
          <thead><tr><th>الفئة</th><th class="num">تحمّل المريض</th><th class="num">سقف التغطية</th><th>موافقة مسبقة</th><th>الحالة</th><th></th></tr></thead>
          <tbody>
            @for (p of c.policies ?? []; track p.id) {
              <tr data-testid="policy-row"><td>{{ p.policy_name }}</td><td class="num">{{ p.co_pay_percentage }}%</td><td class="num">{{ p.max_coverage_amount === null || p.max_coverage_amount === undefined ? 'بلا سقف' : money(p.max_coverage_amount) }}</td>
                <td>{{ p.requires_pre_approval ? 'نعم' : 'لا' }}</td><td>{{ p.is_active !== false ? 'فعّالة' : 'معطّلة' }}</td>
                <td class="p-actions">@if (!local()) {
                  <button type="button" class="btn btn--small" data-testid="policy-edit" (click)="editPolicy(c, p)">تعديل</button>
                  <button type="button" class="btn btn--small" (click)="removePolicy(p)">حذف</button> }</td></tr>
            } @empty { <tr><td colspan="6" class="p-note">لا فئات لهذه الشركة</td></tr> }
          </tbody>
        </table>
        @if (!local()) {
          <footer class="p-actions">
            <button type="button" class="btn btn--small" data-testid="policy-new" (click)="editPolicy(c, null)">+ فئة</button>
            <button type="button" class="btn btn--small" data-testid="company-edit" (click)="edit(c)">تعديل</button>
            <button type="button" class="btn btn--small" data-testid="company-toggle" (click)="toggle(c)">{{ c.is_active !== false ? 'تعطيل' : 'تفعيل' }}</button>
            <button type="button" class="btn btn--small" (click)="remove(c)">حذف</button>
          </footer>
        }
      </article>
    } @empty { <p class="p-note">لا شركات تأمين</p> }
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/table/plain-table.css', './pharmacy.css'],
  styles: `.ph-company { display: flex; flex-direction: column; gap: 8px; }`,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class CompaniesTabComponent {
  private readonly service = inject(InsuranceCompaniesService);
  private readonly dialogs = inject(KitDialogService);
  private readonly confirm = inject(ConfirmService);
  private readonly notices = inject(NoticeService);
  private readonly decimals = inject(StoreSettingsService).shopDecimals;
  readonly companies = input<InsuranceCompany[]>([]);
  /** Read from the device: nothing can be changed. */
  readonly local = input(false);
  readonly changed = output<void>();

  protected money(v: unknown): string {
    return v === undefined || v === null || v === '' ? '—' : moneyToText(toThousandthsOr(v, 0), this.decimals());
  }

  protected async edit(company: InsuranceCompany | null): Promise<void> {
    if (await this.dialogs.open<boolean>(CompanyDialog, { company })) this.changed.emit();
  }

  protected async editPolicy(company: InsuranceCompany, policy: InsurancePolicy | null): Promise<void> {
    if (await this.dialogs.open<boolean>(PolicyDialog, { company, policy })) this.changed.emit();
  }

  protected async toggle(c: InsuranceCompany): Promise<void> {
    await this.run(() => this.service.setCompanyActive(c.id, c.is_active === false), 'تعذّر حفظ الشركة.');
  }

  protected async remove(c: InsuranceCompany): Promise<void> {
    if (await this.confirm.askDelete({ deleting: c.name })) await this.run(() => this.service.deleteCompany(c.id), 'تعذّر حفظ الشركة.');
  }

  protected async removePolicy(p: InsurancePolicy): Promise<void> {
    if (await this.confirm.askDelete({ deleting: p.policy_name })) await this.run(() => this.service.deletePolicy(p.id), 'تعذّر حفظ الفئة.');
  }

  private async run(action: () => Promise<unknown>, fallback: string): Promise<void> {
    try {
      await action();
      this.changed.emit();
    } catch (e) {
      this.notices.error(refusalText(e, fallback));
    }
  }
}
