import { Injector, inject } from '@angular/core';
import { ResolveFn } from '@angular/router';
import { AuthService } from '../../core/session/auth.service';

/** Who sees the catalogue, the products workspace's first tab. */
export const CATALOGUE_PERMISSION: readonly string[] = ['products.view', 'products.edit'];

/**
 * Once the products screen is allowed and shows its catalogue, starts the
 * catalogue's download while the screen's scripts load; the list's first
 * read takes that download. Nothing waits for it.
 */
export const catalogueAhead: ResolveFn<true> = (route) => {
  const tab = route.queryParamMap.get('tab');
  if ((tab !== null && tab !== 'catalog') || !inject(AuthService).can(CATALOGUE_PERMISSION)) return true;
  const injector = inject(Injector);
  void import('../../domain/products/product.service').then((m) => injector.get(m.ProductService).catalogueAhead(), () => undefined);
  return true;
};
