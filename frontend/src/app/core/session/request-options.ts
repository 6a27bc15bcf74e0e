import { HttpContext, HttpContextToken } from '@angular/common/http';

/** A request whose failure the screen handles itself: no notice is shown. */
export const SILENT_REQUEST = new HttpContextToken<boolean>(() => false);

/** A request expected to take long (reports, exports): 45 s and progress events. */
export const LONG_REQUEST = new HttpContextToken<boolean>(() => false);

/** A JSON answer of many megabytes (a whole catalogue): asked for as bytes and decoded once it is all there. */
export const WHOLE_ANSWER = new HttpContextToken<boolean>(() => false);

/** A write's own time-out in ms; held within 3 to 30 s. */
export const WRITE_TIMEOUT_MS = new HttpContextToken<number | null>(() => null);

/** Shorthand for a silent request's context. */
export function silent(context = new HttpContext()): HttpContext {
  return context.set(SILENT_REQUEST, true);
}
