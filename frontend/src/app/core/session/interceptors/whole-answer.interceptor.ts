import { HttpErrorResponse, HttpEvent, HttpInterceptorFn, HttpRequest, HttpResponse } from '@angular/common/http';
import { Observable, catchError, map, throwError } from 'rxjs';
import { WHOLE_ANSWER } from '../request-options';

/** The prefix a server may put before JSON against script inclusion (dropped, as for any JSON answer). */
const XSSI_PREFIX = /^\)\]\}',?\n/;

const textOf = (bytes: ArrayBuffer) => new TextDecoder().decode(bytes);

/** A JSON text parsed as a JSON answer is: without the prefix, null when empty; throws when it is not JSON. */
function jsonOf(text: string): unknown {
  const json = text.replace(XSSI_PREFIX, '');
  return json === '' ? null : JSON.parse(json);
}

/**
 * A JSON answer asked for with `WHOLE_ANSWER` comes as bytes and is decoded
 * once it is all there. As text, the page's thread decodes and appends each
 * piece while the answer arrives, which for one of many megabytes holds the
 * page far longer than the one decode. What the request gives back is what
 * a JSON request gives: the parsed body (null when empty), an answer that is
 * not JSON as a failure with its text, a failure's body parsed when it is JSON.
 */
export const wholeAnswerInterceptor: HttpInterceptorFn = (req, next) => {
  if (!req.context.get(WHOLE_ANSWER) || req.responseType !== 'json') return next(req);
  return (next(req.clone({ responseType: 'arraybuffer' })) as Observable<HttpEvent<unknown>>).pipe(
    map((event) => (event instanceof HttpResponse ? parsedAnswer(req, event) : event)),
    catchError((error: unknown) => throwError(() => (error instanceof HttpErrorResponse && error.error instanceof ArrayBuffer ? parsedFailure(error) : error))),
  );
};

function parsedAnswer(req: HttpRequest<unknown>, response: HttpResponse<unknown>): HttpResponse<unknown> {
  if (!(response.body instanceof ArrayBuffer)) return response;
  const text = textOf(response.body);
  try {
    return response.clone({ body: jsonOf(text) });
  } catch (error) {
    throw new HttpErrorResponse({ error: { error, text }, headers: response.headers, status: response.status, statusText: response.statusText, url: response.url ?? req.urlWithParams });
  }
}

function parsedFailure(failure: HttpErrorResponse): HttpErrorResponse {
  const text = textOf(failure.error as ArrayBuffer);
  let body: unknown = text;
  try {
    body = jsonOf(text);
  } catch {
    // Not JSON: the text itself, as for a JSON request.
  }
  return new HttpErrorResponse({ error: body, headers: failure.headers, status: failure.status, statusText: failure.statusText, url: failure.url ?? undefined });
}
