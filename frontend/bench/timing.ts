/** The best of `rounds` timed runs of `fn` (after one warm-up run), in milliseconds. */
export function time(label: string, fn: () => void, rounds = 5): { label: string; ms: number } {
  fn();
  let best = Infinity;
  for (let r = 0; r < rounds; r++) {
    const t = performance.now();
    fn();
    best = Math.min(best, performance.now() - t);
  }
  return { label, ms: Math.round(best * 100) / 100 };
}
