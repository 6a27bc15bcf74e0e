import { describe, expect, it } from 'vitest';
import { can } from './permissions';
import { SessionUser } from './user';

const cashier: SessionUser = { id: 2, username: 'c', role: 'cashier', permissions_list: ['sales.create', 'sales.view', 'dashboard.view', 'dashboard.debts'] };
const legacy: SessionUser = { id: 3, username: 'l', role: 'cashier', permissions: { can_manage_pos: true, can_view_reports: false, can_manage_users: 'yes' } };
const admin: SessionUser = { id: 1, username: 'a', role: 'admin', access_role_system_kind: 'admin', permissions_list: [] };
// A custom role whose base kind is "admin": the administration layout, only its own codes.
const branchAccountant: SessionUser = { id: 7, username: 'acc', role: 'admin', access_role_system_kind: '', permissions_list: ['funds.view', 'expenses.view'] };

describe('can', () => {
  it.each<[string, SessionUser | null, string | string[], boolean]>([
    ['nobody signed in', null, 'sales.create', false],
    ['the system administrator holds everything', admin, 'settings.manage', true],
    ['the system administrator holds an older flag name', admin, 'can_manage_users', true],
    ['a base kind "admin" grants no code', branchAccountant, 'settings.manage', false],
    ['a base kind "admin" grants no screen of the users', branchAccountant, ['users.view', 'roles.manage'], false],
    ['a base kind "admin" keeps its own codes', branchAccountant, 'funds.view', true],
    ['a base kind "admin" with an empty role kind grants nothing', { id: 8, username: 'x', role: 'admin', access_role_system_kind: '', permissions_list: [] }, 'hr.payroll', false],
    ['an older record that names no role kind keeps the older reading', { id: 9, username: 'o', role: 'admin', permissions_list: [] }, 'hr.payroll', true],
    ['an older record that names no role kind grants a cashier nothing more', { id: 10, username: 'p', role: 'cashier', permissions_list: [] }, 'hr.payroll', false],
    ['a held code', cashier, 'sales.create', true],
    ['a missing code', cashier, 'settings.manage', false],
    ['any one of a list', cashier, ['settings.manage', 'sales.view'], true],
    ['none of a list', cashier, ['settings.manage', 'users.view'], false],
    ['an empty list', cashier, [], false],
    ['an older flag name whose codes are all held', cashier, 'can_view_dashboard', true],
    ['an older flag name missing one code', cashier, 'can_manage_pos', false],
    ['older record: code of a true flag', legacy, 'sales.return', true],
    ['older record: code of a false flag', legacy, 'reports.view', false],
    ['older record: a flag that is not literally true', legacy, 'users.view', false],
    ['older record: the flag name itself', legacy, 'can_manage_pos', true],
    ['older record: an unknown code', legacy, 'funds.view', false],
  ])('%s', (_n, user, required, expected) => {
    expect(can(user, required)).toBe(expected);
  });

  it('prefers the code list over older flags when a record has both', () => {
    const both: SessionUser = { id: 4, username: 'b', role: 'cashier', permissions_list: ['funds.view'], permissions: { can_manage_pos: true } };
    expect(can(both, 'sales.create')).toBe(false);
    expect(can(both, 'funds.view')).toBe(true);
  });
});
