import { PERMISSION_GROUPS } from './permission-catalogue';
import { ALL_CODES, isSensitive, roleCodes } from './permission-rules';
import { RoleRecord } from './permission-types';

export interface GroupCoverage {
  key: string;
  label: string;
  held: number;
  total: number;
  percent: number;
  sensitiveHeld: number;
}

export interface RoleAnalysis {
  coverage: number;
  groups: GroupCoverage[];
  sensitiveHeld: number;
  risk: 'منخفض' | 'متوسط' | 'حسّاس';
}

const percent = (part: number, whole: number) => (whole === 0 ? 0 : Math.round((part * 100) / whole));

/** How much of the catalogue a set of codes covers, per group, and its risk by the sensitive codes held. */
export function analyseCodes(codes: Iterable<string>): RoleAnalysis {
  const held = new Set(codes);
  const groups = PERMISSION_GROUPS.map((g) => {
    const mine = g.permissions.filter((p) => held.has(p.code));
    return { key: g.key, label: g.label, held: mine.length, total: g.permissions.length, percent: percent(mine.length, g.permissions.length),
      sensitiveHeld: mine.filter((p) => p.sensitive).length };
  });
  const count = ALL_CODES.filter((c) => held.has(c)).length;
  const sensitiveHeld = ALL_CODES.filter((c) => held.has(c) && isSensitive(c)).length;
  const risk = sensitiveHeld === 0 ? 'منخفض' : sensitiveHeld <= 4 ? 'متوسط' : 'حسّاس';
  return { coverage: percent(count, ALL_CODES.length), groups, sensitiveHeld, risk };
}

/** The key a new role is shown under: its name lower-cased with runs of spaces, symbols and hyphens as "_". */
export function roleKey(role: { id?: number | string | null; name: string }): string {
  if (role.id !== undefined && role.id !== null && role.id !== '') return String(role.id);
  const key = role.name.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '_').replace(/^_+|_+$/g, '');
  return key || 'new_role';
}

export interface RoleComparison {
  common: string[];
  onlyA: string[];
  onlyB: string[];
}

/** The codes two roles share and those only one of them has (the administrator role counts as every code). */
export function compareRoles(a: RoleRecord, b: RoleRecord): RoleComparison {
  const ca = new Set(roleCodes(a));
  const cb = new Set(roleCodes(b));
  return {
    common: ALL_CODES.filter((c) => ca.has(c) && cb.has(c)),
    onlyA: ALL_CODES.filter((c) => ca.has(c) && !cb.has(c)),
    onlyB: ALL_CODES.filter((c) => !ca.has(c) && cb.has(c)),
  };
}

export const BASE_KIND_LABELS: Readonly<Record<string, string>> = {
  admin: 'لوحة الإدارة والتحكم العام',
  cashier: 'نقطة البيع والكاشير',
  waiter: 'شاشة الطاولات والصالة (قرسون)',
  kitchen: 'شاشة المطبخ وإعداد الطلبات',
};

/** The role column of the users table. */
export function userRoleLabel(role: string | undefined): string {
  return ({ admin: 'مدير نظام', cashier: 'كاشير', waiter: 'قرسون', kitchen: 'مطبخ' } as Record<string, string>)[role ?? ''] ?? (role || 'موظف');
}
