import { DestroyRef, Signal, inject, signal } from '@angular/core';
import { takeUntilDestroyed } from '@angular/core/rxjs-interop';
import { Observable, debounceTime } from 'rxjs';
import { ReachabilityService } from '../../core/session/reachability.service';
import { correctedNow } from '../../domain/sales/sale.service';

/** The server-corrected time, ticking every `everyMs` while the screen lives. */
export function correctedClock(everyMs: number): Signal<number> {
  const reach = inject(ReachabilityService);
  const now = () => correctedNow(reach.clockOffsetMs());
  const clock = signal(now());
  const timer = setInterval(() => clock.set(now()), everyMs);
  inject(DestroyRef).onDestroy(() => clearInterval(timer));
  return clock;
}

/** Runs `reload` on every change notice, or once per burst gathered over `gatherMs`. */
export function onChanges(changes$: Observable<unknown>, reload: () => void, gatherMs = 0): void {
  const stream = gatherMs > 0 ? changes$.pipe(debounceTime(gatherMs)) : changes$;
  stream.pipe(takeUntilDestroyed(inject(DestroyRef))).subscribe(() => reload());
}
