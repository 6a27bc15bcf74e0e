import { Injector, afterNextRender } from '@angular/core';
import { Event, NavigationCancel, NavigationEnd, NavigationError, NavigationSkipped, Router } from '@angular/router';
import { filter, firstValueFrom } from 'rxjs';

const settled = (e: Event) => e instanceof NavigationEnd || e instanceof NavigationCancel || e instanceof NavigationError || e instanceof NavigationSkipped;

/**
 * Resolves once the start's first navigation has settled and its screen is
 * drawn: what a start can do without (calls to the server, opening the local
 * store for the outbox) waits for it, so that the first screen does not.
 */
export async function firstScreenDrawn(injector: Injector): Promise<void> {
  const router = injector.get(Router);
  if (!router.navigated) await firstValueFrom(router.events.pipe(filter(settled)));
  await new Promise<void>((resolve) => afterNextRender(() => resolve(), { injector }));
}
