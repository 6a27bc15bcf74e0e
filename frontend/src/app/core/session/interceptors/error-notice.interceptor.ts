import { HttpErrorResponse, HttpInterceptorFn, HttpResponse } from '@angular/common/http';
import { inject } from '@angular/core';
import { catchError, tap, throwError } from 'rxjs';
import { NoticeService } from '../../notices/notice.service';
import { errorTitleForStatus, noticeDetail } from '../http-errors';
import { ReachabilityService } from '../reachability.service';
import { SILENT_REQUEST } from '../request-options';
import { ShopHostService } from '../shop-host.service';
import { isTimeoutError } from './timeout.interceptor';

/** Tells reachability how the shop's requests fare, and shows a notice for each failure a screen does not handle. */
export const errorNoticeInterceptor: HttpInterceptorFn = (req, next) => {
  const host = inject(ShopHostService);
  if (!host.isShopApiUrl(req.url)) return next(req);
  const reach = inject(ReachabilityService);
  const notices = inject(NoticeService);
  return next(req).pipe(
    tap((event) => { if (event instanceof HttpResponse) reach.noteSuccess(); }),
    catchError((error: unknown) => {
      if (!(error instanceof HttpErrorResponse)) return throwError(() => error);
      const browserOffline = globalThis.navigator?.onLine === false;
      const offline504 = error.status === 504 && browserOffline;
      if (error.status === 0 || offline504) reach.noteRequestFailure(isTimeoutError(error));
      const quiet = req.context.get(SILENT_REQUEST) || error.status === 401 || error.status === 0 || offline504;
      if (!quiet) notices.httpError(errorTitleForStatus(error.status), noticeDetail(error.error));
      return throwError(() => error);
    }),
  );
};
