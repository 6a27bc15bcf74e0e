/**
 * Numbers the loads of one list so that only the latest one is applied: an
 * answer that comes back after a newer load began is dropped.
 */
export class LoadSequence {
  private last = 0;

  /** Starts a load; keep the ticket and check it when the answer comes. */
  begin(): number {
    return ++this.last;
  }

  isCurrent(ticket: number): boolean {
    return ticket === this.last;
  }

  /** Makes every load in flight stale (the list was left or reset). */
  invalidate(): void {
    this.last += 1;
  }
}
