import { InboxItem } from './notification-rules';

/** The notification badge: the unread inbox items, and one for a desktop update the heartbeat announced and the user has not put off. */
export function notificationCount(items: readonly InboxItem[] | null, desktopUpdatePending: boolean): number {
  return (items ?? []).filter((i) => !i.is_read).length + (desktopUpdatePending ? 1 : 0);
}
