import { HttpErrorResponse, HttpHandlerFn, HttpInterceptorFn, HttpRequest } from '@angular/common/http';
import { inject } from '@angular/core';
import { Router } from '@angular/router';
import { catchError, from, switchMap, throwError } from 'rxjs';
import { isDesktop } from '../../platform/desktop-mode';
import { isApiUrl, isTokenExchange, refreshesOn401 } from '../api-paths';
import { AuthService, NO_REFRESH_TOKEN, RefreshError } from '../auth.service';
import { ShopHostService } from '../shop-host.service';
import { isOfflineToken } from '../user';

function withBearer(req: HttpRequest<unknown>, token: string): HttpRequest<unknown> {
  return req.clone({ setHeaders: { Authorization: `Bearer ${token}` } });
}

/** A refresh failure after which the session cannot go on. */
function endsSession(error: unknown): boolean {
  if (error instanceof RefreshError) return error.message === NO_REFRESH_TOKEN;
  return error instanceof HttpErrorResponse && [400, 401, 403].includes(error.status);
}

/**
 * Adds the bearer token to the shop's own API requests (never to another
 * origin's) and answers a 401 with one refresh shared by every waiting request,
 * each of which is then repeated once.
 */
export const authInterceptor: HttpInterceptorFn = (req, next: HttpHandlerFn) => {
  if (!isApiUrl(req.url)) return next(req);
  const auth = inject(AuthService);
  const host = inject(ShopHostService);
  const router = inject(Router);

  if (!isDesktop() && req.url.startsWith('/')) req = req.clone({ setHeaders: { 'ngsw-bypass': 'true' } });
  const token = auth.getToken();
  const bearer = host.isShopApiUrl(req.url) && !isTokenExchange(req.url) && !!token && !isOfflineToken(token);
  const sent = bearer ? withBearer(req, token) : req;

  return next(sent).pipe(
    catchError((error: unknown) => {
      if (!(error instanceof HttpErrorResponse) || error.status !== 401 || !refreshesOn401(req.url) || !host.isShopApiUrl(req.url)) {
        return throwError(() => error);
      }
      const current = auth.getToken();
      if (isOfflineToken(current)) {
        auth.needsOnlineReauth.set(true);
        return throwError(() => error);
      }
      // The token changed while this request was out (another request's refresh, or another tab's): use it.
      if (current && current !== token) return next(withBearer(req, current));

      const running = auth.pendingRefresh();
      if (running) {
        return from(running).pipe(
          catchError(() => throwError(() => error)),
          switchMap((fresh) => next(withBearer(req, fresh))),
        );
      }
      if (!bearer && !current) return throwError(() => error);
      return from(auth.refreshToken(token)).pipe(
        catchError((refreshError: unknown) => {
          if (endsSession(refreshError)) {
            auth.logout();
            void router.navigate(['/login']);
          }
          return throwError(() => refreshError);
        }),
        switchMap((fresh) => next(withBearer(req, fresh))),
      );
    }),
  );
};
