import { afterNextRender, effect, inject, Injector, untracked } from '@angular/core';
import { toSignal } from '@angular/core/rxjs-interop';
import { ActivatedRoute, Router } from '@angular/router';

/**
 * "inventory/transfers/new" and "inventory/damages/new" arrive as create=1 on
 * their tab: once the tab has drawn, its form takes the focus, and the
 * parameter goes so that a reload does not ask again.
 */
export function whenCreateAsked(focus: () => void): void {
  const router = inject(Router);
  const route = inject(ActivatedRoute);
  const injector = inject(Injector);
  const query = toSignal(route.queryParamMap, { requireSync: true });
  effect(() => {
    if (query().get('create') !== '1') return;
    untracked(() => {
      afterNextRender(() => focus(), { injector });
      void router.navigate([], { relativeTo: route, queryParams: { create: null }, queryParamsHandling: 'merge', replaceUrl: true });
    });
  });
}
