import { ChangeDetectionStrategy, Component } from '@angular/core';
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
  imports: [BankAlertsComponent, BankAlertsSetupComponent],
  template: `
    <section class="p-screen" data-testid="bank-alerts">
      <header class="p-head"><div class="p-head__text"><h1>إشعارات البنوك</h1><p>إشعارات البنوك والمحافظ الواردة من هاتف المالك، تُقرأ وتُربط بالقيود</p></div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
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
