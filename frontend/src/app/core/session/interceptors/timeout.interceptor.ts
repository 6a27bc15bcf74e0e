import { HttpErrorResponse, HttpEvent, HttpInterceptorFn } from '@angular/common/http';
import { Observable } from 'rxjs';
import { isApiUrl } from '../api-paths';
import { LONG_REQUEST, WRITE_TIMEOUT_MS } from '../request-options';
import { requestTimeout, timeoutMessage } from '../request-timeouts';

const TIMEOUT_STATUS_TEXT = 'Network Timeout';

/** Whether a failed request ran out of time (rather than failing on the network). */
export function isTimeoutError(error: HttpErrorResponse): boolean {
  return error.status === 0 && error.statusText === TIMEOUT_STATUS_TEXT;
}

/** Gives every API request a deadline for its whole exchange; running out counts as a lost network. */
export const timeoutInterceptor: HttpInterceptorFn = (req, next) => {
  if (!isApiUrl(req.url)) return next(req);
  const { ms, reportsProgress } = requestTimeout({
    method: req.method,
    url: req.urlWithParams,
    long: req.context.get(LONG_REQUEST),
    ownWriteTimeoutMs: req.context.get(WRITE_TIMEOUT_MS),
    formData: typeof FormData !== 'undefined' && req.body instanceof FormData,
    binaryReply: req.responseType === 'blob' || req.responseType === 'arraybuffer',
  });
  const sent = reportsProgress ? req.clone({ reportProgress: true }) : req;
  return new Observable<HttpEvent<unknown>>((subscriber) => {
    const timer = setTimeout(() => {
      subscription.unsubscribe();
      subscriber.error(new HttpErrorResponse({
        status: 0,
        statusText: TIMEOUT_STATUS_TEXT,
        url: sent.urlWithParams,
        error: { message: timeoutMessage(ms) },
      }));
    }, ms);
    const subscription = next(sent).subscribe({
      next: (event) => subscriber.next(event),
      error: (error: unknown) => { clearTimeout(timer); subscriber.error(error); },
      complete: () => { clearTimeout(timer); subscriber.complete(); },
    });
    return () => { clearTimeout(timer); subscription.unsubscribe(); };
  });
};
