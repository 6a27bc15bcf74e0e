import { describe, expect, it } from 'vitest';
import {
  ProbeOutcome, ReachabilityState, afterProbe, afterRequestFailure, clockOffsetFromDate, initialReachability,
  probeAfterSuccess, scheduleNext,
} from './reachability-rules';

const NOW = 1_000_000;
const reply = (latencyMs: number): ProbeOutcome => ({ kind: 'reply', latencyMs });

function run(outcomes: ProbeOutcome[], start = initialReachability(true)): ReachabilityState['status'][] {
  let state = start;
  return outcomes.map((o) => (state = afterProbe(state, o, NOW)).status);
}

describe('reachability after probes', () => {
  it.each<[string, ProbeOutcome[], string[]]>([
    ['a fast server stays online', [reply(100), reply(300)], ['online', 'online']],
    ['a slow probe makes it slow; two normal ones recover it', [reply(2_500), reply(1_500), reply(1_500)], ['slow', 'slow', 'online']],
    ['one quick probe recovers at once', [reply(2_500), reply(1_200)], ['slow', 'online']],
    ['a slow probe between normal ones restarts the count', [reply(2_500), reply(1_500), reply(2_100), reply(1_500)], ['slow', 'slow', 'slow', 'slow']],
    ['exactly 2000 ms is not slow', [reply(2_000)], ['online']],
    ['one time-out is slow, the second in a row offline', [{ kind: 'timeout' }, { kind: 'timeout' }], ['slow', 'offline']],
    ['a reply between time-outs resets their count', [{ kind: 'timeout' }, reply(100), { kind: 'timeout' }], ['slow', 'online', 'slow']],
    ['any other failure is offline', [{ kind: 'failure' }], ['offline']],
    ['a normal reply brings offline back online', [{ kind: 'failure' }, reply(1_900)], ['offline', 'online']],
  ])('%s', (_n, outcomes, statuses) => {
    expect(run(outcomes)).toEqual(statuses);
  });

  it('stays slow during a slow hold whatever the latency', () => {
    const held = { ...initialReachability(true), status: 'slow' as const, slowHoldUntil: NOW + 1 };
    expect(afterProbe(held, reply(50), NOW).status).toBe('slow');
    expect(afterProbe(held, reply(50), NOW + 1).status).toBe('online');
  });

  it('a short outage: the failed request holds slow, the probe finds the server gone, and its first quick answer is online again', () => {
    const failed = afterRequestFailure(initialReachability(true), { timeout: false, browserOnline: true }, NOW).state;
    expect(failed.status).toBe('slow');
    const gone = afterProbe(failed, { kind: 'failure' }, NOW + 10);
    expect(gone).toMatchObject({ status: 'offline', slowHoldUntil: 0 });
    expect(afterProbe(gone, reply(40), NOW + 5_000).status).toBe('online');
    // Two time-outs in a row end the hold too; a single one keeps it.
    const timedOut = afterRequestFailure(initialReachability(true), { timeout: true, browserOnline: true }, NOW).state;
    const once = afterProbe(timedOut, { kind: 'timeout' }, NOW + 5_000);
    expect(once).toMatchObject({ status: 'slow', slowHoldUntil: NOW + 12_000 });
    const twice = afterProbe(once, { kind: 'timeout' }, NOW + 10_000);
    expect(twice).toMatchObject({ status: 'offline', slowHoldUntil: 0 });
    expect(afterProbe(twice, reply(40), NOW + 11_000).status).toBe('online');
  });
});

describe('probe schedule', () => {
  it('waits 45 s while online, 120 s with the live feed', () => {
    const online = initialReachability(true);
    expect(scheduleNext(online).delayMs).toBe(45_000);
    expect(scheduleNext({ ...online, feedConnected: true }).delayMs).toBe(120_000);
    expect(scheduleNext(online).state.backoff).toBe(0);
  });

  it('backs off from 5 s doubling up to 60 s, and a change of state starts over', () => {
    let state = afterProbe(initialReachability(true), { kind: 'failure' }, NOW);
    const delays: number[] = [];
    for (let i = 0; i < 6; i++) {
      const next = scheduleNext(state);
      delays.push(next.delayMs);
      state = afterProbe(next.state, { kind: 'failure' }, NOW);
    }
    expect(delays).toEqual([5_000, 10_000, 20_000, 40_000, 60_000, 60_000]);
    state = afterProbe(state, { kind: 'timeout' }, NOW);
    expect(state.status).toBe('slow');
    expect(scheduleNext(state).delayMs).toBe(5_000);
  });
});

describe('request failures', () => {
  const online = initialReachability(true);

  it.each<[string, ReachabilityState, { timeout: boolean; browserOnline: boolean }, string, boolean]>([
    ['browser offline', online, { timeout: false, browserOnline: false }, 'offline', false],
    ['a time-out while online', online, { timeout: true, browserOnline: true }, 'slow', true],
    ['another failure while online', online, { timeout: false, browserOnline: true }, 'slow', true],
    ['a time-out while already holding', { ...online, status: 'slow', slowHoldUntil: NOW + 5_000 }, { timeout: true, browserOnline: true }, 'slow', false],
    ['a failure while offline', { ...online, status: 'offline' }, { timeout: false, browserOnline: true }, 'offline', false],
  ])('%s', (_n, state, failure, status, probe) => {
    const out = afterRequestFailure(state, failure, NOW);
    expect(out.state.status).toBe(status);
    expect(out.probe).toBe(probe);
  });

  it('a time-out holds "slow" for 12 s', () => {
    const { state } = afterRequestFailure(online, { timeout: true, browserOnline: true }, NOW);
    expect(state.slowHoldUntil).toBe(NOW + 12_000);
    expect(probeAfterSuccess(state, NOW + 11_999)).toBe(false);
    expect(probeAfterSuccess(state, NOW + 12_000)).toBe(true);
    expect(probeAfterSuccess(online, NOW)).toBe(false);
  });
});

describe('clock offset', () => {
  it.each<[string | null, number, number | null]>([
    ['Mon, 21 Dec 2026 10:00:05 GMT', Date.UTC(2026, 11, 21, 10, 0, 0), 5_000],
    ['Mon, 21 Dec 2026 09:59:00 GMT', Date.UTC(2026, 11, 21, 10, 0, 0), -60_000],
    ['not a date', 0, null],
    [null, 0, null],
  ])('%s', (header, local, offset) => {
    expect(clockOffsetFromDate(header, local)).toBe(offset);
  });
});
