import { HttpErrorResponse } from '@angular/common/http';
import { ErrorHandler, Injectable, inject } from '@angular/core';
import { NavigationError } from '@angular/router';
import { NoticeService } from '../notices/notice.service';
import { withoutQuery } from '../session/api-paths';
import { SESSION_STORE } from '../storage/store-tokens';
import { failureMessage, isChunkLoadErrorMessage, tryAutoReloadForChunkError } from './crash-helpers';
import { CrashTelemetryService } from './crash-telemetry.service';

const DEFAULT_MESSAGE = 'Unhandled application error';
const OFFLINE_SCREEN_TITLE = 'تعذّر فتح هذه الشاشة في وضع الأوفلاين';
const OFFLINE_SCREEN_DETAIL = 'ملفات هذه الشاشة لم تُحمَّل مسبقاً على جهازك — اتصل بالإنترنت وأعد المحاولة.';
const OFFLINE_SCREEN_NOTICE_MS = 7_000;

/** The error inside a rejected promise or a wrapping error. */
export function unwrapError(error: unknown): unknown {
  let current = error;
  for (let i = 0; i < 5; i++) {
    if (typeof current !== 'object' || current === null) break;
    const c = current as { rejection?: unknown; cause?: unknown; message?: unknown };
    if ('rejection' in c && c.rejection !== undefined) current = c.rejection;
    else if (c.cause !== undefined && !(typeof c.message === 'string' && c.message)) current = c.cause;
    else break;
  }
  return current;
}

/** Every error no screen handled: logged, and reported once. */
@Injectable()
export class KestoErrorHandler implements ErrorHandler {
  private readonly telemetry = inject(CrashTelemetryService);
  private readonly sessionStore = inject(SESSION_STORE);
  private readonly notices = inject(NoticeService);

  handleError(error: unknown): void {
    try {
      console.error(error);
      // The router hands a failed navigation to its own handler and then on to this one.
      if (this.telemetry.wasReported(error)) return;
      this.telemetry.markErrorReported(error);
      if (error instanceof HttpErrorResponse) {
        this.telemetry.report('network', error.message || `HTTP ${error.status}`, {
          status: error.status,
          statusText: error.statusText,
          url: withoutQuery(error.url ?? ''),
        }, error.status === 0 || error.status >= 500 ? 'warning' : 'info');
        return;
      }
      const inner = unwrapError(error);
      this.telemetry.markErrorReported(inner);
      const message = failureMessage(inner, DEFAULT_MESSAGE);
      if (message.trim() === 'Script error.' || message.trim() === 'Script error') return;
      if (isChunkLoadErrorMessage(message)) {
        this.chunkFailed(message, false);
        return;
      }
      this.telemetry.report('crash', message, { source: 'error-handler', stack: inner instanceof Error ? inner.stack : undefined }, 'critical');
    } catch {
      // The handler itself must never throw.
    }
  }

  /** A navigation failed; a screen whose files did not load may reload the page, else the user is told why. */
  navigationFailed(error: unknown): void {
    try {
      const message = failureMessage(unwrapError(error), '');
      if (!isChunkLoadErrorMessage(message)) {
        this.handleError(error);
        return;
      }
      console.error(error);
      this.telemetry.markErrorReported(error);
      this.chunkFailed(message, true);
    } catch {
      // The handler itself must never throw.
    }
  }

  /**
   * A screen's files did not load: report it, reload once a minute at most
   * when online, else (for a navigation) tell the user why the screen stays closed.
   */
  chunkFailed(message: string, fromNavigation: boolean): void {
    this.telemetry.report('crash', message, { source: 'chunk-load', chunk_load_failure: true }, 'warning');
    const reloaded = tryAutoReloadForChunkError({ sessionStore: this.sessionStore, online: globalThis.navigator?.onLine });
    if (!reloaded && fromNavigation) this.notices.show('warning', OFFLINE_SCREEN_TITLE, OFFLINE_SCREEN_DETAIL, OFFLINE_SCREEN_NOTICE_MS);
  }
}

/** The router's handler for a failed navigation (a screen's files that did not load among them). */
export function handleNavigationError(navError: NavigationError): void {
  (inject(ErrorHandler) as KestoErrorHandler).navigationFailed(navError.error);
}
