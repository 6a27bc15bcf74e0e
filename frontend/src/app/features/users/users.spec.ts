import { describe, expect, it } from 'vitest';
import { PERMISSION_GROUPS } from './permission-catalogue';
import { ALL_CODES, SENSITIVE_CODES, bulk, closure, effectiveCodes, exceptionMark, exceptionsFrom, impliersOf, lockedCodes, roleCodes, roleWithinEditor, switchOff, toggle } from './permission-rules';
import { assignableRoles, defaultRole } from './user-form';
import { CARD_SECTIONS, MATRIX_ROWS } from './permission-views';
import { ROLE_TEMPLATES } from './role-templates';
import { treeGroups } from './permission-tree';
import { rightsText } from './users-list';
import { analyseCodes, compareRoles, roleKey } from './role-analysis';
import { UserFormTexts, UserFormValue, quickCodeDigits, userFormError, userPayload, userSaveFailure } from './user-form-rules';

const INVENTORY = PERMISSION_GROUPS.find((g) => g.key === 'inventory')!.permissions.map((p) => p.code);

describe('permission catalogue', () => {
  it('holds 155 codes, 60 sensitive, and every implication and view names a catalogue code', () => {
    expect(ALL_CODES.length).toBe(155);
    expect(new Set(ALL_CODES).size).toBe(155);
    expect(SENSITIVE_CODES.length).toBe(60);
    const named = [
      ...PERMISSION_GROUPS.flatMap((g) => g.permissions.flatMap((p) => p.implies)),
      ...CARD_SECTIONS.flatMap((s) => s.codes), ...MATRIX_ROWS.flatMap((r) => r.codes.filter((c) => c !== null)),
      ...ROLE_TEMPLATES.flatMap((t) => t.codes),
    ];
    expect(named.filter((c) => !ALL_CODES.includes(c as string))).toEqual([]);
    expect(CARD_SECTIONS.map((s) => s.codes.length)).toEqual([24, 11, 10, 10, 4]);
  });
});

describe('closure and switches', () => {
  const open = { selected: [] as string[], locked: [] as string[] };

  it.each([
    ['inventory.stocktake_commit', ['inventory.stocktake', 'inventory.stocktake_commit', 'inventory.stocktake_view_system', 'inventory.view']],
    ['sales.return_without_invoice', ['sales.return', 'sales.return_without_invoice', 'sales.view']],
    ['accounting.manage_periods', ['accounting.close_period', 'accounting.manage_periods', 'accounting.view']],
    ['settings.manage', ['settings.manage']],
  ])('switching on %s adds its closure', (code, expected) => {
    expect(toggle(open, code, true)).toEqual(expected);
  });

  it('switching inventory.view off removes every inventory code that needs it', () => {
    const all = toggle(open, 'inventory.stocktake_commit', true);
    const withOthers = toggle({ ...open, selected: [...all, 'inventory.adjust', 'warehouses.delete', 'sales.view'] }, 'inventory.adjust', true);
    expect(switchOff(withOthers, ['inventory.view'])).toEqual(['sales.view']);
    expect([...impliersOf('inventory.view')].sort()).toEqual([...INVENTORY].sort());
  });

  it('ignores codes outside the catalogue and changes nothing when read-only', () => {
    expect([...closure(['no.such', 'sales.edit'])].sort()).toEqual(['sales.edit', 'sales.view']);
    expect(toggle({ selected: ['sales.view'], locked: [], readonly: true }, 'sales.create', true)).toEqual(['sales.view']);
  });

  it('never switches on a locked code, also when another code implies it', () => {
    const locked = ['settings.manage', 'inventory.stocktake_view_system'];
    expect(toggle({ selected: [], locked }, 'settings.manage', true)).toEqual([]);
    // A locked code already selected stays when something implying it is switched on.
    expect(toggle({ selected: ['inventory.stocktake_view_system'], locked }, 'inventory.stocktake_commit', true))
      .toContain('inventory.stocktake_view_system');
    expect(toggle({ selected: [], locked }, 'inventory.stocktake_commit', true)).not.toContain('inventory.stocktake_view_system');
  });
});

describe('effective codes and exceptions', () => {
  const cashier = ['sales.create', 'sales.view', 'sales.edit', 'sales.hold_invoice'];

  it.each([
    ['a revoked sales.view keeps sales.create and loses sales.edit', { granted: [], revoked: ['sales.view'] }, ['sales.create', 'sales.hold_invoice']],
    ['a grant brings its closure', { granted: ['sales.held_takeover'], revoked: [] }, ['sales.create', 'sales.edit', 'sales.held_takeover', 'sales.hold_invoice', 'sales.view']],
    ['a revocation wins over a grant of the same code', { granted: ['sales.view'], revoked: ['sales.view'] }, ['sales.create', 'sales.hold_invoice']],
    ['a grant that needs a revoked code is dropped', { granted: ['sales.cancel'], revoked: ['sales.view'] }, ['sales.create', 'sales.hold_invoice']],
  ])('%s', (_, exceptions, expected) => {
    expect(effectiveCodes(cashier, exceptions)).toEqual(expected);
  });

  it('exceptions turn the role into the selection and back', () => {
    const selected = toggle({ selected: switchOff(effectiveCodes(cashier, { granted: [], revoked: [] }), ['sales.view']), locked: [] }, 'clients.view', true);
    const ex = exceptionsFrom(cashier, selected);
    expect(ex).toEqual({ granted: ['clients.view'], revoked: ['sales.edit', 'sales.view'] });
    expect(effectiveCodes(cashier, ex)).toEqual(selected);
  });

  it('judges grants against the role closure, so an unclosed role gives no spurious grant', () => {
    expect(exceptionsFrom(['sales.edit'], ['sales.edit', 'sales.view'])).toEqual({ granted: [], revoked: [] });
  });

  it('marks per-user grants and revocations against the baseline', () => {
    const sel = new Set(['a', 'b']);
    const base = new Set(['b', 'c']);
    expect(['a', 'b', 'c'].map((c) => exceptionMark(c, sel, base))).toEqual(['granted', null, 'revoked']);
    expect(exceptionMark('a', sel, null)).toBeNull();
  });
});

describe('locked codes', () => {
  it.each([
    ['the system administrator', { id: 1, username: 'a', role: 'admin', access_role_system_kind: 'admin', permissions_list: [] }, 0],
    ['a custom role of the administration base kind', { id: 5, username: 'e', role: 'admin', access_role_system_kind: '', permissions_list: ['users.edit', 'users.view'] }, 153],
    ['an editor with only users.edit', { id: 2, username: 'b', role: 'cashier', permissions_list: ['users.edit', 'users.view'] }, 153],
    ['an editor on older flags', { id: 3, username: 'c', role: 'cashier', permissions: { can_manage_users: true } }, 151],
  ])('%s', (_, editor, count) => {
    const locked = lockedCodes(editor);
    expect(locked.length).toBe(count);
    if (count > 0) expect(locked).toContain('settings.manage');
  });

  it('an editor with only users.edit cannot switch settings.manage on for another user', () => {
    const locked = lockedCodes({ id: 2, username: 'b', role: 'cashier', permissions_list: ['users.edit', 'users.view'] });
    expect(toggle({ selected: ['sales.view'], locked }, 'settings.manage', true)).toEqual(['sales.view']);
    expect(bulk.selectAll({ selected: [], locked }, ALL_CODES)).toEqual(['users.edit', 'users.view']);
  });
});

describe('bulk actions', () => {
  const locked = ['shifts.view_report'];
  const some = { selected: ['sales.create', 'settings.manage', 'inventory.adjust', 'inventory.view'], locked };

  it('"عرض فقط" leaves exactly the view codes, minus locked ones and those that need more than a view', () => {
    const result = bulk.viewOnly(some);
    const views = ALL_CODES.filter((c) => c.endsWith('.view') || c.includes('.view_'))
      .filter((c) => !locked.includes(c) && !['sales.view_profit', 'chat.view_audit'].includes(c));
    expect(result).toEqual([...views].sort());
    expect(result).not.toContain('sales.create');
    expect(result).toContain('shifts.view_expected');
    expect(result).not.toContain('inventory.stocktake_view_system');
  });

  it('"عرض فقط" clears codes the cards view does not show', () => {
    const cards = CARD_SECTIONS.flatMap((c) => c.codes);
    expect(cards).not.toContain('sales.create');
    const result = bulk.viewOnly({ selected: ['sales.create', 'sales.view', 'restaurant.kitchen'], locked: [] });
    expect(result).not.toContain('sales.create');
    expect(result).not.toContain('restaurant.kitchen');
    expect(result).toContain('sales.view');
  });

  it.each([
    ['selectSafe', (r: string[]) => r.every((c) => !SENSITIVE_CODES.includes(c) || some.selected.includes(c)) && !r.includes('shifts.view_report')],
    ['clearSensitive', (r: string[]) => r.every((c) => !SENSITIVE_CODES.includes(c)) && r.includes('inventory.view') && r.includes('sales.create')],
    ['clearAll', (r: string[]) => r.length === 0],
  ] as const)('%s', (action, holds) => {
    expect(holds(bulk[action](some, ALL_CODES))).toBe(true);
  });

  it('acts only on the codes the view shows', () => {
    expect(bulk.clearAll(some, INVENTORY)).toEqual(['sales.create', 'settings.manage']);
  });
});

describe('role analysis', () => {
  it.each([
    [[], 0, 'منخفض'],
    [['sales.view', 'sales.edit'], 1, 'متوسط'],
    [['sales.edit', 'sales.cancel', 'sales.cancel_return', 'settings.manage', 'backups.manage'], 3, 'حسّاس'],
  ] as const)('%j', (codes, coverage, risk) => {
    const a = analyseCodes(codes);
    expect(a.coverage).toBe(coverage);
    expect(a.risk).toBe(risk);
  });

  it('counts every code for the administrator role and compares roles', () => {
    const admin = { id: 1, name: 'مدير', system_kind: 'admin', permissions: [] };
    expect(analyseCodes(roleCodes(admin)).coverage).toBe(100);
    const r = compareRoles({ id: 2, name: 'x', permissions: ['sales.view', 'sales.create'] }, admin);
    expect(r.common).toEqual(['sales.view', 'sales.create']);
    expect(r.onlyA).toEqual([]);
    expect(r.onlyB.length).toBe(153);
  });

  it.each([
    [{ id: 7, name: 'x' }, '7'],
    [{ name: 'Store  Keeper - Night!' }, 'store_keeper_night'],
    [{ name: 'أمين  المخزن' }, 'أمين_المخزن'],
    [{ name: ' -- ' }, 'new_role'],
  ])('key of %j is %s', (role, key) => {
    expect(roleKey(role)).toBe(key);
  });
});

describe('user form', () => {
  const form = (p: Partial<UserFormValue> = {}): UserFormValue =>
    ({ username: 'sara', full_name: 'سارة', email: ' s@x.test ', quick_pin: '', password: 'secret12', is_active: true, access_role: '2', ...p });

  it.each([
    ['', '1234'], ['1234', '1234'], ['٤٥٦٧', '4567'], ['۱۲۳۴۵۶۷۸', '12345678'], [' 98765 ', '98765'],
  ])('quick code %j is sent as %j', (typed, sent) => {
    expect(userFormError(form({ quick_pin: typed }), true)).toBeNull();
    expect(userPayload(form({ quick_pin: typed }), { granted: [], revoked: [] }, true)['quick_pin']).toBe(typed ? sent : undefined);
  });

  it.each([
    [{ full_name: ' ' }, true, UserFormTexts.nameRequired],
    [{ username: '', password: '' }, true, UserFormTexts.nameRequired],
    [{ password: '' }, true, UserFormTexts.passwordRequired],
    [{ password: '', quick_pin: '123' }, false, UserFormTexts.badQuickCode],
    [{ quick_pin: '123' }, true, UserFormTexts.badQuickCode],
    [{ quick_pin: '12ab' }, true, UserFormTexts.badQuickCode],
    [{ quick_pin: '123456789' }, true, UserFormTexts.badQuickCode],
    [{ quick_pin: '١٢٣' }, true, UserFormTexts.badQuickCode],
  ])('%j (creating %s) is refused: %s', (patch, creating, text) => {
    expect(quickCodeDigits('12ab')).toBeNull();
    expect(userFormError(form(patch), creating)).toBe(text);
  });

  it('sends the exceptions and leaves out an empty password when editing', () => {
    const body = userPayload(form({ password: '' }), { granted: ['clients.view'], revoked: ['sales.view'] }, false);
    expect(body).toEqual({ username: 'sara', full_name: 'سارة', email: 's@x.test', is_active: true, access_role: '2',
      granted_permissions: ['clients.view'], revoked_permissions: ['sales.view'] });
  });

  it.each([
    [{ email: ['بريد مكرر'], detail: 'x' }, true, 'بريد مكرر'],
    [{ username: ['اسم مستخدم مكرر'] }, true, 'اسم مستخدم مكرر'],
    [{ username: ['اسم مستخدم مكرر'] }, false, UserFormTexts.updateFailed],
    [{ quick_pin: ['رمز مكرر'] }, false, 'رمز مكرر'],
    [{ detail: 'لا تملك منح صلاحية' }, false, 'لا تملك منح صلاحية'],
    ['<html>', true, UserFormTexts.createFailed],
  ])('refusal %j (creating %s) reads %s', (body, creating, text) => {
    expect(userSaveFailure(body, creating)).toBe(text);
  });
});

describe('permission tree', () => {
  const selected = new Set(['sales.view', 'sales.create']);
  it.each([
    [{ category: 'sales', status: 'all', search: '' }, ['sales', 'shifts', 'online_orders', 'restaurant']],
    [{ category: 'all', status: 'granted', search: '' }, ['sales']],
    [{ category: 'admin', status: 'sensitive', search: '' }, ['hr', 'system']],
    [{ category: 'all', status: 'all', search: 'stocktake_commit' }, ['inventory']],
    [{ category: 'all', status: 'all', search: 'الموارد البشرية' }, ['hr']],
  ] as const)('%j shows %j', (filter, groups) => {
    expect(treeGroups(selected, filter).map((g) => g.key)).toEqual(groups);
  });

  it('tells a group with all, some or none of its shown codes selected', () => {
    const states = treeGroups(selected, { category: 'all', status: 'granted', search: '' }).map((g) => g.state);
    expect(states).toEqual(['all']);
    expect(treeGroups(selected, { category: 'sales', status: 'all', search: '' }).map((g) => g.state)).toEqual(['some', 'none', 'none', 'none']);
  });
});

describe('users table', () => {
  it.each([
    [{ id: 1, username: 'a', role: 'admin', access_role_system_kind: 'admin', permissions_list: [] }, { summary: 'جميع الصلاحيات', exceptions: null }],
    [{ id: 5, username: 'e', role: 'admin', access_role_system_kind: '', access_role_name: 'محاسب الفرع', permissions_list: ['funds.view', 'expenses.view'] },
      { summary: 'محاسب الفرع · 2 صلاحية', exceptions: null }],
    [{ id: 2, username: 'b', role: 'cashier', access_role_name: 'كاشير', permissions_list: ['sales.view', 'sales.create'] }, { summary: 'كاشير · 2 صلاحية', exceptions: null }],
    [{ id: 3, username: 'c', role: 'cashier', access_role_name: 'جرد', permissions_list: ['inventory.view'], granted_permissions: ['inventory.view'], revoked_permissions: ['a', 'b'] },
      { summary: 'جرد · 1 صلاحية', exceptions: '+1 / −2' }],
    [{ id: 4, username: 'd', role: 'cashier', permissions: { can_manage_users: true } }, { summary: '4 صلاحية', exceptions: null }],
  ])('%j', (user, text) => {
    expect(rightsText(user)).toEqual(text);
  });
});

describe('no one raises himself', () => {
  const editor = { id: 5, username: 'clerk', role: 'cashier', permissions_list: ['roles.manage', 'users.view', 'users.edit', 'inventory.view', 'products.view'] };
  const admin = { id: 1, username: 'admin', role: 'admin', access_role_system_kind: 'admin', permissions_list: [] };
  const roles = [
    { id: 1, name: 'مدير', base_kind: 'admin', system_kind: 'admin', permissions: [] },
    { id: 3, name: 'أمين مخزن', base_kind: 'cashier', system_kind: '', permissions: ['inventory.view', 'products.view'] },
    { id: 6, name: 'محاسب الفرع', base_kind: 'admin', system_kind: '', permissions: ['funds.view'] },
    { id: 2, name: 'كاشير', base_kind: 'cashier', system_kind: 'cashier', permissions: ['sales.create'] },
  ];

  it.each([
    ['a role within his codes', editor, roles[1], true],
    ['a role of the administration base kind, even within his codes', editor, { ...roles[1], base_kind: 'admin' }, false],
    ['a role holding a code he lacks', editor, roles[3], false],
    ['the administrator role', editor, roles[0], false],
    ['the system administrator, any role', admin, roles[2], true],
    ['a base kind "admin" editor is no administrator', { ...editor, role: 'admin', access_role_system_kind: '' }, roles[2], false],
  ])('%s', (_n, who, role, allowed) => expect(roleWithinEditor(who, role)).toBe(allowed));

  it('lists the roles he may not give as not allowed, keeps the one held, and starts a new user on one he may give', () => {
    const choices = assignableRoles(roles, editor, '2');
    expect(choices.map((c) => [c.role.id, c.allowed])).toEqual([[3, true], [6, false], [2, true]]);
    expect(defaultRole(assignableRoles(roles, editor, null))?.id).toBe(3);
    expect(assignableRoles(roles, admin, null).every((c) => c.allowed)).toBe(true);
  });
});
