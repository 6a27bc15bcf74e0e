import { CanDeactivateFn } from '@angular/router';

/** A screen that may hold unsaved work. */
export interface LeaveCheck {
  canLeave?(): boolean | Promise<boolean>;
}

/** Leaves a screen only when it agrees (its own unsaved-changes check). */
export const leaveGuard: CanDeactivateFn<LeaveCheck> = (screen) => screen?.canLeave?.() ?? true;
