import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { DriversManagementComponent } from './drivers-tab.component';
import { NotificationsCenterComponent } from './notifications-tab.component';
import { OnlineOrdersComponent } from './orders-board.component';
import { PackagesManagementComponent } from './packages-tab.component';

const TABS: readonly WorkspaceTab[] = [
  { id: 'orders', label: 'الطلبات', permission: 'online_orders.view' },
  { id: 'packages', label: 'الباقات والعروض', permission: 'online_orders.manage' },
  { id: 'drivers', label: 'المناديب', permission: 'drivers.manage' },
  { id: 'notifications', label: 'مركز الإشعارات', permission: 'online_orders.view' },
];

/** Delivery orders, packages, drivers and notifications. */
@Component({
  selector: 'app-online-orders-workspace',
  imports: [KitWorkspaceHeader, OnlineOrdersComponent, PackagesManagementComponent, DriversManagementComponent, NotificationsCenterComponent],
  template: `
    <section class="p-screen" data-testid="online-orders-workspace">
      <kit-workspace-header heading="طلبات الأونلاين والتوصيل" subtitle="إدارة الطلبات الواردة، الباقات والعروض، المناديب وتصفية العهد، ومركز الإشعارات" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @switch (tab()) {
        @case ('orders') { <app-online-orders /> }
        @case ('packages') { <app-packages-management /> }
        @case ('drivers') { <app-drivers-management /> }
        @case ('notifications') { <app-notifications-center /> }
      }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class OnlineOrdersWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
