import { ChangeDetectionStrategy, Component, input, output } from '@angular/core';

/** One tab of the bar; `testid` names its button where that is not `tab-<id>`. */
export interface HeaderTab {
  readonly id: string;
  readonly label: string;
  readonly testid?: string;
}

/** A workspace's heading and line of explanation (both left out when empty) over its tab bar; choosing a tab emits its id. */
@Component({
  selector: 'kit-workspace-header',
  template: `
    @if (heading()) {
      <header class="p-head">
        <div class="p-head__text">
          <h1>{{ heading() }}</h1>
          @if (subtitle()) { <p>{{ subtitle() }}</p> }
        </div>
      </header>
    }
    <nav class="p-tabs" role="tablist">
      @for (t of tabs(); track t.id) {
        <button type="button" role="tab" [attr.data-testid]="t.testid ?? 'tab-' + t.id" [attr.aria-selected]="active() === t.id" (click)="choose.emit(t.id)">{{ t.label }}</button>
      }
    </nav>
  `,
  styleUrls: ['../styles/screens.css'],
  // The header and the bar stay the screen's own rows, spaced by its gap.
  styles: ':host { display: contents; }',
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitWorkspaceHeader {
  readonly heading = input('');
  readonly subtitle = input('');
  readonly tabs = input.required<readonly HeaderTab[]>();
  readonly active = input<string | null>(null);
  readonly choose = output<string>();
}
