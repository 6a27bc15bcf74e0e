import { isSafeExternalUrl } from '../../core/platform/safe-url';

export interface InboxItem {
  id: number | string;
  category: string;
  title: string;
  body: string;
  action: string;
  action_value?: string;
  action_url?: string;
  open_route?: string;
  action_label?: string;
  is_read: boolean;
  created_at: string;
}

export const CATEGORY_LABELS: Record<string, string> = {
  update: 'تحديث التطبيق', announcement: 'إعلان', maintenance: 'تنبيه صيانة', tip: 'معلومة ونصيحة', general: 'إشعار',
};

const DEFAULT_LABELS: Record<string, string> = { open_store: 'فتح Google Play', download_update: 'تنزيل التحديث', open_url: 'فتح الرابط', open_route: 'عرض التفاصيل' };

export function actionLabel(item: InboxItem): string {
  return item.action_label?.trim() || DEFAULT_LABELS[item.action] || 'فتح';
}

/** A path inside the application: one leading "/", no scheme, no second "/" or "\" after it. */
export function isInAppPath(raw: unknown): raw is string {
  return typeof raw === 'string' && /^\/(?![/\\])/.test(raw) && !/^\/[^?#]*:/.test(raw) && !/[\s\u0000-\u001f]/.test(raw);
}

export type InboxAction = { kind: 'route'; path: string } | { kind: 'external'; url: string } | { kind: 'refused'; text: string };

export const UNSAFE_LINK = 'الرابط غير آمن ولم يُفتح.';
export const UNKNOWN_ACTION = 'لا يُعرف هذا الإجراء في هذا الإصدار.';

/** What an item's action does: an in-app route, an outside address that is safe to open, or a refusal with its text. */
export function inboxAction(item: InboxItem): InboxAction {
  const value = item.action_value ?? (item.action === 'open_route' ? item.open_route : item.action_url) ?? '';
  switch (item.action) {
    case 'open_route':
      return isInAppPath(value) ? { kind: 'route', path: value } : { kind: 'refused', text: UNSAFE_LINK };
    case 'open_store':
    case 'download_update':
    case 'open_url':
      return isSafeExternalUrl(value) ? { kind: 'external', url: value.trim() } : { kind: 'refused', text: UNSAFE_LINK };
    default:
      return { kind: 'refused', text: UNKNOWN_ACTION };
  }
}

/** The inbox flavour of this device. */
export function inboxFlavor(desktop: boolean, platform: string): 'windows' | 'linux' | 'web' {
  if (!desktop) return 'web';
  return /win/i.test(platform) ? 'windows' : 'linux';
}
