import { ChangeDetectionStrategy, Component } from '@angular/core';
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
  imports: [SuppliersDirectoryComponent, SupplierAgingComponent, DailySettlementComponent, VoucherArchiveComponent],
  template: `
    <section class="p-screen" data-testid="suppliers-workspace">
      <header class="p-head">
        <div class="p-head__text">
          <h1>الموردون وسندات الصرف</h1>
          <p>دليل الموردين، أعمار الديون، منظّم السداد اليومي، وأرشيف سندات الصرف</p>
        </div>
      </header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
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
