import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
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
  imports: [KitWorkspaceHeader, FundsListComponent, FundReconciliationOverviewComponent, AutoFeedsComponent],
  template: `
    <section class="p-screen" data-testid="funds-workspace">
      <kit-workspace-header heading="الصناديق والمطابقة" subtitle="السيولة في الصناديق والبنوك والمحافظ، ومطابقتها، وتسوية التغذية التلقائية" [tabs]="visible()" [active]="tab()" (choose)="chooseTab($event)" />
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
