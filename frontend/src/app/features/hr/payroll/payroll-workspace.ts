import { ChangeDetectionStrategy, Component, computed } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../../shared';
import { PayrollMonthComponent } from './payroll-month';
import { PayrollRunsComponent } from './payroll-runs';

const TABS: readonly WorkspaceTab[] = [
  { id: 'month', label: 'رواتب الشهر', permission: 'hr.payroll' },
  { id: 'runs', label: 'المسيّرات التفصيلية', permission: 'hr.payroll' },
];

/** Payroll: the month's pay and the detailed runs. */
@Component({
  selector: 'app-payroll-workspace',
  imports: [KitWorkspaceHeader, PayrollMonthComponent, PayrollRunsComponent],
  template: `
    <section class="p-screen" data-testid="payroll-workspace">
      <kit-workspace-header heading="الرواتب" subtitle="صرف رواتب الشهر ومسيّرات الرواتب" [tabs]="visible()" [active]="current()" (choose)="choose($event)" />
      @if (current() === 'month') { <app-payroll-month /> }
      @if (current() === 'runs') { <app-payroll-runs [initialRun]="query().get('run')" /> }
    </section>
  `,
  styleUrl: '../../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PayrollWorkspaceComponent extends TabbedWorkspace {
  /** A run asked for without a tab opens the runs tab. */
  protected readonly current = computed(() => (!this.query().get('tab') && this.query().get('run') ? 'runs' : this.tab()));

  constructor() {
    super(TABS);
  }
}
