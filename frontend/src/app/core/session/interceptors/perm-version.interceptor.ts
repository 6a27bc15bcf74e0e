import { HttpErrorResponse, HttpInterceptorFn, HttpResponse } from '@angular/common/http';
import { inject } from '@angular/core';
import { catchError, tap, throwError } from 'rxjs';
import { AuthService } from '../auth.service';
import { ShopHostService } from '../shop-host.service';

/** Reloads the user when the server says the permissions changed. */
export const permVersionInterceptor: HttpInterceptorFn = (req, next) => {
  if (!inject(ShopHostService).isShopApiUrl(req.url)) return next(req);
  const auth = inject(AuthService);
  return next(req).pipe(
    tap((event) => {
      if (event instanceof HttpResponse) {
        const version = event.headers.get('X-Perm-Version');
        if (version) auth.notePermissionVersion(version);
      }
    }),
    catchError((error: unknown) => {
      if (error instanceof HttpErrorResponse) {
        const version = error.headers?.get('X-Perm-Version');
        if (version) auth.notePermissionVersion(version);
        if (error.status === 403) auth.noteForbidden();
      }
      return throwError(() => error);
    }),
  );
};
