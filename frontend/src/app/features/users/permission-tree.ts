import { PERMISSION_GROUPS } from './permission-catalogue';
import { PermissionDef } from './permission-types';

/** The tree's categories: the catalogue groups each shows ("all" shows every group). */
export const TREE_CATEGORIES: readonly { id: string; label: string; groups: readonly string[] | null }[] = [
  { id: 'all', label: 'كافة الأقسام', groups: null },
  { id: 'sales', label: 'المبيعات ونقاط البيع', groups: ['sales', 'shifts', 'restaurant', 'online_orders'] },
  { id: 'stock', label: 'المخزون والمنتجات', groups: ['products', 'inventory', 'assets'] },
  { id: 'finance', label: 'المالية والمحاسبة', groups: ['accounting', 'funds', 'expenses', 'bank_alerts', 'reports'] },
  { id: 'parties', label: 'الزبائن والموردون', groups: ['clients', 'suppliers', 'partners'] },
  { id: 'admin', label: 'الإدارة والنظام', groups: ['dashboard', 'hr', 'system'] },
];

export type TreeStatus = 'all' | 'granted' | 'sensitive' | 'not_granted';

export interface TreeFilter {
  category: string;
  status: TreeStatus;
  search: string;
}

export interface TreeGroup {
  key: string;
  label: string;
  permissions: readonly PermissionDef[];
  /** How many of the shown codes are selected: none, some or all. */
  state: 'none' | 'some' | 'all';
}

/** The groups and codes the tree shows for a filter; a search matches group labels, code labels and codes. */
export function treeGroups(selected: ReadonlySet<string>, f: TreeFilter): TreeGroup[] {
  const allowed = TREE_CATEGORIES.find((c) => c.id === f.category)?.groups ?? null;
  const q = f.search.trim().toLowerCase();
  const out: TreeGroup[] = [];
  for (const g of PERMISSION_GROUPS) {
    if (allowed && !allowed.includes(g.key)) continue;
    const groupHit = q !== '' && g.label.toLowerCase().includes(q);
    const permissions = g.permissions.filter((p) => {
      if (q && !groupHit && !p.label.toLowerCase().includes(q) && !p.code.toLowerCase().includes(q)) return false;
      if (f.status === 'granted') return selected.has(p.code);
      if (f.status === 'not_granted') return !selected.has(p.code);
      if (f.status === 'sensitive') return p.sensitive;
      return true;
    });
    if (!permissions.length) continue;
    const held = permissions.filter((p) => selected.has(p.code)).length;
    out.push({ key: g.key, label: g.label, permissions, state: held === 0 ? 'none' : held === permissions.length ? 'all' : 'some' });
  }
  return out;
}
