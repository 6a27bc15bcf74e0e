import { signal } from '@angular/core';

/** One action at a time on a screen: a second click while one runs is ignored, before anything is awaited. */
export class ActionGuard {
  readonly busy = signal(false);

  async run(work: () => Promise<void>): Promise<void> {
    if (this.busy()) return;
    this.busy.set(true);
    try {
      await work();
    } finally {
      this.busy.set(false);
    }
  }
}
