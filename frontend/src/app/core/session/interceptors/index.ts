import { HttpInterceptorFn } from '@angular/common/http';
import { authInterceptor } from './auth.interceptor';
import { desktopBaseInterceptor } from './desktop-base.interceptor';
import { errorNoticeInterceptor } from './error-notice.interceptor';
import { permVersionInterceptor } from './perm-version.interceptor';
import { requestErrorLogInterceptor } from './request-error-log.interceptor';
import { timeoutInterceptor } from './timeout.interceptor';
import { wholeAnswerInterceptor } from './whole-answer.interceptor';

/** The request chain, outermost first. */
export const SESSION_INTERCEPTORS: HttpInterceptorFn[] = [
  requestErrorLogInterceptor,
  errorNoticeInterceptor,
  permVersionInterceptor,
  authInterceptor,
  desktopBaseInterceptor,
  timeoutInterceptor,
  wholeAnswerInterceptor,
];
