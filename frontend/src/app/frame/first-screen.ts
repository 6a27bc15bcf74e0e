import { Injectable, Injector, afterNextRender, inject } from '@angular/core';
import { Event, NavigationCancel, NavigationEnd, NavigationError, NavigationSkipped, Router } from '@angular/router';
import { filter, firstValueFrom } from 'rxjs';

const settled = (e: Event) => e instanceof NavigationEnd || e instanceof NavigationCancel || e instanceof NavigationError || e instanceof NavigationSkipped;

async function firstScreenDrawn(injector: Injector): Promise<void> {
  const router = injector.get(Router);
  if (!router.navigated) await firstValueFrom(router.events.pipe(filter(settled)));
  await new Promise<void>((resolve) => afterNextRender(() => resolve(), { injector }));
}

/**
 * The start's first screen. `drawn` resolves once the start's first
 * navigation has settled and its screen is drawn: what a start can do without
 * (calls to the server, opening the local store for the outbox, the scripts
 * of the screens a sign-in leads to) waits for it, so that the first screen
 * does not. The application's start creates it, before anything is drawn.
 */
@Injectable({ providedIn: 'root' })
export class FirstScreen {
  readonly drawn: Promise<void> = firstScreenDrawn(inject(Injector));
}
