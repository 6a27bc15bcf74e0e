/**
 * One promise chain of writes: each write starts when the previous one has
 * settled, whatever its outcome; a failure rejects only its own caller.
 */
export class WriteChain {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(write: () => Promise<T>): Promise<T> {
    const result = this.tail.then(write, write);
    this.tail = result.catch(() => undefined);
    return result;
  }

  /** Settles when every write queued so far has settled. */
  idle(): Promise<void> {
    return this.tail.then(() => undefined);
  }
}
