import { describe, expect, it } from 'vitest';
import { memoryStore } from '../storage/web-storage';
import { CrashBuffer, PENDING_REPORTS_KEY, reviveEntry } from './crash-buffer';
import { parseNativeCrashLines } from './crash-helpers';

const T0 = Date.UTC(2026, 11, 21, 10, 0, 0);
const MIN = 60_000;

function buffer(store = memoryStore()) {
  return { store, buf: new CrashBuffer({ store, deviceId: () => 'web-abc' }) };
}

describe('CrashBuffer', () => {
  it('merges the same failure within five minutes, even with other time stamps', () => {
    const { buf } = buffer();
    buf.enqueue({ errorType: 'crash', message: 'Boom at 2026-12-21T10:00:00Z' }, T0);
    const second = buf.enqueue({ errorType: 'crash', message: 'boom at 2026-12-21T10:03:00.5Z', severity: 'critical' }, T0 + 3 * MIN);
    expect(second.action).toBe('deduped');
    const [entry] = buf.listPending();
    expect(buf.listPending()).toHaveLength(1);
    expect(entry.payload.details['occurrences']).toBe(2);
    expect(entry.last_seen_at).toBe(T0 + 3 * MIN);
    expect(buf.enqueue({ errorType: 'crash', message: 'boom at <x>' }, T0 + 9 * MIN).action).toBe('enqueued');
  });

  it('raises a merged entry\'s severity but never lowers it', () => {
    const { buf } = buffer();
    buf.enqueue({ errorType: 'printer', message: 'paper out', severity: 'info' }, T0);
    buf.enqueue({ errorType: 'printer', message: 'paper out', severity: 'critical' }, T0 + MIN);
    buf.enqueue({ errorType: 'printer', message: 'paper out', severity: 'warning' }, T0 + 2 * MIN);
    expect(buf.listPending()[0].payload.severity).toBe('critical');
  });

  it('suppresses a failure sent less than five minutes ago', () => {
    const { buf } = buffer();
    const first = buf.enqueue({ errorType: 'network', message: 'HTTP 500' }, T0);
    if (first.action !== 'enqueued') throw new Error('not enqueued');
    buf.acknowledgeSent(first.entry.id, first.entry.dedup_key, T0 + MIN);
    expect(buf.enqueue({ errorType: 'network', message: 'HTTP 500' }, T0 + 2 * MIN).action).toBe('suppressed');
    expect(buf.enqueue({ errorType: 'network', message: 'HTTP 500' }, T0 + 7 * MIN).action).toBe('enqueued');
  });

  it('ignores a message that scrubs to nothing and defaults severity by type', () => {
    const { buf } = buffer();
    expect(buf.enqueue({ errorType: 'crash', message: '   ' }, T0).action).toBe('ignored');
    buf.enqueue({ errorType: 'crash', message: 'a' }, T0);
    buf.enqueue({ errorType: 'network', message: 'b' }, T0);
    expect(buf.listPending().map((e) => e.payload.severity)).toEqual(['critical', 'warning']);
  });

  it('keeps 30 entries, dropping the oldest that is not critical, else the oldest', () => {
    const { buf } = buffer();
    buf.enqueue({ errorType: 'network', message: 'warn-0' }, T0);
    for (let i = 1; i < 30; i++) buf.enqueue({ errorType: 'crash', message: `crash-${i}` }, T0 + i);
    buf.enqueue({ errorType: 'crash', message: 'crash-new' }, T0 + 100);
    let messages = buf.listPending().map((e) => e.payload.message);
    expect(messages).toHaveLength(30);
    expect(messages).not.toContain('warn-0');
    buf.enqueue({ errorType: 'crash', message: 'crash-newer' }, T0 + 200);
    messages = buf.listPending().map((e) => e.payload.message);
    expect(messages[0]).toBe('crash-2');
    expect(messages.at(-1)).toBe('crash-newer');
  });

  it('never drops the entry in flight to make room', () => {
    const { buf } = buffer();
    for (let i = 0; i < 30; i++) buf.enqueue({ errorType: 'crash', message: `c-${i}` }, T0 + i);
    buf.markInFlight(buf.peekNext()!.id);
    buf.enqueue({ errorType: 'crash', message: 'c-new' }, T0 + 100);
    expect(buf.listPending().map((e) => e.payload.message).slice(0, 2)).toEqual(['c-0', 'c-2']);
  });

  it('allows ten sends an hour; the eleventh waits for the first to be an hour old', () => {
    const { store, buf } = buffer();
    for (let i = 0; i < 10; i++) buf.recordRateHit(T0 + i * MIN);
    expect(buf.canSendNow(T0 + 20 * MIN)).toBe(false);
    expect(buf.remainingHourlyQuota(T0 + 20 * MIN)).toBe(0);
    expect(buf.nextAllowedSendAt(T0 + 20 * MIN)).toBe(T0 + 60 * MIN);
    expect(buf.canSendNow(T0 + 60 * MIN)).toBe(true);
    // The log survives a reload of the page.
    expect(new CrashBuffer({ store, deviceId: () => '' }).canSendNow(T0 + 30 * MIN)).toBe(false);
  });

  it('scrubs details and metadata and records the route', () => {
    const { buf } = buffer();
    buf.pushBreadcrumb('/login?next=1');
    buf.pushBreadcrumb('/login');
    buf.pushBreadcrumb('https://x.test/p/secret-share?x=1');
    const r = buf.enqueue({
      errorType: 'crash', message: 'Failed GET https://x.test/api/a/?token=1 for sam@x.co',
      details: { password: 'p', user_email: 'e', stack: 'trace' }, extra: { app: 'web', build_sha: 'abc123' },
    }, T0);
    if (r.action !== 'enqueued') throw new Error('not enqueued');
    const { payload } = r.entry;
    expect(payload.message).toBe('Failed GET https://x.test/api/a/ for [REDACTED_EMAIL]');
    expect(payload.device_id).toBe('web-abc');
    expect(payload.details).toMatchObject({
      password: '[REDACTED]', user_email: '[REDACTED]', stack: 'trace', app: 'web', build_sha: 'abc123',
      occurrences: 1, route: '/p/[redacted]', current_route: '/p/[redacted]',
      first_seen_at: new Date(T0).toISOString(), breadcrumbs: ['/login', '/p/[redacted]'],
    });
  });

  it('wraps details that are not an object', () => {
    const { buf } = buffer();
    const r = buf.enqueue({ errorType: 'crash', message: 'x', details: 'Bearer abcdef' }, T0);
    expect(r.action === 'enqueued' && r.entry.payload.details['raw']).toBe('Bearer [REDACTED]');
  });

  it('reads back only well-formed entries, accepting the older field names', () => {
    const payload = { device_id: '', error_type: 'crash', severity: 'critical', message: 'm', details: {} };
    const store = memoryStore({
      [PENDING_REPORTS_KEY]: JSON.stringify([
        { id: 'a', key: 'crash:m', lastSeenAt: 5, payload },
        { id: 'b', dedup_key: 'crash:m', last_seen_at: 'soon', payload },
        { id: 'c', dedup_key: 'crash:m', last_seen_at: 7, payload: { ...payload, details: 'x' } },
        'junk',
      ]),
    });
    const { buf } = buffer(store);
    expect(buf.listPending().map((e) => [e.id, e.dedup_key, e.first_seen_at])).toEqual([['a', 'crash:m', 5]]);
    expect(reviveEntry({ id: 'd', dedup_key: 'k', last_seen_at: 1, first_seen_at: 0, payload })?.first_seen_at).toBe(0);
  });

  it('works without storage', () => {
    const buf = new CrashBuffer({ store: null, deviceId: () => 'x' });
    buf.enqueue({ errorType: 'crash', message: 'a' }, T0);
    expect(buf.listPending()).toHaveLength(1);
  });
});

describe('parseNativeCrashLines', () => {
  it('turns each kind of native record into a critical crash report', () => {
    const reports = parseNativeCrashLines([
      '   ',
      7,
      'not json',
      JSON.stringify({ kind: 'unclean_exit', last_route: '/p/abc?x=1', os: 'windows', at: 1 }),
      JSON.stringify({ kind: 'unclean_exit' }),
      JSON.stringify({ kind: 'native_crash', message: 'index out of range' }),
      JSON.stringify({ kind: 'native_crash' }),
      JSON.stringify({ message: 'something else', code: 3 }),
      JSON.stringify({ kind: 'other' }),
    ]);
    expect(reports.map((r) => r.message)).toEqual([
      'not json',
      'Unclean exit on route /p/[redacted] (windows)',
      'Unclean exit on route /',
      'Native crash: index out of range',
      'Native crash: unknown panic',
      'something else',
      '{"kind":"other"}',
    ]);
    expect(reports.every((r) => r.errorType === 'crash' && r.severity === 'critical')).toBe(true);
    expect(reports[0].details).toEqual({ source: 'native.raw' });
    expect(reports[1].details).toEqual({ source: 'native.unclean_exit', kind: 'unclean_exit', last_route: '/p/[redacted]', os: 'windows', at: 1 });
    expect((reports[5].details as Record<string, unknown>)['source']).toBe('native.pending');
  });
});
