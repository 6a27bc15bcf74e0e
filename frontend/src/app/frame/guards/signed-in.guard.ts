import { inject } from '@angular/core';
import { ActivatedRouteSnapshot, CanActivateFn, Router, UrlTree } from '@angular/router';
import { isDesktop } from '../../core/platform/desktop-mode';
import { AuthService } from '../../core/session/auth.service';
import { can } from '../../core/session/permissions';
import { ShopHostService } from '../../core/session/shop-host.service';
import { SessionUser, isOfflineToken } from '../../core/session/user';

/** What a route asks of the signed-in user. */
export interface RouteAccess {
  requiredPermission?: string | readonly string[];
  requiredRole?: string;
}

/** Whether the user may open a route with these demands. */
export function routeAllows(user: SessionUser, access: RouteAccess): boolean {
  if (access.requiredRole && user.role !== access.requiredRole) return false;
  if (access.requiredPermission && !can(user, access.requiredPermission)) return false;
  return true;
}

/**
 * Lets only a signed-in user in (on the desktop, only once a shop is chosen),
 * and only to routes the user's role and permissions allow.
 */
export const signedInGuard: CanActivateFn = async (route: ActivatedRouteSnapshot): Promise<boolean | UrlTree> => {
  const router = inject(Router);
  const host = inject(ShopHostService);
  const auth = inject(AuthService);
  if (isDesktop() && !host.isConfigured()) return router.parseUrl('/select-shop');
  const token = auth.getToken();
  if (!token) return router.parseUrl('/login');
  const access = route.data as RouteAccess;
  const allows = (user: SessionUser) => (routeAllows(user, access) ? true : router.parseUrl('/hub'));
  // A screen that needs a code is checked against this start's record from the
  // server while it is reachable: the saved one may still carry a revoked right.
  const check = async (user: SessionUser) => (access.requiredPermission ? allows((await auth.confirmedUser()) ?? user) : allows(user));

  const known = auth.currentUser();
  if (known) {
    if (!isOfflineToken(token)) void auth.refreshCurrentUser();
    return check(known);
  }
  if (isOfflineToken(token)) {
    const user = auth.storedUser() ? await auth.loadCurrentUser() : null;
    return user ? check(user) : router.parseUrl('/login');
  }
  try {
    const user = await auth.loadCurrentUser();
    return user ? check(user) : router.parseUrl('/login');
  } catch {
    const stored = auth.storedUser();
    return stored ? check(stored) : router.parseUrl('/login');
  }
};
