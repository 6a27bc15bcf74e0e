import { Injectable, Injector, afterNextRender, inject } from '@angular/core';
import { Event, NavigationCancel, NavigationEnd, NavigationError, NavigationSkipped, Router } from '@angular/router';
import { filter, firstValueFrom } from 'rxjs';
import { nextTask } from '../offline/store/next-task';

const settled = (e: Event) => e instanceof NavigationEnd || e instanceof NavigationCancel || e instanceof NavigationError || e instanceof NavigationSkipped;

async function firstScreenDrawn(injector: Injector): Promise<void> {
  const router = injector.get(Router);
  if (!router.navigated) await firstValueFrom(router.events.pipe(filter(settled)));
  await new Promise<void>((resolve) => afterNextRender(() => resolve(), { injector }));
  // On the glass: an animation frame comes before the paint, a task of its own after it.
  await new Promise<void>((resolve) => requestAnimationFrame(() => void nextTask().then(resolve)));
}

/**
 * The start's first screen. `drawn` resolves once the start's first
 * navigation has settled and its screen is painted (the task after the frame
 * that shows it): what a start can do without (calls to the server, the
 * sign-in form's read of the shop's name, opening the local store for the
 * outbox, the scripts of the screens a sign-in leads to) waits for it, so
 * that the first screen is on the glass without them. The application's
 * start creates it, before anything is drawn.
 */
@Injectable({ providedIn: 'root' })
export class FirstScreen {
  readonly drawn: Promise<void> = firstScreenDrawn(inject(Injector));
}
