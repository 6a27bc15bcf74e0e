/** The till header's words, kept apart from the component so that a table can check them. */

export function shiftBadgeText(shiftsOn: boolean, shift: { status?: string; shift_number?: unknown } | null): string {
  if (!shiftsOn) return 'الورديات معطّلة';
  if (shift?.status === 'open') return `وردية #${String(shift.shift_number ?? '')}`;
  return 'الوردية مغلقة';
}

/** The outbox counter's title, or null when nothing waits (the counter is then hidden). */
export function outboxTitle(total: number, failed: number): string | null {
  if (total <= 0) return null;
  if (failed > 0) return `يوجد ${failed} عملية تحتاج مراجعة — انقر لعرض مركز المزامنة`;
  return `يوجد ${total} عملية محلية بانتظار الرفع`;
}

export function autoFlowTitle(on: boolean): string {
  return on
    ? 'الوضع السريع ⚡ مفعل: طباعة تلقائية وبدء فاتورة جديدة فوراً دون توقف'
    : 'الوضع السريع ⚡: طباعة تلقائية وبدء فاتورة جديدة فوراً (انقر للتفعيل)';
}

export function displayTitle(connected: boolean): string {
  return connected ? 'شاشة الزبون متصلة — انقر للفتح أو التركيز' : 'فتح شاشة الزبون على الشاشة الثانية';
}

/** What the menu "المزيد" offers: each entry with the permissions that show it (any one). */
export const MORE_MENU_PERMISSIONS: Readonly<Record<string, readonly string[]>> = {
  shortcuts: ['sales.customize_shortcuts'],
  'shift-report': ['shifts.view_report', 'shifts.manage', 'can_manage_shifts'],
  'last-sales': ['sales.view'],
  'open-shift': ['shifts.manage', 'can_manage_shifts'],
  'close-shift': ['shifts.manage', 'can_manage_shifts'],
  return: ['sales.return', 'sales.create'],
  'free-return': ['sales.return_without_invoice'],
  'bank-alerts': ['bank_alerts.view'],
};

/** The entries of "المزيد" this user may use, in menu order; none hides the menu. */
export function moreMenuIds(can: (permission: string) => boolean): string[] {
  return Object.entries(MORE_MENU_PERMISSIONS).filter(([, permissions]) => permissions.some(can)).map(([id]) => id);
}
