import { DocumentRef, documentRef, isDocumentKind } from './document-ref';

/** Where an entity link leads: a screen, the preview, or nowhere (plain text). */
export type EntityTarget =
  | { type: 'route'; path: string; query: Record<string, string> | null }
  | { type: 'preview'; ref: DocumentRef }
  | { type: 'text' };

export interface EntityLinkContext {
  can: (permissions: readonly string[]) => boolean;
  inventoryEnabled: boolean;
}

type Query = Record<string, unknown> | null | undefined;

/** Query parameters without null or empty values. */
export function cleanQuery(query: Query): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(query ?? {})) if (v !== null && v !== undefined && String(v) !== '') out[k] = String(v);
  return out;
}

const ROUTES: Record<string, (id: string, inventory: boolean) => { path: string; fixed?: Record<string, string>; permissions: string[] } | null> = {
  client: (id) => ({ path: `/clients-page/${id}/statement`, permissions: ['clients.view'] }),
  supplier: (id) => ({ path: `/suppliers/${id}/statement`, permissions: ['suppliers.view'] }),
  product: (id, inv) => (inv ? { path: `/inventory/stock/${id}`, permissions: ['inventory.view', 'products.view'] } : { path: `/products/${id}/edit`, permissions: ['products.edit'] }),
  product_group: (id) => ({ path: `/products/${id}/group`, permissions: ['products.view'] }),
  fund: (id) => ({ path: `/funds/${id}/statement`, permissions: ['funds.view'] }),
  warehouse: (id, inv) => (inv ? { path: '/inventory', fixed: { tab: 'stock', warehouse: id }, permissions: ['inventory.view', 'products.view'] } : null),
  employee: (id) => ({ path: `/hr/employees/${id}`, permissions: ['hr.employees'] }),
  user: (id) => ({ path: `/users/${id}/edit`, permissions: ['users.edit'] }),
  account: (id) => ({ path: '/accounting/ledger-view', fixed: { account: id }, permissions: ['accounting.reports'] }),
  asset: (id) => ({ path: `/assets/${id}/edit`, permissions: ['assets.manage'] }),
  partner: (id) => ({ path: `/partners/${id}/edit`, permissions: ['partners.manage'] }),
  driver: (id) => ({ path: `/online-orders/drivers/${id}/edit`, permissions: ['drivers.manage'] }),
  package: (id) => ({ path: `/online-orders/packages/${id}/edit`, permissions: ['online_orders.manage'] }),
  payroll_run: (id) => ({ path: '/hr/payroll', fixed: { tab: 'runs', run: id }, permissions: ['hr.payroll'] }),
  purchase: (id) => ({ path: `/purchases/${id}`, permissions: ['purchases.view', 'suppliers.view'] }),
};

const PREVIEW_PERMISSIONS: Record<string, string[]> = {
  sale: ['sales.view', 'reports.view', 'dashboard.view', 'sales.return'],
  sale_return: ['sales.view', 'sales.return', 'reports.view'],
  purchase: ['purchases.view', 'suppliers.view', 'reports.view'],
  purchase_return: ['purchases.view', 'suppliers.view', 'reports.view'],
  client_payment: ['clients.view', 'reports.view'],
  supplier_payment: ['suppliers.view', 'reports.view'],
  expense: ['expenses.view', 'reports.view'],
  journal_entry: ['accounting.view'],
};

/** The target of a link to a thing, by its kind and the user's permissions. */
export function entityTarget(kind: string, rawId: unknown, mode: 'auto' | 'preview', ctx: EntityLinkContext, query?: Query): EntityTarget {
  const id = typeof rawId === 'number' ? String(rawId) : typeof rawId === 'string' ? rawId.trim() : '';
  if (!id) return { type: 'text' };
  if (isDocumentKind(kind) && (kind !== 'purchase' || mode === 'preview')) {
    return ctx.can(PREVIEW_PERMISSIONS[kind]) ? { type: 'preview', ref: documentRef(kind, id)! } : { type: 'text' };
  }
  const route = ROUTES[kind]?.(id, ctx.inventoryEnabled);
  if (!route || !ctx.can(route.permissions)) return { type: 'text' };
  const given = cleanQuery(query);
  const merged = route.fixed ? { ...route.fixed, ...given } : given;
  return { type: 'route', path: route.path, query: Object.keys(merged).length ? merged : null };
}

const ICONS: Record<string, string> = {
  client: 'user', supplier: 'truck-field', product: 'box', product_group: 'boxes-stacked', fund: 'vault', warehouse: 'warehouse',
  employee: 'user-tie', user: 'user-gear', account: 'book', asset: 'building', partner: 'handshake', driver: 'truck', package: 'cubes',
  payroll_run: 'money-bill-wave', sale: 'file-invoice', sale_return: 'rotate-left', purchase: 'cart-flatbed', purchase_return: 'rotate-left',
  client_payment: 'receipt', supplier_payment: 'receipt', expense: 'hand-holding-dollar', journal_entry: 'file-lines',
};

export function entityIcon(kind: string): string {
  return ICONS[kind] ?? 'link';
}
