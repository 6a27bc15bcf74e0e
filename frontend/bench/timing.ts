/** The best of `rounds` runs after one warm-up, in milliseconds to two decimals. */
export function time(label: string, fn: () => unknown, rounds = 5): { label: string; ms: number } {
  fn();
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    fn();
    best = Math.min(best, performance.now() - t);
  }
  return { label, ms: Math.round(best * 100) / 100 };
}

/** The same for work that answers a promise. */
export async function timeAsync(label: string, fn: () => Promise<unknown>, rounds = 5): Promise<{ label: string; ms: number }> {
  await fn();
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    await fn();
    best = Math.min(best, performance.now() - t);
  }
  return { label, ms: Math.round(best * 100) / 100 };
}

/** A figure taken once the function is warm: the median and the best of its timed runs, in milliseconds to three decimals. */
export interface WarmTiming {
  label: string;
  median_ms: number;
  best_ms: number;
  warm_up_runs: number;
  runs: number;
  /** Calls timed together in each run, so that a run is long against the clock's grain (a browser rounds to 0.1 ms). */
  calls_per_run: number;
}

/**
 * Runs `fn` until the engine has had every chance to optimize it (at least
 * `warmUpRuns` calls and `warmUpMs` milliseconds), then times `rounds` runs
 * of enough calls each to last about `runMs`. Both sides of a comparison go
 * through the same warm-up, so neither is measured before its optimized code
 * while the other is measured after.
 */
export function timeWarm(label: string, fn: () => unknown, { warmUpRuns = 200, warmUpMs = 300, rounds = 51, runMs = 2 } = {}): WarmTiming {
  const start = performance.now();
  let warm = 0;
  while (warm < warmUpRuns || performance.now() - start < warmUpMs) {
    fn();
    warm++;
  }
  const calls = Math.max(1, Math.ceil(runMs / ((performance.now() - start) / warm)));
  const runs: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    for (let c = 0; c < calls; c++) fn();
    runs.push((performance.now() - t) / calls);
  }
  runs.sort((a, b) => a - b);
  const ms = (x: number) => Math.round(x * 1000) / 1000;
  return { label, median_ms: ms(runs[rounds >> 1]), best_ms: ms(runs[0]), warm_up_runs: warm, runs: rounds, calls_per_run: calls };
}
