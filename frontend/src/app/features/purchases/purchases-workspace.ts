import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { PurchasesComponent } from './purchases-list';
import { PurchaseReturnsComponent } from './returns-list';

const TABS: readonly WorkspaceTab[] = [
  { id: 'invoices', label: 'فواتير الشراء', permission: ['purchases.view', 'suppliers.view'] },
  { id: 'returns', label: 'مرتجعات الشراء', permission: ['purchases.view', 'suppliers.view', 'purchases.return'] },
];

/** The purchases workspace: invoices and returns. */
@Component({
  selector: 'app-purchases-workspace',
  imports: [KitWorkspaceHeader, PurchasesComponent, PurchaseReturnsComponent],
  template: `
    <section class="p-screen" data-testid="purchases-workspace">
      <kit-workspace-header heading="المشتريات ومرتجعات الشراء" subtitle="فواتير الشراء الواردة من الموردين، وسجل المرتجعات وتعديلاتها" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (seen().has('invoices')) { <div [hidden]="tab() !== 'invoices'"><app-purchases-mgmt (returns)="choose('returns')" /></div> }
      @if (seen().has('returns')) { <div [hidden]="tab() !== 'returns'"><app-purchase-returns /></div> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PurchasesWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
