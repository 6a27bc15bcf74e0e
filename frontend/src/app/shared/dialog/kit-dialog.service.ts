import { Dialog, DialogConfig } from '@angular/cdk/dialog';
import { ComponentType } from '@angular/cdk/portal';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';

export interface KitDialogOptions {
  /** Escape and a click on the backdrop do not close it (a question that must be answered). */
  modal?: boolean;
  /** Where the focus goes first; the first field or button by default. */
  autoFocus?: DialogConfig['autoFocus'];
  /** A side drawer along the start edge, full height (a form opened over its list), instead of a centred dialog. */
  drawer?: boolean;
}

/**
 * Opens the screens' dialogs on the CDK dialog, right to left, and answers
 * with the value the dialog closed with (undefined for Escape, the backdrop
 * or the close button).
 */
@Injectable({ providedIn: 'root' })
export class KitDialogService {
  private readonly dialog = inject(Dialog);
  /** How many dialogs are open now: a till's keys behave differently while one is. */
  readonly openCount = signal(0);

  open<R, D = unknown>(component: ComponentType<unknown>, data?: D, options: KitDialogOptions = {}): Promise<R | undefined> {
    const ref = this.dialog.open<R, D>(component, {
      data,
      direction: 'rtl',
      hasBackdrop: true,
      disableClose: options.modal ?? false,
      autoFocus: options.autoFocus ?? 'first-tabbable',
      restoreFocus: true,
      ...(options.drawer ? { panelClass: 'kit-drawer-pane', height: '100dvh' } : {}),
    });
    this.openCount.update((n) => n + 1);
    return firstValueFrom(ref.closed).finally(() => this.openCount.update((n) => n - 1));
  }

  closeAll(): void {
    this.dialog.closeAll();
  }
}
