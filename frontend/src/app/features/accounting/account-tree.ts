import { Account, AccountType } from '../../domain/accounting/accounting-types';

export const TYPE_LABELS: Record<AccountType, string> = { asset: 'أصول', liability: 'خصوم', equity: 'حقوق ملكية', revenue: 'إيرادات', expense: 'مصروفات' };

export const CODE_GROUPS = [
  { code: '1', label: 'الأصول (1)' }, { code: '2', label: 'الخصوم (2)' }, { code: '3', label: 'حقوق الملكية (3)' },
  { code: '4', label: 'الإيرادات (4)' }, { code: '5', label: 'المصروفات (5)' },
];

/** Debit for assets and expenses, credit otherwise. */
export function normalBalanceOf(type: string): 'debit' | 'credit' {
  return type === 'asset' || type === 'expense' ? 'debit' : 'credit';
}

/** One row of the tree as drawn: the account and its depth. */
export interface TreeRow {
  account: Account;
  depth: number;
}

/**
 * The tree kept by a filter: nodes whose code contains the query or whose
 * name (lower case) does, of the chosen type, and every ancestor of such a
 * node; drawn depth first.
 */
export function filterTree(roots: readonly Account[], query: string, type: string): TreeRow[] {
  const q = query.trim().toLowerCase();
  const out: TreeRow[] = [];
  const walk = (node: Account, depth: number): TreeRow[] | null => {
    const own = (!q || node.code.toLowerCase().includes(q) || node.name.toLowerCase().includes(q)) && (!type || node.account_type === type);
    const below = (node.children ?? []).map((c) => walk(c, depth + 1)).filter((r): r is TreeRow[] => r !== null).flat();
    return own || below.length ? [{ account: node, depth }, ...below] : null;
  };
  for (const r of roots) out.push(...(walk(r, 0) ?? []));
  return out;
}

/** Every account of a tree, depth first. */
export function flatten(roots: readonly Account[]): Account[] {
  return roots.flatMap((r) => [r, ...flatten(r.children ?? [])]);
}
