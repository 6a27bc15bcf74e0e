import { ChangeDetectionStrategy, Component, viewChild } from '@angular/core';
import { LeaveCheck } from '../../shared/form/leave.guard';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { RolesTab } from './roles-tab';
import { UsersList } from './users-list';

const TABS: readonly WorkspaceTab[] = [
  { id: 'users', label: 'المستخدمون', permission: 'users.view' },
  { id: 'roles', label: 'الأدوار والصلاحيات', permission: ['roles.manage', 'users.view'] },
];

/** Users and roles: the accounts of the shop's staff and the roles that grant their rights. */
@Component({
  selector: 'app-users-workspace',
  imports: [KitWorkspaceHeader, UsersList, RolesTab],
  template: `
    <section class="p-screen" data-testid="users-workspace">
      <kit-workspace-header [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (tab() === 'users') { <app-users-list /> }
      @if (tab() === 'roles') { <app-roles-tab /> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class UsersWorkspace extends TabbedWorkspace implements LeaveCheck {
  private readonly roles = viewChild(RolesTab);

  constructor() {
    super(TABS);
  }

  /** The roles tab's unsaved draft is left, by a tab switch or by leaving the screen, only once the user agrees. */
  canLeave(): boolean | Promise<boolean> {
    return this.roles()?.canLeave() ?? true;
  }

  protected override choose(id: string, extra: Record<string, string | null> = {}): void {
    if (id === this.tab()) return;
    void Promise.resolve(this.canLeave()).then((ok) => { if (ok) super.choose(id, extra); });
  }
}
