/** What the server says about push to browsers. */
export interface PushConfig {
  webpush_enabled?: boolean;
  vapid_public_key?: string;
}

/**
 * Where web push stands on this device: no service worker (or no push in
 * it), refused by the browser, not set up on the server, or available and
 * switched off or on.
 */
export type PushState = 'unsupported' | 'denied' | 'unconfigured' | 'off' | 'on';

export interface PushFacts {
  /** A service worker with push is registered for the page. */
  worker: boolean;
  permission: NotificationPermission | 'unsupported';
  config: PushConfig | null;
  subscribed: boolean;
}

export function pushStateOf(f: PushFacts): PushState {
  if (!f.worker || f.permission === 'unsupported') return 'unsupported';
  if (f.permission === 'denied') return 'denied';
  if (!f.config?.webpush_enabled || !f.config.vapid_public_key?.trim()) return 'unconfigured';
  return f.subscribed ? 'on' : 'off';
}

export const PUSH_STATE_TEXTS: Record<PushState, string> = {
  unsupported: 'هذا المتصفح لا يستقبل إشعارات الدفع هنا (لا يعمل فيه عامل خدمة).',
  denied: 'رفض المتصفح الإذن بالإشعارات — اسمح بها من إعدادات الموقع.',
  unconfigured: 'إشعارات الدفع غير مهيّأة على خادم المحل.',
  off: 'إشعارات الدفع متوقفة على هذا المتصفح.',
  on: 'إشعارات الدفع مفعّلة على هذا المتصفح.',
};

/** The name this browser is registered under. */
export function pushDeviceLabel(userAgent: string, platform: string): string {
  const s = `${platform} ${userAgent}`;
  if (/win/i.test(platform) || /Windows/i.test(userAgent)) return 'متصفّح ويندوز';
  if (/mac/i.test(platform) || /Mac OS X|Macintosh/i.test(userAgent)) return 'متصفّح ماك';
  if (/linux/i.test(s) && !/Android/i.test(userAgent)) return 'متصفّح لينكس';
  return 'متصفّح الويب';
}

/** The server's public key (base64url, padding optional) as the bytes a push subscription takes; null when it is not base64url. */
export function vapidKeyBytes(key: string): Uint8Array | null {
  const t = key.trim();
  if (!/^[A-Za-z0-9_-]+={0,2}$/.test(t)) return null;
  const b64 = t.replace(/=+$/, '').replace(/-/g, '+').replace(/_/g, '/');
  try {
    const raw = atob(b64 + '='.repeat((4 - (b64.length % 4)) % 4));
    return Uint8Array.from(raw, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}
