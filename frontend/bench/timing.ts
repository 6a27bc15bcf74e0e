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

interface Side {
  label: string;
  fn: () => unknown;
}

/**
 * A baseline and the work measured against it, each once fully warm: each
 * runs until the engine has had every chance to optimize it (at least
 * `warmUpRuns` calls and `warmUpMs` milliseconds); then `rounds` runs of each
 * are timed in turn, each run enough calls to last about `runMs`. Taken in
 * turn, both sides meet the same machine (a busy shared machine can halve
 * the speed of a process for a while), and `ratio` is the median of the
 * rounds' own ratios.
 */
export function timeWarmAgainst(baseline: Side, work: Side, { warmUpRuns = 200, warmUpMs = 300, rounds = 51, runMs = 2 } = {}): { results: [WarmTiming, WarmTiming]; ratio: number } {
  const sides = [baseline, work].map(({ label, fn }) => {
    const start = performance.now();
    let warm = 0;
    while (warm < warmUpRuns || performance.now() - start < warmUpMs) {
      fn();
      warm++;
    }
    return { label, fn, warm, calls: Math.max(1, Math.ceil(runMs / ((performance.now() - start) / warm))), runs: [] as number[] };
  });
  const ratios: number[] = [];
  for (let r = 0; r < rounds; r++) {
    for (const side of sides) {
      const t = performance.now();
      for (let c = 0; c < side.calls; c++) side.fn();
      side.runs.push((performance.now() - t) / side.calls);
    }
    ratios.push(sides[1].runs[r] / sides[0].runs[r]);
  }
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const ms = (x: number) => Math.round(x * 1000) / 1000;
  const [a, b] = sides.map((side): WarmTiming => ({
    label: side.label, median_ms: ms(median(side.runs)), best_ms: ms(Math.min(...side.runs)), warm_up_runs: side.warm, runs: rounds, calls_per_run: side.calls,
  }));
  return { results: [a, b], ratio: Math.round(median(ratios) * 10) / 10 };
}
