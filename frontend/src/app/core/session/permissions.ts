import { SessionUser } from './user';

/** The codes each older named flag stands for (user records without `permissions_list`). */
export const LEGACY_PERMISSION_FLAGS: Readonly<Record<string, readonly string[]>> = {
  can_view_dashboard: ['dashboard.view', 'dashboard.debts'],
  can_manage_pos: ['sales.view', 'sales.create', 'sales.edit_note', 'sales.cancel', 'sales.return', 'sales.cancel_return'],
  can_manage_products: ['products.view', 'products.create', 'products.edit', 'products.delete', 'products.categories',
    'products.import', 'products.export', 'products.produce', 'inventory.view', 'inventory.adjust', 'inventory.transfer',
    'inventory.stocktake', 'warehouses.manage', 'warehouses.delete'],
  can_manage_clients: ['clients.view', 'clients.create', 'clients.edit', 'clients.delete', 'clients.portal',
    'clients.receive_payment', 'clients.cancel_payment'],
  can_manage_suppliers: ['suppliers.view', 'suppliers.create', 'suppliers.edit', 'suppliers.delete', 'suppliers.pay',
    'suppliers.cancel_payment', 'purchases.view', 'purchases.create', 'purchases.cancel', 'purchases.return',
    'purchases.cancel_return'],
  can_manage_funds: ['funds.view', 'funds.manage', 'funds.delete', 'funds.transfer', 'funds.deposit', 'funds.cancel',
    'bank_returns.manage', 'cheques.manage', 'cheques.process', 'partners.view', 'partners.manage', 'partners.transact',
    'partners.cancel', 'bank_alerts.process'],
  can_manage_expenses: ['expenses.view', 'expenses.create', 'expenses.edit', 'expenses.cancel', 'expenses.categories'],
  can_manage_users: ['users.view', 'users.create', 'users.edit', 'users.delete'],
  can_view_reports: ['reports.view'],
  can_manage_assets: ['assets.view', 'assets.manage'],
  can_manage_shifts: ['shifts.manage'],
  can_manage_employees: ['hr.employees'],
  can_manage_attendance: ['hr.attendance'],
  can_manual_attendance: ['hr.attendance_manual'],
  can_manage_advances: ['hr.advances'],
  can_approve_advances: ['hr.advances_approve'],
  can_manage_payroll: ['hr.payroll'],
  can_approve_payroll: ['hr.payroll_approve'],
  can_pay_payroll: ['hr.payroll_pay'],
  can_view_hr_reports: ['hr.reports'],
  can_view_accounting: ['accounting.view'],
  can_manage_accounts: ['accounting.accounts'],
  can_manual_entry: ['accounting.manual_entry'],
  can_approve_entry: ['accounting.approve'],
  can_reverse_entry: ['accounting.reverse'],
  can_close_period: ['accounting.close_period'],
  can_reopen_period: ['accounting.reopen_period'],
  can_view_financial_reports: ['accounting.reports'],
  can_view_online_orders: ['online_orders.view'],
  can_manage_online_orders: ['online_orders.manage'],
  can_approve_online_orders: ['online_orders.approve'],
  can_manage_drivers: ['drivers.manage'],
  can_take_orders: ['restaurant.take_orders', 'restaurant.settle'],
  can_change_table_state: ['restaurant.change_table_state'],
  can_manage_tables: ['restaurant.manage_tables'],
  can_view_kitchen: ['restaurant.kitchen'],
  can_void_items: ['restaurant.void_items'],
  can_transfer_tables: ['restaurant.transfer_tables'],
  can_receive_bank_alerts: ['bank_alerts.receive'],
};

function legacyFlagCodes(user: SessionUser): Set<string> {
  const codes = new Set<string>();
  const flags = user.permissions ?? {};
  for (const [flag, value] of Object.entries(flags)) {
    if (value === true) LEGACY_PERMISSION_FLAGS[flag]?.forEach((c) => codes.add(c));
  }
  return codes;
}

/** The codes a user record carries: its list, else those of its older flags. */
export function heldCodes(user: SessionUser): Set<string> {
  return Array.isArray(user.permissions_list) ? new Set(user.permissions_list) : legacyFlagCodes(user);
}

function passes(user: SessionUser, code: string): boolean {
  const list = Array.isArray(user.permissions_list) ? user.permissions_list : null;
  const flagCodes = Object.prototype.hasOwnProperty.call(LEGACY_PERMISSION_FLAGS, code) ? LEGACY_PERMISSION_FLAGS[code] : null;
  if (flagCodes) {
    // An older flag name asked directly: all of its codes, or the flag itself without a list.
    return list ? flagCodes.every((c) => list.includes(c)) : user.permissions?.[code] === true;
  }
  return list ? list.includes(code) : legacyFlagCodes(user).has(code);
}

/**
 * Whether the user holds the system administrator role, the one role that
 * holds every code. A role's base kind ("admin" among them) only chooses the
 * landing screen and the layout: it grants nothing.
 */
export function isAdministrator(user: { access_role_system_kind?: string; role?: string } | null | undefined): boolean {
  if (!user) return false;
  // A record that does not name its role's kind (an older server, or a user
  // record saved on the device before it did) keeps the older reading.
  if (user.access_role_system_kind === undefined) return user.role === 'admin';
  return user.access_role_system_kind === 'admin';
}

/** Whether the user holds the permission, or any one of a list of them. The system administrator holds all. */
export function can(user: SessionUser | null | undefined, required: string | readonly string[]): boolean {
  if (!user) return false;
  if (isAdministrator(user)) return true;
  const codes = typeof required === 'string' ? [required] : required;
  return codes.some((code) => passes(user, code));
}
