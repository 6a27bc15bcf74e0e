/** A team member's share of a stocktake: categories and products to count. */
export interface Assignment {
  user: number | string;
  user_name?: string;
  categories: (number | string)[];
  products: (number | string)[];
}

/** The assignment of one user, or null. */
export function assignmentOf(assignments: readonly Assignment[] | undefined, user: unknown): Assignment | null {
  return (assignments ?? []).find((a) => String(a.user) === String(user)) ?? null;
}

/** Whether a sheet line falls in an assignment: its product, or its category. */
export function isAssigned(line: { product: unknown; category?: unknown }, a: Assignment | null): boolean {
  if (!a) return false;
  return a.products.some((p) => String(p) === String(line.product))
    || (line.category !== null && line.category !== undefined && a.categories.some((c) => String(c) === String(line.category)));
}

/** An assignment with one more category or product (none twice). */
export function withShare(a: Assignment | null, user: number | string, share: { category?: number | string; product?: number | string }): Assignment {
  const base: Assignment = a ?? { user, categories: [], products: [] };
  const add = (list: (number | string)[], v: number | string | undefined) => (v === undefined || list.some((x) => String(x) === String(v)) ? list : [...list, v]);
  return { ...base, categories: add(base.categories, share.category), products: add(base.products, share.product) };
}
