import { describe, expect, it } from 'vitest';
import { SHORT_MESSAGE, feedbackContext, feedbackError, scaledSize } from './feedback-rules';
import { UpdatesSummary, highlightToShow, releaseKindLabel, updatesBadge } from './update-badge';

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

  it.each<[string, UpdatesSummary | null, string | null, string | null, string | null]>([
    ['no summary', null, null, null, null],
    ['never shown, nothing seen', { highlight: { id: 7, title: 'جديد' } }, null, null, '7'],
    ['shown on this device', { highlight: { id: 7, title: 'جديد' } }, '7', null, null],
    ['without a title', { highlight: { id: 8, title: '' } }, null, null, null],
    ['published after the last release seen', { highlight: { id: 9, title: 'ت', published_at: '2026-03-09T10:00:00Z' } }, null, '2026-03-01T00:00:00Z', '9'],
    ['the release already seen in the feed', { highlight: { id: 9, title: 'ت', published_at: '2026-03-09T10:00:00Z' } }, null, '2026-03-09T10:00:00.000Z', null],
  ])('a highlight, %s', (_n, summary, shown, seen, id) => {
    expect(highlightToShow(summary, shown, seen)?.id ?? null).toBe(id);
  });

  it('keeps the entries that have a title, and a picture only when named', () => {
    const view = highlightToShow({ highlight: { id: 1, title: 'ت', summary: 'ملخّص', entries: [{ kind: 'fixed', title: 'إصلاح الطباعة' }, { kind: 'new', title: '' }] } }, null, null);
    expect(view).toEqual({ id: '1', title: 'ت', summary: 'ملخّص', imageUrl: null, entries: [{ kind: 'fixed', title: 'إصلاح الطباعة' }] });
    expect(releaseKindLabel('fixed')).toBe('إصلاح');
  });
});
