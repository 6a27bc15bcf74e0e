import { can } from './permissions';
import { SessionUser } from './user';

/** Where a user lands after signing in. */
export function landingRoute(user: SessionUser, online: boolean): string {
  if (online) {
    if (user.role === 'admin') return '/dashboard';
    if (user.role === 'kitchen') return '/restaurant/kitchen';
    if (user.role === 'waiter') return '/restaurant/my-tables';
  }
  return can(user, 'sales.create') ? '/' : '/hub';
}
