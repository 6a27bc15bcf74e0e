import { ChangeDetectionStrategy, Component } from '@angular/core';
import { TabbedWorkspace, WorkspaceTab } from '../../shared';
import { AutoFeedsComponent } from './auto-feeds';
import { FundsListComponent } from './funds-list';
import { FundReconciliationOverviewComponent } from './reconciliation-overview';

const TABS: readonly WorkspaceTab[] = [
  { id: 'funds', label: 'الصناديق والحسابات', permission: 'funds.view' },
  { id: 'reconciliation', label: 'مطابقة الصناديق', permission: 'funds.view' },
  { id: 'auto-feeds', label: 'التغذية التلقائية', permission: 'funds.view' },
];

/** The funds workspace: the list, the reconciliation overview and the automatic feeds. */
@Component({
  selector: 'app-funds-workspace',
  imports: [FundsListComponent, FundReconciliationOverviewComponent, AutoFeedsComponent],
  template: `
    <section class="p-screen" data-testid="funds-workspace">
      <header class="p-head"><div class="p-head__text"><h1>الصناديق والمطابقة</h1><p>السيولة في الصناديق والبنوك والمحافظ، ومطابقتها، وتسوية التغذية التلقائية</p></div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="chooseTab(t.id)">{{ t.label }}</button>
        }
      </nav>
      @if (tab() === 'funds') { <app-funds-list /> }
      @if (tab() === 'reconciliation') { <app-fund-reconciliation-overview /> }
      @if (tab() === 'auto-feeds') { <app-auto-feeds /> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class FundsWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }

  /** Leaving the feeds tab also leaves its fund filter. */
  protected chooseTab(id: string): void {
    this.choose(id, id === 'auto-feeds' ? {} : { fund: null });
  }
}
