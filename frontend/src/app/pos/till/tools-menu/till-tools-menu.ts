import { ChangeDetectionStrategy, Component, ElementRef, Injector, computed, inject, signal, viewChild } from '@angular/core';
import { NoticeService } from '../../../core/notices/notice.service';
import { AuthService } from '../../../core/session/auth.service';
import { KitPopover } from '../../../shared';
import { toolRefusal } from '../till-tools';
import { TillMenuItem, menuEntries } from './till-menu-item';
import { TILL_MENU_ITEMS } from './till-menu-items';

/** Runs a menu entry (or a key bound to it): refused with its message without the permission. */
export function runTillMenuItem(item: TillMenuItem, injector: Injector): void {
  const refusal = item.tool ? toolRefusal(item.tool, (p) => injector.get(AuthService).can(p)) : null;
  if (refusal) return void injector.get(NoticeService).error(refusal);
  void item.run(injector);
}

/** The till's "أدوات" button and its menu of tools. */
@Component({
  selector: 'app-till-tools-menu',
  imports: [KitPopover],
  template: `
    <button #anchor type="button" class="btn btn--small" data-testid="till-tools" aria-haspopup="menu" [attr.aria-expanded]="open()"
      (click)="open.set(!open())">أدوات ▾</button>
    <kit-popover [anchor]="anchorRef()" [(open)]="open" [matchWidth]="false" testId="till-tools-menu">
      <ul class="tools-menu" role="menu">
        @for (item of entries(); track item.id) {
          @if ($index > 0 && group(item) !== group(entries()[$index - 1])) { <li class="tools-menu__gap" role="separator"></li> }
          <li role="none">
            <button type="button" role="menuitem" class="tools-menu__item" [attr.data-testid]="'tool-' + item.id" (click)="choose(item)">{{ item.label }}</button>
          </li>
        }
      </ul>
    </kit-popover>
  `,
  styles: `
    .tools-menu { list-style: none; margin: 0; padding: 0; min-width: 220px; }
    .tools-menu__item { display: block; width: 100%; text-align: start; border: 0; background: none; padding: 8px 12px; border-radius: 8px; font: inherit; cursor: pointer; }
    .tools-menu__item:hover, .tools-menu__item:focus-visible { background: var(--k-primary-soft); }
    .tools-menu__gap { height: 1px; margin: 4px 8px; background: var(--k-line); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class TillToolsMenu {
  private readonly injector = inject(Injector);
  private readonly auth = inject(AuthService);
  protected readonly anchorRef = viewChild.required<ElementRef<HTMLElement>>('anchor');
  protected readonly open = signal(false);
  protected readonly entries = computed(() => {
    this.auth.currentUser();
    return menuEntries(TILL_MENU_ITEMS, (p) => this.auth.can(p));
  });

  protected group(item: TillMenuItem): number {
    return Math.floor(item.order / 100);
  }

  protected choose(item: TillMenuItem): void {
    this.open.set(false);
    runTillMenuItem(item, this.injector);
  }
}
