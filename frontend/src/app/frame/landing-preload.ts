import { Injectable, inject } from '@angular/core';
import { PreloadingStrategy, Route } from '@angular/router';
import { EMPTY, Observable, catchError, from, switchMap } from 'rxjs';
import { FirstScreen } from './first-screen';

/** Route data that marks the screens most sign-ins land on: their scripts load while the sign-in form waits. */
export const PRELOAD = 'preload';

/**
 * Loads the scripts of the routes marked with `PRELOAD` (the frame and the
 * till) once the first screen is rendered, so that a sign-in does not wait for
 * them; every other screen loads when it is opened. A failed load is left
 * to the screen's opening, which fetches its scripts again.
 */
@Injectable({ providedIn: 'root' })
export class LandingPreload implements PreloadingStrategy {
  private readonly firstScreen = inject(FirstScreen);

  preload(route: Route, load: () => Observable<unknown>): Observable<unknown> {
    if (route.data?.[PRELOAD] !== true) return EMPTY;
    return from(this.firstScreen.rendered).pipe(switchMap(() => load()), catchError(() => EMPTY));
  }
}
