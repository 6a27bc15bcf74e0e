import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader } from '../../shared/tabs/workspace-header';
import { TabbedWorkspace, WorkspaceTab } from '../../shared/tabs/workspace-tabs';
import { BankAlertsComponent } from './bank-alerts';
import { BankAlertsSetupComponent } from './bank-alerts-setup';

const TABS: readonly WorkspaceTab[] = [
  { id: 'alerts', label: 'إشعارات البنوك', permission: ['bank_alerts.view', 'bank_alerts.process', 'bank_alerts.receive'] },
  { id: 'setup', label: 'الضبط والأجهزة', permission: 'bank_alerts.setup' },
];

/** Bank notifications and the devices that forward them. */
@Component({
  selector: 'app-bank-alerts-workspace',
  imports: [KitWorkspaceHeader, BankAlertsComponent, BankAlertsSetupComponent],
  template: `
    <section class="p-screen" data-testid="bank-alerts">
      <kit-workspace-header heading="إشعارات البنوك" subtitle="إشعارات البنوك والمحافظ الواردة من هاتف المالك، تُقرأ وتُربط بالقيود" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (tab() === 'alerts') { <app-bank-alerts /> }
      @if (tab() === 'setup') { <app-bank-alerts-setup /> }
    </section>
  `,
  styleUrls: ['../../shared/styles/screens.css', '../../shared/styles/records.css', './banking.css'],
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class BankAlertsWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
