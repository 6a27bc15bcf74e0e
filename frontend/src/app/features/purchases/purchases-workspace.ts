import { ChangeDetectionStrategy, Component } from '@angular/core';
import { TabbedWorkspace, WorkspaceTab } from '../../shared';
import { PurchasesComponent } from './purchases-list';
import { PurchaseReturnsComponent } from './returns-list';

const TABS: readonly WorkspaceTab[] = [
  { id: 'invoices', label: 'فواتير الشراء', permission: ['purchases.view', 'suppliers.view'] },
  { id: 'returns', label: 'مرتجعات الشراء', permission: ['purchases.view', 'suppliers.view', 'purchases.return'] },
];

/** The purchases workspace: invoices and returns. */
@Component({
  selector: 'app-purchases-workspace',
  imports: [PurchasesComponent, PurchaseReturnsComponent],
  template: `
    <section class="p-screen" data-testid="purchases-workspace">
      <header class="p-head">
        <div class="p-head__text">
          <h1>المشتريات ومرتجعات الشراء</h1>
          <p>فواتير الشراء الواردة من الموردين، وسجل المرتجعات وتعديلاتها</p>
        </div>
      </header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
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
