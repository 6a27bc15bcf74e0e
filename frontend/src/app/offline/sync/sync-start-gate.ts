import { Injectable } from '@angular/core';

/**
 * Opens once the desktop start has checked the shop's database (at once in a
 * browser): the drain and the mirror touch the database only after that
 * check, so that it is the first call of a start.
 */
@Injectable({ providedIn: 'root' })
export class SyncStartGate {
  private release!: () => void;
  readonly opened: Promise<void> = new Promise((resolve) => (this.release = resolve));

  open(): void {
    this.release();
  }
}
