import { describe, expect, it } from 'vitest';
import { InboxItem, UNKNOWN_ACTION, UNSAFE_LINK, actionLabel, inboxAction } from './notification-rules';
import { notificationCount } from './notification-badge';
import { pushDeviceLabel, pushStateOf, vapidKeyBytes } from './web-push-rules';

const item = (action: string, action_value: string, action_label = ''): InboxItem =>
  ({ id: 1, category: 'general', title: 't', body: 'b', action, action_value, action_label, is_read: false, created_at: '' });

describe('notifications', () => {
  it.each([
    ['open_route', '/accounting/reports?tab=income-statement', { kind: 'route', path: '/accounting/reports?tab=income-statement' }],
    ['open_route', '//evil.example/x', { kind: 'refused', text: UNSAFE_LINK }],
    ['open_route', '/\\evil.example', { kind: 'refused', text: UNSAFE_LINK }],
    ['open_route', 'https://kesto.app/x', { kind: 'refused', text: UNSAFE_LINK }],
    ['open_route', '/javascript:alert(1)', { kind: 'refused', text: UNSAFE_LINK }],
    ['open_route', 'accounting', { kind: 'refused', text: UNSAFE_LINK }],
    ['open_url', 'https://help.kesto.app/a', { kind: 'external', url: 'https://help.kesto.app/a' }],
    ['open_url', 'http://help.kesto.example/a', { kind: 'refused', text: UNSAFE_LINK }],
    ['download_update', 'javascript:alert(1)', { kind: 'refused', text: UNSAFE_LINK }],
    ['call_manager', '', { kind: 'refused', text: UNKNOWN_ACTION }],
  ])('%s %j', (action, value, expected) => {
    expect(inboxAction(item(action, value))).toEqual(expected);
  });

  it.each([
    [item('open_store', ''), 'فتح Google Play'], [item('download_update', ''), 'تنزيل التحديث'], [item('open_url', ''), 'فتح الرابط'],
    [item('open_route', ''), 'عرض التفاصيل'], [item('other', ''), 'فتح'], [item('open_url', '', 'اقرأ'), 'اقرأ'],
  ])('the button of %j reads %s', (i, label) => {
    expect(actionLabel(i)).toBe(label);
  });
});

describe('notification badge', () => {
  it.each([
    [null, false, 0], [null, true, 1],
    [[{ ...item('open_url', ''), is_read: false }, { ...item('open_url', ''), id: 2, is_read: true }], false, 1],
    [[{ ...item('open_url', ''), is_read: false }], true, 2],
  ] as const)('inbox %j with a desktop update %s counts %i', (items, pending, n) => {
    expect(notificationCount(items as unknown as InboxItem[] | null, pending)).toBe(n);
  });
});

describe('web push', () => {
  const ready = { worker: true, permission: 'default' as const, config: { webpush_enabled: true, vapid_public_key: 'BAAA' }, subscribed: false };
  it.each([
    [{ ...ready, worker: false }, 'unsupported'],
    [{ ...ready, permission: 'unsupported' as const }, 'unsupported'],
    [{ ...ready, permission: 'denied' as const }, 'denied'],
    [{ ...ready, config: null }, 'unconfigured'],
    [{ ...ready, config: { webpush_enabled: true, vapid_public_key: ' ' } }, 'unconfigured'],
    [{ ...ready, config: { webpush_enabled: false, vapid_public_key: 'BAAA' } }, 'unconfigured'],
    [ready, 'off'],
    [{ ...ready, permission: 'granted' as const, subscribed: true }, 'on'],
  ])('%j is %s', (facts, state) => expect(pushStateOf(facts)).toBe(state));

  it.each([
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0)', 'متصفّح ويندوز'],
    ['MacIntel', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'متصفّح ماك'],
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', 'متصفّح لينكس'],
    ['Linux armv8l', 'Mozilla/5.0 (Linux; Android 14)', 'متصفّح الويب'],
    ['', '', 'متصفّح الويب'],
  ])('%s / %s is named %s', (platform, ua, label) => expect(pushDeviceLabel(ua, platform)).toBe(label));

  it('reads the public key as base64url with or without padding, and refuses anything else', () => {
    expect(Array.from(vapidKeyBytes('BP8_-w')!)).toEqual([0x04, 0xff, 0x3f, 0xfb]);
    expect(Array.from(vapidKeyBytes('BP8_-w==')!)).toEqual([0x04, 0xff, 0x3f, 0xfb]);
    expect(vapidKeyBytes('BP8+/w')).toBeNull();
    expect(vapidKeyBytes('')).toBeNull();
  });
});
