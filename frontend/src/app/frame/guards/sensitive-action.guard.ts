import { inject } from '@angular/core';
import { CanActivateFn } from '@angular/router';
import { SensitiveActionService } from '../../core/session/sensitive-action.service';

/** Opens a route only after the user confirmed the action with the quick code or password. */
export function sensitiveActionGuard(actionName: string): CanActivateFn {
  return () => inject(SensitiveActionService).confirm(actionName);
}
