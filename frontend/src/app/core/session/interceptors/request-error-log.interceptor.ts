import { HttpErrorResponse, HttpInterceptorFn } from '@angular/common/http';
import { inject } from '@angular/core';
import { catchError, throwError } from 'rxjs';
import { pathOf } from '../api-paths';
import { RequestErrorLog } from '../request-error-log';

/** Keeps the last failed requests for error reports (feedback posts excepted). */
export const requestErrorLogInterceptor: HttpInterceptorFn = (req, next) => {
  const log = inject(RequestErrorLog);
  return next(req).pipe(
    catchError((error: unknown) => {
      if (error instanceof HttpErrorResponse && !req.url.includes('/updates/feedback/')) {
        const detail = (error.error as { detail?: unknown } | null)?.detail;
        log.record({
          method: req.method,
          url: pathOf(error.url ?? req.url),
          status: error.status,
          message: typeof detail === 'string' && detail ? detail : error.statusText || '',
        });
      }
      return throwError(() => error);
    }),
  );
};
