import { ChangeDetectionStrategy, Component } from '@angular/core';
import { TabbedWorkspace, WorkspaceTab } from '../../shared';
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
  imports: [ExpensesListComponent, RecurringExpensesComponent, ExpenseCategoriesComponent],
  template: `
    <section class="p-screen" data-testid="expenses-workspace">
      <header class="p-head"><div class="p-head__text"><h1>المصاريف والالتزامات</h1><p>المصاريف اليومية وبنودها والالتزامات الدورية</p></div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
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
