import { describe, expect, it } from 'vitest';
import { InboxItem, UNKNOWN_ACTION, UNSAFE_LINK, actionLabel, inboxAction } from './notification-rules';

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
