import { Injector, signal } from '@angular/core';
import { FallbackRead, showsOfflineGate } from './read-with-fallback';
import { ReloadWhenBack } from './reload-when-back';

/**
 * What a screen that reads with a fallback shows: the data, whether it is a
 * saved copy or built on the device (with its time), the offline gate, and
 * the gate's retry; it loads again by itself once the server is back after
 * anything but the server's answer. Make it in a field of the screen.
 */
export class FallbackScreen<T> {
  readonly data = signal<T | null>(null);
  readonly fromCache = signal(false);
  readonly savedAt = signal<string | null>(null);
  readonly gate = signal(false);
  readonly retrying = signal(false);
  private readonly back: ReloadWhenBack;

  constructor(load: () => unknown, injector?: Injector) {
    this.back = new ReloadWhenBack(load, injector);
  }

  /** Shows an answer, and marks the screen for a reload when it is not the server's. */
  show(read: FallbackRead<T>): void {
    this.data.set(read.data);
    this.fromCache.set(read.fromCache);
    this.savedAt.set(read.savedAt);
    this.gate.set(false);
    this.back.note(read.fromCache);
  }

  /** Shows the gate (the screen needs the server, or has nothing saved). */
  offline(): void {
    this.gate.set(true);
    this.back.note(true);
  }

  /** A failed load: true when it was the network's (the gate is shown), false when the error is the screen's to show. */
  failed(error: unknown): boolean {
    if (!showsOfflineGate(error)) return false;
    this.offline();
    return true;
  }

  /** The gate's button: probe the server, then load again. */
  async retry(): Promise<void> {
    this.retrying.set(true);
    try {
      await this.back.retry();
    } finally {
      this.retrying.set(false);
    }
  }
}
