export type ReachabilityStatus = 'online' | 'slow' | 'offline';

export const SLOW_ABOVE_MS = 2_000;
export const RECOVERED_AT_MS = 1_200;
export const PROBE_TIMEOUT_MS = 5_000;
export const REPROBE_BASE_MS = 5_000;
export const REPROBE_MAX_MS = 60_000;
export const HEARTBEAT_MS = 45_000;
export const HEARTBEAT_WITH_FEED_MS = 120_000;
export const SLOW_HOLD_MS = 12_000;
export const TIMEOUTS_UNTIL_OFFLINE = 2;

export interface ReachabilityState {
  status: ReachabilityStatus;
  latencyMs: number | null;
  backoff: number;
  consecutiveTimeouts: number;
  consecutiveNormalProbes: number;
  slowHoldUntil: number;
  feedConnected: boolean;
}

export function initialReachability(browserOnline: boolean): ReachabilityState {
  return {
    status: browserOnline ? 'online' : 'offline',
    latencyMs: null,
    backoff: 0,
    consecutiveTimeouts: 0,
    consecutiveNormalProbes: 0,
    slowHoldUntil: 0,
    feedConnected: false,
  };
}

/** What one health probe came back with. */
export type ProbeOutcome =
  | { kind: 'reply'; latencyMs: number }
  | { kind: 'timeout' }
  /** The request never left the machine (desktop: the shell answered it) or failed otherwise. */
  | { kind: 'failure' };

function withStatus(state: ReachabilityState, status: ReachabilityStatus): ReachabilityState {
  return status === state.status ? state : { ...state, status, backoff: 0 };
}

export function isHolding(state: ReachabilityState, now: number): boolean {
  return now < state.slowHoldUntil;
}

/**
 * The state after a probe. A probe that finds the server gone ends any slow
 * hold: the hold stands for a server that answers late, and a server back
 * after an outage is judged by its own answers, not by the failures the
 * outage caused.
 */
export function afterProbe(state: ReachabilityState, outcome: ProbeOutcome, now: number): ReachabilityState {
  if (outcome.kind === 'failure') {
    return withStatus({ ...state, consecutiveTimeouts: 0, consecutiveNormalProbes: 0, slowHoldUntil: 0 }, 'offline');
  }
  if (outcome.kind === 'timeout') {
    const timeouts = state.consecutiveTimeouts + 1;
    const gone = timeouts >= TIMEOUTS_UNTIL_OFFLINE;
    const next = { ...state, consecutiveTimeouts: timeouts, consecutiveNormalProbes: 0, slowHoldUntil: gone ? 0 : state.slowHoldUntil };
    return withStatus(next, gone ? 'offline' : 'slow');
  }
  const latency = outcome.latencyMs;
  const base = { ...state, latencyMs: latency, consecutiveTimeouts: 0 };
  if (isHolding(state, now)) return withStatus({ ...base, consecutiveNormalProbes: 0 }, 'slow');
  if (latency > SLOW_ABOVE_MS) return withStatus({ ...base, consecutiveNormalProbes: 0 }, 'slow');
  if (state.status !== 'slow') return withStatus({ ...base, consecutiveNormalProbes: 0 }, 'online');
  const normal = state.consecutiveNormalProbes + 1;
  const recovered = latency <= RECOVERED_AT_MS || normal >= 2;
  return withStatus({ ...base, consecutiveNormalProbes: recovered ? 0 : normal }, recovered ? 'online' : 'slow');
}

/** The wait before the next probe, and the state with its back-off counter moved on. */
export function scheduleNext(state: ReachabilityState): { delayMs: number; state: ReachabilityState } {
  if (state.status === 'online') {
    return { delayMs: state.feedConnected ? HEARTBEAT_WITH_FEED_MS : HEARTBEAT_MS, state };
  }
  const delayMs = Math.min(REPROBE_BASE_MS * 2 ** state.backoff, REPROBE_MAX_MS);
  return { delayMs, state: { ...state, backoff: state.backoff + 1 } };
}

/**
 * The state after a request of the application failed on the network. Returns
 * whether a probe should follow.
 */
export function afterRequestFailure(
  state: ReachabilityState,
  failure: { timeout: boolean; browserOnline: boolean },
  now: number,
): { state: ReachabilityState; probe: boolean } {
  if (!failure.browserOnline) return { state: withStatus(state, 'offline'), probe: false };
  if (state.status === 'offline') return { state, probe: false };
  if (failure.timeout && isHolding(state, now)) return { state, probe: false };
  const held = { ...state, slowHoldUntil: now + SLOW_HOLD_MS };
  return { state: withStatus(held, 'slow'), probe: true };
}

/** Whether a successful request should trigger a probe. */
export function probeAfterSuccess(state: ReachabilityState, now: number): boolean {
  return state.status !== 'online' && !isHolding(state, now);
}

/** Server time minus local time, from a reply's `Date` header; null when unreadable. */
export function clockOffsetFromDate(dateHeader: string | null, localNow: number): number | null {
  if (!dateHeader) return null;
  const server = Date.parse(dateHeader);
  return Number.isFinite(server) ? server - localNow : null;
}
