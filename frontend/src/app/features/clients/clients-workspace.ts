import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader } from '../../shared/tabs/workspace-header';
import { TabbedWorkspace, WorkspaceTab } from '../../shared/tabs/workspace-tabs';
import { ClientsDirectoryComponent } from './clients-directory';
import { DebtCollectionComponent } from './debt-collection';
import { PaymentChannelsComponent } from '../banking/payment-channels';
import { PaymentRequestsComponent } from '../banking/payment-requests';

const TABS: readonly WorkspaceTab[] = [
  { id: 'directory', label: 'دليل الزبائن', permission: 'clients.view' },
  { id: 'collection', label: 'تحصيل الديون', permission: 'dashboard.debts' },
  { id: 'requests', label: 'طلبات السداد', permission: 'clients.payment_requests' },
  { id: 'channels', label: 'طرق الدفع للزبائن', permission: 'settings.manage' },
];

/** The clients workspace: the tabs the user may see, the active one from the address, each loaded on first display. */
@Component({
  selector: 'app-clients-workspace',
  imports: [KitWorkspaceHeader, ClientsDirectoryComponent, DebtCollectionComponent, PaymentRequestsComponent, PaymentChannelsComponent],
  template: `
    <section class="p-screen" data-testid="clients-workspace">
      <kit-workspace-header heading="الزبائن والتحصيل والسداد" subtitle="دليل الزبائن، متابعة الذمم، اعتماد طلبات السداد، وقنوات التحويل" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (seen().has('directory')) {
        <div [hidden]="tab() !== 'directory'"><app-clients-directory /></div>
      }
      @if (seen().has('collection')) {
        <div [hidden]="tab() !== 'collection'"><app-debt-collection /></div>
      }
      @if (tab() === 'requests') { <app-payment-requests /> }
      @if (tab() === 'channels') { <app-payment-channels /> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ClientsWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
