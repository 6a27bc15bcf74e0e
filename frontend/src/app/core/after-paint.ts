/**
 * Runs a task once the frame being drawn has painted (a task posted from an
 * animation frame runs after that frame); answers its cancel.
 */
export function afterPaint(task: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const frame = requestAnimationFrame(() => (timer = setTimeout(task, 0)));
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}

/**
 * The same, but no later than `latestMs`: a page that draws no frames (a
 * hidden tab, a minimised window) runs the task all the same. It runs once;
 * answers its cancel.
 */
export function afterPaintWithin(task: () => void, latestMs: number): () => void {
  const cancel = () => {
    cancelFrame();
    clearTimeout(latest);
  };
  const run = () => {
    cancel();
    task();
  };
  const cancelFrame = afterPaint(run);
  const latest = setTimeout(run, latestMs);
  return cancel;
}
