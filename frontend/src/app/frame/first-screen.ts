import { Injectable, Injector, afterNextRender, inject } from '@angular/core';
import { Event, NavigationCancel, NavigationEnd, NavigationError, NavigationSkipped, Router } from '@angular/router';
import { filter, firstValueFrom } from 'rxjs';
import { afterPaintWithin } from '../core/after-paint';

const settled = (e: Event) => e instanceof NavigationEnd || e instanceof NavigationCancel || e instanceof NavigationError || e instanceof NavigationSkipped;

async function firstScreenRendered(injector: Injector): Promise<void> {
  const router = injector.get(Router);
  if (!router.navigated) await firstValueFrom(router.events.pipe(filter(settled)));
  await new Promise<void>((resolve) => afterNextRender(() => resolve(), { injector }));
}

/** A page that draws no frames (a hidden tab, a minimised window) goes on after this long all the same. */
const DRAWN_LATEST_MS = 250;

/** The task after the next frame's paint, or after `DRAWN_LATEST_MS`. */
const afterPaint = () => new Promise<void>((resolve) => afterPaintWithin(resolve, DRAWN_LATEST_MS));

/**
 * The start's first screen. `rendered` resolves once the start's first
 * navigation has settled and Angular has rendered its screen, `drawn` once
 * that screen is painted (the task after the frame that shows it; on a page
 * that draws no frames, a quarter of a second later). The
 * scripts of the screens a sign-in leads to are fetched from `rendered`: their
 * fetch and parse take the page's thread only once they come. What a start
 * can do without on its thread (calls to the server, the sign-in form's read
 * of the shop's name, opening the local store for the outbox) waits for
 * `drawn`, so that the first screen is on the glass without it. The
 * application's start creates it, before anything is drawn.
 */
@Injectable({ providedIn: 'root' })
export class FirstScreen {
  readonly rendered: Promise<void> = firstScreenRendered(inject(Injector));
  readonly drawn: Promise<void> = this.rendered.then(afterPaint);
}
