/**
 * Resolves in a task of its own, so that the page handles input and paints
 * in between. A posted message rather than a timer: a hidden tab slows its
 * timers to one a second, not its messages.
 */
export function nextTask(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}
