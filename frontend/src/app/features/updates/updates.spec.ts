import { describe, expect, it } from 'vitest';
import { SHORT_MESSAGE, feedbackContext, feedbackError, scaledSize } from './feedback-rules';
import { highlightToShow, updatesBadge } from './update-badge';

describe('feedback', () => {
  it.each([['', SHORT_MESSAGE], ['  ab  ', SHORT_MESSAGE], ['أربعة', null], ['abcd', SHORT_MESSAGE], ['abcde', null]])('a message %j: %j', (m, error) => {
    expect(feedbackError(m)).toBe(error);
  });

  it.each([[3200, 1800, 1600, 900], [900, 2400, 600, 1600], [1600, 1000, 1600, 1000], [800, 600, 800, 600]])('%ix%i scales to %ix%i', (w, h, sw, sh) => {
    expect(scaledSize(w, h)).toEqual({ width: sw, height: sh });
  });

  it('the context passes the scrub: no phone, token or e-mail, the user agent cut to 300', () => {
    const ctx = feedbackContext({
      route: '/clients-page?phone=0599123456', userAgent: 'x'.repeat(400), width: 1366, height: 860, language: 'ar', online: true,
      errors: [{ method: 'GET', url: '/api/clients/?token=abc.def', status: 500, message: 'فشل للزبون 0599123456 عبر Bearer eyJabc.defghij.klmnopq', at: '2026-03-10T10:00:00Z' }],
    });
    const text = JSON.stringify(ctx);
    expect(text).not.toMatch(/0599123456|abc\.def|eyJabc/);
    expect((ctx['user_agent'] as string).length).toBe(300);
    expect(ctx['viewport']).toBe('1366×860');
  });
});

describe('updates badge', () => {
  const at = '2026-03-09T10:00:00Z';
  it.each([
    [null, null, false],
    [{ latest_published_at: at }, null, true],
    [{ latest_published_at: at }, '2026-03-09T10:00:00.000Z', false],
    [{ latest_published_at: at }, '2026-03-01T00:00:00Z', true],
    [{ latest_published_at: at }, '2026-03-10T00:00:00Z', false],
    [{ latest_published_at: at, unread_replies: 1 }, '2026-03-10T00:00:00Z', true],
    [{ latest_published_at: null, unread_replies: 0 }, null, false],
  ])('%j seen %j shows %s', (summary, seen, shown) => expect(updatesBadge(summary, seen)).toBe(shown));

  it('shows a highlighted entry once per device', () => {
    const summary = { highlight: { id: 7, title: 'جديد' } };
    expect(highlightToShow(summary, null)).toEqual({ id: '7', title: 'جديد', body: '' });
    expect(highlightToShow(summary, '7')).toBeNull();
    expect(highlightToShow({ highlight: { id: 8, title: '' } }, null)).toBeNull();
  });
});
