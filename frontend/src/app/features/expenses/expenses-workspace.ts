import { ChangeDetectionStrategy, Component } from '@angular/core';
import { TabbedWorkspace, WorkspaceTab } from '../parties/workspace-tabs';
import { ExpensesListComponent } from './expenses-list';

const TABS: readonly WorkspaceTab[] = [
  { id: 'list', label: 'المصاريف', permission: 'expenses.view' },
  { id: 'recurring', label: 'الالتزامات الدورية', permission: 'expenses.view' },
  { id: 'categories', label: 'التصنيفات', permission: 'expenses.categories' },
];

/** The expenses workspace: the list; obligations and categories follow. */
@Component({
  selector: 'app-expenses-workspace',
  imports: [ExpensesListComponent],
  template: `
    <section class="p-screen" data-testid="expenses-workspace">
      <header class="p-head"><div class="p-head__text"><h1>المصاريف والالتزامات</h1><p>المصاريف اليومية وبنودها والالتزامات الدورية</p></div></header>
      <nav class="p-tabs" role="tablist">
        @for (t of visible(); track t.id) {
          <button type="button" role="tab" [attr.data-testid]="'tab-' + t.id" [attr.aria-selected]="tab() === t.id" (click)="choose(t.id)">{{ t.label }}</button>
        }
      </nav>
      @if (tab() === 'list') { <app-expenses-list /> } @else { <p class="p-card p-note" data-testid="tab-later">هذه الصفحة لم تُبنَ بعد.</p> }
    </section>
  `,
  styleUrl: '../parties/party-screens.css',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class ExpensesWorkspaceComponent extends TabbedWorkspace {
  constructor() {
    super(TABS);
  }
}
