import { inject } from '@angular/core';
import { CanActivateFn, Route, Router, Routes } from '@angular/router';
import { leaveGuard } from '../shared/form/leave.guard';
import { featureGuard } from './guards/feature.guard';
import { signedInGuard } from './guards/signed-in.guard';
import { PRELOAD } from './landing-preload';
import { SUFFIX, ScreenSpec, placeholder, screens } from './screen-list';

/** A redirect that keeps the query, then sets `tab` and the extras. */
function tabRedirect(path: string, target: string, tab: string, extras: Record<string, string> = {}): Route {
  return {
    path,
    pathMatch: 'full',
    redirectTo: ({ queryParams }) => inject(Router).createUrlTree([target], { queryParams: { ...queryParams, tab, ...extras } }),
  };
}

/** A redirect to a fixed address (the query is dropped). */
function fixedRedirect(path: string, to: (params: Record<string, string>, query: Record<string, string>) => string): Route {
  return {
    path,
    pathMatch: 'full',
    redirectTo: ({ params, queryParams }) => inject(Router).parseUrl(to(params as Record<string, string>, queryParams as Record<string, string>)),
  };
}

const lastWord = (path: string) => path.slice(path.lastIndexOf('/') + 1);

const redirects: Route[] = [
  tabRedirect('bank-alerts/setup', '/bank-alerts', 'setup'),
  tabRedirect('payment-requests', '/clients-page', 'requests'),
  tabRedirect('payment-channels', '/clients-page', 'channels'),
  tabRedirect('debt-collection', '/clients-page', 'collection'),
  tabRedirect('debt-analytics', '/clients-page', 'collection', { insights: '1' }),
  tabRedirect('suppliers/aging', '/suppliers', 'aging'),
  tabRedirect('suppliers/daily-settlement', '/suppliers', 'settlement'),
  tabRedirect('suppliers/payments', '/suppliers', 'payments'),
  tabRedirect('purchases/returns', '/purchases', 'returns'),
  tabRedirect('funds/auto-feeds', '/funds', 'auto-feeds'),
  tabRedirect('funds/reconciliation', '/funds', 'reconciliation'),
  tabRedirect('expenses/recurring', '/expenses', 'recurring'),
  tabRedirect('expenses/categories', '/expenses', 'categories'),
  ...['products/categories', 'products/labels', 'products/recipes'].map((p) => tabRedirect(p, '/products', lastWord(p))),
  ...['online-orders/packages', 'online-orders/drivers', 'online-orders/notifications'].map((p) => tabRedirect(p, '/online-orders', lastWord(p))),
  tabRedirect('hr/payroll/month', '/hr/payroll', 'month'),
  tabRedirect('expiry', '/inventory', 'expiry'),
  tabRedirect('inventory/expiry', '/inventory', 'expiry'),
  ...['inventory/balance', 'inventory/stock', 'inventory/movements', 'inventory/transfers', 'inventory/stocktakes', 'inventory/damages', 'inventory/warehouses']
    .map((p) => tabRedirect(p, '/inventory', lastWord(p))),
  tabRedirect('accounting/balance-check', '/accounting/reconciliation', 'balance-check'),
  tabRedirect('roles', '/users', 'roles'),
  tabRedirect('peak-hours', '/reports/daily-sales', 'peak-hours'),
  fixedRedirect('pharmacy/near-expiry', () => '/pharmacy/batches?tab=near-expiry'),
  fixedRedirect('inventory/warehouses/new', () => '/inventory?tab=warehouses&create=1'),
  fixedRedirect('inventory/warehouses/:id/edit', (p) => `/inventory?tab=warehouses&edit=${encodeURIComponent(p['id'])}`),
  fixedRedirect('asset-categories', () => '/assets?tab=categories'),
  fixedRedirect('suppliers/:id/pay', (p, q) => {
    const purchase = q['purchase'] ? `&purchase=${encodeURIComponent(q['purchase'])}` : '';
    return `/suppliers/${encodeURIComponent(p['id'])}/statement?pay=1${purchase}`;
  }),
  { path: 'clients', pathMatch: 'full', redirectTo: 'clients-page' },
  { path: 'clients/new', pathMatch: 'full', redirectTo: 'clients-page/new' },
  { path: 'clients/:id/edit', pathMatch: 'full', redirectTo: 'clients-page/:id/edit' },
  { path: 'clients/:id/statement', pathMatch: 'full', redirectTo: 'clients-page/:id/statement' },
  { path: 'daily-sales', pathMatch: 'full', redirectTo: 'reports/daily-sales' },
  { path: 'reports/daily-sales/:id/edit', pathMatch: 'full', redirectTo: 'sales/:id/edit' },
  { path: 'cash-audit', pathMatch: 'full', redirectTo: 'reports/cash-audit' },
];

function screenRoute(s: ScreenSpec): Route {
  const canActivate: CanActivateFn[] = [];
  if (s.feature) canActivate.push(featureGuard(s.feature));
  if (s.guard) canActivate.push(s.guard);
  if (s.opens) {
    const target = s.opens;
    canActivate.push(() => inject(Router).parseUrl(target));
  }
  return {
    path: s.path,
    pathMatch: 'full',
    title: s.title ?? 'كستو',
    loadComponent: s.load ?? placeholder,
    canActivate: [signedInGuard, ...canActivate],
    ...(s.leave ? { canDeactivate: [leaveGuard] } : {}),
    ...(s.ahead ? { resolve: { ahead: s.ahead } } : {}),
    data: {
      ...(s.permission ? { requiredPermission: s.permission } : {}),
      ...(s.fullscreen ? { fullscreen: true } : {}),
      ...(s.initialTab ? { initialTab: s.initialTab } : {}),
      ...(s.preload ? { [PRELOAD]: true } : {}),
    },
  };
}

/** The application's routes. `development` adds the screens only a development build shows. */
export function buildRoutes(development: boolean): Routes {
  // Redirects first: an old address such as "purchases/returns" must not open the screen "purchases/:id".
  const children = [...redirects, ...screens.filter((s) => development || !s.devOnly).map(screenRoute)];
  return [
    { path: 'login', title: `تسجيل الدخول${SUFFIX}`, loadComponent: () => import('./screens/login-page').then((m) => m.LoginPage) },
    { path: 'reset-password', title: `تعيين كلمة مرور${SUFFIX}`, loadComponent: () => import('./screens/reset-password-page').then((m) => m.ResetPasswordPage) },
    { path: 'menu/:token', title: 'قائمة الطعام', loadComponent: () => import('../pos/restaurant/public-menu.component').then((m) => m.PublicMenuComponent) },
    { path: 'select-shop', title: `اختيار المحل${SUFFIX}`, loadComponent: () => import('./screens/select-shop-page').then((m) => m.SelectShopPage) },
    { path: 'customer-display', title: `شاشة الزبون${SUFFIX}`, canActivate: [signedInGuard],
      loadComponent: () => import('../pos/customer-display/customer-display.component').then((m) => m.CustomerDisplayComponent) },
    // The frame loads with the first signed-in screen (the router fetches both at once): the sign-in form does not wait for it.
    { path: '', loadComponent: () => import('./layout').then((m) => m.Layout), canActivate: [signedInGuard], data: { [PRELOAD]: true }, children },
    { path: '**', redirectTo: '' },
  ];
}
