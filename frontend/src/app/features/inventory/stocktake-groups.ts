/** A sheet line as the group rules read it: a group's own row, or a variant pointing to its group. */
export interface GroupedLine {
  product: string | number;
  product_name: string;
  is_group?: boolean;
  group?: string | number | null;
}

export interface GroupedRow<L extends GroupedLine = GroupedLine> {
  line: L;
  state: { counted: number | null };
}

const key = (id: unknown) => String(id);

/** The rows in reading order: each group's row followed by its variants, the rest as they came. */
export function groupedRows<R extends GroupedRow>(rows: readonly R[]): R[] {
  const groups = new Set(rows.filter((r) => r.line.is_group).map((r) => key(r.line.product)));
  const members = new Map<string, R[]>();
  for (const r of rows) {
    const g = r.line.group;
    if (g !== null && g !== undefined && groups.has(key(g))) members.set(key(g), [...(members.get(key(g)) ?? []), r]);
  }
  const out: R[] = [];
  for (const r of rows) {
    const g = r.line.group;
    if (g !== null && g !== undefined && groups.has(key(g))) continue;
    out.push(r);
    if (r.line.is_group) out.push(...(members.get(key(r.line.product)) ?? []));
  }
  return out;
}

/** The groups counted both by their total and by a variant: their names. */
export function doubleCounted(rows: readonly GroupedRow[]): string[] {
  const countedMembers = new Set(rows.filter((r) => r.state.counted !== null && r.line.group !== null && r.line.group !== undefined).map((r) => key(r.line.group)));
  return rows.filter((r) => r.line.is_group && r.state.counted !== null && countedMembers.has(key(r.line.product))).map((r) => r.line.product_name);
}

/**
 * Lines counted out of the lines to count: a group's row is no line of its
 * own, and a group counted by its total counts its variants as counted.
 */
export function sheetProgress(rows: readonly GroupedRow[]): { counted: number; total: number } {
  const byTotal = new Set(rows.filter((r) => r.line.is_group && r.state.counted !== null).map((r) => key(r.line.product)));
  const lines = rows.filter((r) => !r.line.is_group);
  const counted = lines.filter((r) => r.state.counted !== null || (r.line.group !== null && r.line.group !== undefined && byTotal.has(key(r.line.group)))).length;
  return { counted, total: lines.length };
}

/** What a group's row needs of its parent product. */
export interface GroupParent {
  id?: string | number | null;
  product_name?: unknown;
}

/**
 * Puts each variant group's own row just before its first variant on the
 * sheet, as the server's sheet has it: the variants point to it through
 * `group`, and its system quantity is the sum of theirs (null when the
 * variants' are hidden). `make` draws the parent's row from its product.
 */
export function withGroupRows<L extends GroupedLine & { current_quantity: string | null }>(
  lines: readonly L[], parents: readonly GroupParent[], make: (parent: GroupParent, total: string | null) => L,
): L[] {
  const byId = new Map(parents.filter((p) => p.id !== null && p.id !== undefined).map((p) => [key(p.id), p]));
  const members = new Map<string, L[]>();
  for (const l of lines) {
    if (l.group !== null && l.group !== undefined && byId.has(key(l.group))) members.set(key(l.group), [...(members.get(key(l.group)) ?? []), l]);
  }
  const out: L[] = [];
  const placed = new Set<string>();
  for (const l of lines) {
    const g = l.group === null || l.group === undefined ? null : key(l.group);
    if (g !== null && members.has(g) && !placed.has(g)) {
      placed.add(g);
      const list = members.get(g)!;
      const hidden = list.some((m) => m.current_quantity === null);
      const total = hidden ? null : String(Math.round(list.reduce((s, m) => s + Number(m.current_quantity) * 1000, 0)) / 1000);
      out.push(make(byId.get(g)!, total));
    }
    out.push(l);
  }
  return out;
}
