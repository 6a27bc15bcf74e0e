import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader } from '../../shared/tabs/workspace-header';
import { TabbedWorkspace, WorkspaceTab } from '../../shared/tabs/workspace-tabs';
import { DailySettlementComponent, SupplierAgingComponent } from './supplier-reports';
import { SuppliersDirectoryComponent } from './suppliers-directory';
import { VoucherArchiveComponent } from './voucher-archive-tab';

const TABS: readonly WorkspaceTab[] = [
  { id: 'directory', label: 'دليل الموردين', permission: 'suppliers.view' },
  { id: 'aging', label: 'أعمار الديون', permission: 'suppliers.view' },
  { id: 'settlement', label: 'منظّم السداد اليومي', permission: 'suppliers.pay' },
  { id: 'payments', label: 'سندات الصرف', permission: 'suppliers.view' },
];

/** The suppliers workspace: directory, aging, daily settlement and the voucher archive. */
@Component({
  selector: 'app-suppliers-workspace',
  imports: [KitWorkspaceHeader, SuppliersDirectoryComponent, SupplierAgingComponent, DailySettlementComponent, VoucherArchiveComponent],
  template: `
    <section class="p-screen" data-testid="suppliers-workspace">
      <kit-workspace-header heading="الموردون وسندات الصرف" subtitle="دليل الموردين، أعمار الديون، منظّم السداد اليومي، وأرشيف سندات الصرف" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (seen().has('directory')) { <div [hidden]="tab() !== 'directory'"><app-suppliers-directory /></div> }
      @if (seen().has('aging')) { <div [hidden]="tab() !== 'aging'"><app-supplier-aging /></div> }
      @if (seen().has('settlement')) { <div [hidden]="tab() !== 'settlement'"><app-daily-settlement /></div> }
      @if (seen().has('payments')) { <div [hidden]="tab() !== 'payments'"><app-voucher-archive /></div> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class SuppliersWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
