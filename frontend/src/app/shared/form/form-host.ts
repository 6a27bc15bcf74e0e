import { DIALOG_DATA, DialogRef } from '@angular/cdk/dialog';
import { inject } from '@angular/core';
import { Router } from '@angular/router';

/**
 * Where a form was opened: as a page of its own (its route) or as a side
 * drawer over a list (`KitDialogService.open(..., {drawer: true})`). The
 * form ends the same way in both: `done` closes the drawer with the result,
 * or goes back to the list's address.
 */
export interface FormHost<D = unknown> {
  readonly inDrawer: boolean;
  /** The drawer's data (null on a page). */
  readonly data: D | null;
  done(result: unknown, pageBack: string | unknown[]): void;
}

/** The host of the form being built (call in an injection context). */
export function injectFormHost<D = unknown>(): FormHost<D> {
  const ref = inject(DialogRef, { optional: true });
  const data = inject<D>(DIALOG_DATA, { optional: true });
  const router = inject(Router);
  return {
    inDrawer: !!ref,
    data: ref ? data ?? null : null,
    done(result, pageBack) {
      if (ref) ref.close(result);
      else void (Array.isArray(pageBack) ? router.navigate(pageBack) : router.navigateByUrl(String(pageBack)));
    },
  };
}
