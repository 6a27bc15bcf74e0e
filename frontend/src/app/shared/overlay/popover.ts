import { ConnectedPosition, OverlayModule } from '@angular/cdk/overlay';
import { ChangeDetectionStrategy, Component, ElementRef, input, model } from '@angular/core';

/** Below the anchor aligned on its start edge, else above it. */
const POSITIONS: ConnectedPosition[] = [
  { originX: 'start', originY: 'bottom', overlayX: 'start', overlayY: 'top', offsetY: 4 },
  { originX: 'start', originY: 'top', overlayX: 'start', overlayY: 'bottom', offsetY: -4 },
  { originX: 'end', originY: 'bottom', overlayX: 'end', overlayY: 'top', offsetY: 4 },
];

/**
 * A panel attached to an element (a search box's results, a picker's list):
 * it opens while `open` holds, follows the anchor, and closes on Escape or
 * a click outside the anchor and the panel. The anchor's width is read only
 * while it is open: reading it makes the page lay itself out at once, which a
 * screen with many closed popovers would do once for each as it is drawn.
 */
@Component({
  selector: 'kit-popover',
  imports: [OverlayModule],
  template: `
    <ng-template cdkConnectedOverlay [cdkConnectedOverlayOrigin]="anchor()" [cdkConnectedOverlayOpen]="open()"
      [cdkConnectedOverlayPositions]="positions" [cdkConnectedOverlayWidth]="open() && matchWidth() ? anchor().nativeElement.offsetWidth : ''"
      (overlayOutsideClick)="outside($event)" (overlayKeydown)="key($event)" (detach)="open.set(false)">
      <div class="kit-popover" [attr.data-testid]="testId()" dir="rtl"><ng-content /></div>
    </ng-template>
  `,
  styles: `
    .kit-popover { width: 100%; max-height: 360px; overflow: auto; background: var(--k-surface); border: 1px solid var(--k-line);
      border-radius: 12px; box-shadow: 0 16px 40px rgb(0 0 0 / 18%); padding: 4px; }
  `,
  changeDetection: ChangeDetectionStrategy.OnPush,
})
export class KitPopover {
  readonly anchor = input.required<ElementRef<HTMLElement>>();
  readonly open = model(false);
  readonly matchWidth = input(true);
  readonly testId = input<string | null>(null);
  protected readonly positions = POSITIONS;

  protected outside(event: MouseEvent): void {
    if (!this.anchor().nativeElement.contains(event.target as Node)) this.open.set(false);
  }

  protected key(event: KeyboardEvent): void {
    if (event.key === 'Escape') this.open.set(false);
  }
}

