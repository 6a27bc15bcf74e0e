import { WritableSignal, signal } from '@angular/core';

/**
 * The one write of a dialog: a second press while it runs does nothing, and
 * a failure shows its text (else `fallback`) in the dialog, which stays open
 * for a retry.
 */
export class DialogSubmit {
  readonly busy = signal(false);
  readonly error: WritableSignal<string | null> = signal(null);

  constructor(private readonly fallback: string) {}

  async run(action: () => Promise<void>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    this.error.set(null);
    try {
      await action();
    } catch (e) {
      this.error.set(e instanceof Error && e.message ? e.message : this.fallback);
    } finally {
      this.busy.set(false);
    }
  }
}
