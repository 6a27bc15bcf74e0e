import { HttpInterceptorFn } from '@angular/common/http';
import { inject } from '@angular/core';
import { isDesktop } from '../../platform/desktop-mode';
import { ShopHostService } from '../shop-host.service';

/** On the desktop, root-relative requests go to the chosen shop's origin (the page's own files excepted). */
export const desktopBaseInterceptor: HttpInterceptorFn = (req, next) => {
  if (!isDesktop() || !req.url.startsWith('/') || req.url.startsWith('//') || req.url.startsWith('/assets/')) return next(req);
  const host = inject(ShopHostService);
  if (!host.isConfigured()) return next(req);
  return next(req.clone({ url: host.apiOrigin() + req.url }));
};
