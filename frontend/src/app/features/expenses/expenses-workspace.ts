import { ChangeDetectionStrategy, Component } from '@angular/core';
import { KitWorkspaceHeader, TabbedWorkspace, WorkspaceTab } from '../../shared';
import { ExpenseCategoriesComponent } from './expense-categories';
import { ExpensesListComponent } from './expenses-list';
import { RecurringExpensesComponent } from './recurring-expenses';

const TABS: readonly WorkspaceTab[] = [
  { id: 'list', label: 'المصاريف', permission: 'expenses.view' },
  { id: 'recurring', label: 'الالتزامات الدورية', permission: 'expenses.view' },
  { id: 'categories', label: 'التصنيفات', permission: 'expenses.categories' },
];

/** The expenses workspace: the list, the recurring obligations and the categories. */
@Component({
  selector: 'app-expenses-workspace',
  imports: [KitWorkspaceHeader, ExpensesListComponent, RecurringExpensesComponent, ExpenseCategoriesComponent],
  template: `
    <section class="p-screen" data-testid="expenses-workspace">
      <kit-workspace-header heading="المصاريف والالتزامات" subtitle="المصاريف اليومية وبنودها والالتزامات الدورية" [tabs]="visible()" [active]="tab()" (choose)="choose($event)" />
      @if (tab() === 'list') { <app-expenses-list /> }
      @if (tab() === 'recurring') { <app-recurring-expenses /> }
      @if (tab() === 'categories') { <app-expense-categories /> }
    </section>
  `,
  styleUrl: '../../shared/styles/screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpensesWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
