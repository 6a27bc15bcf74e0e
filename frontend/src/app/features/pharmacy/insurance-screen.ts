import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { InsuranceCompany } from '../../domain/payment/insurance';
import { InsuranceCompaniesService } from '../../domain/payment/insurance-companies.service';
import { TabbedWorkspace, WorkspaceTab } from '../../shared';
import { ClaimsTabComponent } from './claims-tab';
import { CompaniesTabComponent } from './companies-tab';

const SEES = ['sales.view', 'reports.view', 'dashboard.view'];
const TABS: readonly WorkspaceTab[] = [
  { id: 'claims', label: 'المطالبات', permission: SEES },
  { id: 'companies', label: 'الشركات والفئات', permission: SEES },
];

/** Medical insurance: the claims the till's insured sales raised, their settlement, and the companies with their policies. */
@Component({
  selector: 'app-insurance-screen',
  imports: [ClaimsTabComponent, CompaniesTabComponent],
  template: `
    <section class="p-screen" data-testid="insurance-screen">
      <header class="p-head"><div class="p-head__text"><h1>التأمين الطبي والمطالبات</h1><p>مطالبات شركات التأمين وتسويتها، والشركات وفئاتها</p></div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
      @if (error()) { <p class="k-alert k-alert--error" role="alert">{{ error() }}</p> }
      @if (local()) { <p class="k-alert k-alert--warning" data-testid="companies-local">شركات التأمين من نسخة الجهاز — لا اتصال بالخادم.</p> }
      @if (seen().has('claims')) { <div [hidden]="tab() !== 'claims'"><app-claims-tab [companies]="companies()" (settled)="loadCompanies()" /></div> }
      @if (seen().has('companies')) { <div [hidden]="tab() !== 'companies'"><app-companies-tab [companies]="companies()" [local]="local()" (changed)="loadCompanies()" /></div> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class InsuranceScreenComponent extends TabbedWorkspace {
  private readonly service = inject(InsuranceCompaniesService);
  protected readonly companies = signal<InsuranceCompany[]>([]);
  protected readonly local = signal(false);
  protected readonly error = signal<string | null>(null);

  constructor() {
    super(TABS);
    void this.loadCompanies();
  }

  protected async loadCompanies(): Promise<void> {
    try {
      const read = await this.service.loadAll();
      this.companies.set(read.companies);
      this.local.set(read.local);
      this.error.set(null);
    } catch (e) {
      this.error.set(e instanceof Error ? e.message : 'تعذّر تحميل شركات التأمين.');
    }
  }
}
