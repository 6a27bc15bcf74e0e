import { signal } from '@angular/core';

/**
 * Actions in flight by name: a second click, Enter plus click or a key
 * repeat while one runs is ignored, so each action makes one request.
 */
export class BusyActions {
  private readonly running = signal<ReadonlySet<string>>(new Set());

  isBusy(key: string): boolean {
    return this.running().has(key);
  }

  readonly any = () => this.running().size > 0;

  /** Runs the action unless one of that name runs; answers undefined when it was ignored. */
  async run<T>(key: string, action: () => Promise<T>): Promise<T | undefined> {
    if (this.running().has(key)) return undefined;
    this.running.update((s) => new Set([...s, key]));
    try {
      return await action();
    } finally {
      this.running.update((s) => new Set([...s].filter((k) => k !== key)));
    }
  }
}
