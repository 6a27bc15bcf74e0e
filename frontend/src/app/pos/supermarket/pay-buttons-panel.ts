import { ChangeDetectionStrategy, Component, inject, output } from '@angular/core';
import { PosShortcutService } from '../shortcuts/pos-shortcut.service';
import { PAY_BUTTONS } from './pay-buttons';
import { SupermarketPayButtons } from './supermarket-pay-buttons';

/** Which payment buttons this device shows; the keys keep working for hidden ones. */
@Component({
  selector: 'app-sm-pay-buttons-panel',
  template: `
    <section class="pbp" data-testid="sm-pay-panel" aria-label="أزرار الدفع">
      <h2>أزرار الدفع</h2>
      <p class="muted">الإخفاء لهذا الجهاز وحده، والاختصارات تبقى تعمل.</p>
      <ul>
        @for (b of all; track b.id) {
          <li>
            <label>
              <input type="checkbox" [attr.data-testid]="'sm-pay-switch-' + b.id" [checked]="!buttons.hidden().has(b.id)" (change)="buttons.toggle(b.id)" />
              {{ shortcuts.withLabel(b.label, b.action) }}
            </label>
          </li>
        }
      </ul>
      <div class="pbp__actions">
        <button type="button" class="btn btn--small" data-testid="sm-pay-show-all" (click)="buttons.showAll()">استعادة الكل</button>
        <button type="button" class="btn btn--small" (click)="customize.emit()">تخصيص الاختصارات</button>
      </div>
    </section>
  `,
  styles: `
    .pbp { padding: 10px 12px; border: 1px solid var(--k-border, #e3e6ea); border-radius: 10px; background: #fff; }
    .pbp h2 { margin: 0 0 4px; font-size: 16px; }
    .pbp p { margin: 0 0 6px; font-size: 13px; }
    .pbp ul { list-style: none; margin: 0; padding: 0; display: grid; gap: 4px; }
    .pbp__actions { display: flex; gap: 6px; margin-top: 8px; }
    .muted { color: var(--k-muted, #6b7280); }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class PayButtonsPanel {
  protected readonly buttons = inject(SupermarketPayButtons);
  protected readonly shortcuts = inject(PosShortcutService);
  protected readonly all = PAY_BUTTONS;
  readonly customize = output<void>();
}
