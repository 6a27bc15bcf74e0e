import { describe, expect, it } from 'vitest';
import {
  enforceDetailsSizeLimit, isSensitiveKey, normalizeTelemetryMessage, sanitizeRoutePath, scrubTelemetryString, scrubTelemetryValue,
} from './scrub';

describe('scrubTelemetryString', () => {
  it.each([
    ['Authorization: Bearer abc.DEF-123_~+/==', 'Authorization: Bearer [REDACTED]'],
    ['basic dXNlcjpwYXNz', 'basic [REDACTED]'],
    ['token eyJhbGciOi.eyJzdWIiOjF9.c2lnbmF0dXJl', 'token [REDACTED]'],
    ['jwt eyJhbGciOi.eyJzdWIiOjF9.c2lnbmF0dXJl here', 'jwt [REDACTED_JWT] here'],
    ['login?password=hunter2&user=sam', 'login?password=[REDACTED]&user=sam'],
    ['x refresh_token=abc;y', 'x refresh_token=[REDACTED];y'],
    ['#company-access=longtoken', '#company-access=[REDACTED]'],
    ['PIN=1234 done', 'PIN=[REDACTED] done'],
    ['{"password": "s3cret", "user": "sam"}', '{"password": "[REDACTED]", "user": "sam"}'],
    ['{"access_token":"a\\"b"}', '{"access_token":"[REDACTED]"}'],
    ['GET https://shop.example.com/api/sales/?page=2&q=x failed', 'GET https://shop.example.com/api/sales/ failed'],
    ['mail sam.k@example.co to', 'mail [REDACTED_EMAIL] to'],
    ['call +970-59-123-4567 now', 'call [REDACTED_PHONE] now'],
    ['call 972591234567', 'call [REDACTED_PHONE]'],
    ['call 0591234567 now', 'call [REDACTED_PHONE] now'],
    ['call 059-1234567', 'call [REDACTED_PHONE]'],
    ['order 100591234567 total', 'order 100591234567 total'],
    ['passport=123', 'passport=123'],
  ])('%s', (input, output) => {
    expect(scrubTelemetryString(input)).toBe(output);
  });

  it('cuts long texts and marks the cut', () => {
    expect(scrubTelemetryString('a'.repeat(30), 10)).toBe(`${'a'.repeat(10)}…`);
  });
});

describe('isSensitiveKey', () => {
  it.each([
    ['password', true], ['user_email', true], ['X-Refresh-Token', true], ['set-cookie', true], ['PIN', true],
    ['national_id', true], ['emailer', false], ['passport', false], ['pinned', false], ['message', false], ['route', false],
  ])('%s -> %s', (key, sensitive) => {
    expect(isSensitiveKey(key)).toBe(sensitive);
  });
});

describe('scrubTelemetryValue', () => {
  it('blanks secrets, cuts addresses, bounds depth and breadth and survives cycles', () => {
    const cyclic: Record<string, unknown> = { name: 'x' };
    cyclic['self'] = cyclic;
    let deep: Record<string, unknown> = {};
    const root = deep;
    for (let i = 0; i < 8; i++) { deep['n'] = {}; deep = deep['n'] as Record<string, unknown>; }
    const out = scrubTelemetryValue({
      user_email: 'a@b.co', emailer: 'keep', url: 'https://x.test/p?token=1#f', count: Number.NaN,
      list: Array.from({ length: 30 }, (_, i) => i), cyclic, root, note: 'mail a@b.co',
    }) as Record<string, unknown>;
    expect(out['user_email']).toBe('[REDACTED]');
    expect(out['emailer']).toBe('keep');
    expect(out['url']).toBe('https://x.test/p');
    expect(out['count']).toBeNull();
    expect((out['list'] as unknown[]).length).toBe(25);
    expect((out['cyclic'] as Record<string, unknown>)['self']).toBe('[Circular]');
    expect(JSON.stringify(out['root'])).toContain('[MaxDepth]');
    expect(out['note']).toBe('mail [REDACTED_EMAIL]');
  });

  it('turns errors into name, message and stack', () => {
    const e = new TypeError('bad Bearer abcdef');
    const out = scrubTelemetryValue(e) as Record<string, unknown>;
    expect(out['name']).toBe('TypeError');
    expect(out['message']).toBe('bad Bearer [REDACTED]');
    expect(typeof out['stack']).toBe('string');
  });
});

describe('sanitizeRoutePath', () => {
  it.each([
    ['', '/'],
    ['https://shop.example.com/sales/5/edit?x=1#y', '/sales/5/edit'],
    ['/p/abc?x=1', '/p/[redacted]'],
    ['/p/abc/items', '/p/[redacted]/items'],
    ['/products#top', '/products'],
    ['?only=query', '/'],
  ])('%s -> %s', (url, route) => {
    expect(sanitizeRoutePath(url)).toBe(route);
  });

  it('keeps at most 200 characters', () => {
    expect(sanitizeRoutePath(`/${'a'.repeat(300)}`)).toHaveLength(200);
  });
});

describe('normalizeTelemetryMessage', () => {
  it('makes repeats with different time stamps one message', () => {
    const a = normalizeTelemetryMessage('  Sync FAILED at 2026-12-21T10:00:00.123Z\n\tretry ');
    const b = normalizeTelemetryMessage('sync failed at 2026-12-21T11:59:59Z retry');
    expect(a).toBe('sync failed at <ts> retry');
    expect(b).toBe(a);
  });
});

describe('enforceDetailsSizeLimit', () => {
  it('leaves small details alone', () => {
    const d = { a: 1 };
    expect(enforceDetailsSizeLimit(d)).toBe(d);
  });

  it('trims the stack and the lists first', () => {
    const d = {
      stack: 's'.repeat(12_000),
      recent_request_errors: Array.from({ length: 10 }, (_, i) => ({ i, m: 'x'.repeat(500) })),
      breadcrumbs: Array.from({ length: 20 }, (_, i) => `/route/${i}`),
    };
    const out = enforceDetailsSizeLimit(d);
    expect((out['stack'] as string).length).toBe(1_501);
    expect(out['recent_request_errors']).toHaveLength(3);
    expect(out['breadcrumbs']).toEqual(['/route/15', '/route/16', '/route/17', '/route/18', '/route/19']);
  });

  it('falls back to a preview when trimming is not enough', () => {
    const out = enforceDetailsSizeLimit({ blob: 'x'.repeat(20_000), occurrences: 3, current_route: '/sync', app: 'web' });
    expect(out).toEqual({ truncated: true, occurrences: 3, route: '/sync', app: 'web', preview: expect.any(String) });
    expect((out['preview'] as string).length).toBe(4_000);
  });
});
