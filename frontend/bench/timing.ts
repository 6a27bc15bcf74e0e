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
