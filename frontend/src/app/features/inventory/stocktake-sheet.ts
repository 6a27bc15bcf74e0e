import type { Sheet, SheetLine } from './stocktake.service';
import { withGroupRows } from './stocktake-groups';
import { unitLadder } from '../../domain/inventory/stocktake-ops';

type Row = Record<string, unknown>;

const present = (v: unknown) => v !== null && v !== undefined && v !== '';
const off = (v: unknown) => v === false || v === 0 || v === '0' || v === 'false';
const on = (v: unknown) => v === true || v === 1 || v === '1' || v === 'true';
const q3 = (n: number) => String(Math.round(n * 1000) / 1000);

/** Products a stocktake counts: active, keeping stock, not services and not a group's parent. */
const counted = (p: Row) => !off(p['is_active']) && !on(p['is_deleted']) && !off(p['track_stock']) && p['product_type'] !== 'service' && !on(p['is_variant_parent']);

function lineOf(p: Row, current: string | null, group: unknown): SheetLine {
  const unit = String(p['unit'] ?? '') || 'حبة';
  return {
    product: p['id'] as string | number, product_name: String(p['product_name'] ?? ''), barcode: String(p['barcode'] ?? ''), unit,
    unit_ladder: unitLadder(unit, (p['units'] as Row[] | undefined) ?? []), category: (p['category'] as string | number | null | undefined) ?? null,
    current_quantity: current, counted_quantity: null, note: '', recount_requested: false, recount_note: '', contributions: [],
    ...(present(group) ? { group: group as string | number } : {}),
  };
}

/**
 * A sheet drawn on the device for a session it has no server sheet of: the
 * active products with their stock in the session's warehouse (the mirror's
 * stock rows; without any for that warehouse, the products' own balance) and
 * their unit ladders, variant groups as on the server's sheet, nothing
 * counted yet. `seeSystem` false hides the system quantities (a blind count).
 */
export function sheetFromDevice(session: Row, products: readonly Row[], stocks: readonly Row[], seeSystem: boolean): Sheet {
  const warehouse = String(session['warehouse'] ?? '');
  const here = stocks.filter((s) => String(s['warehouse']) === warehouse && !on(s['is_deleted']));
  const byProduct = new Map(here.map((s) => [String(s['product']), Number(s['quantity'])]));
  const stockOf = (p: Row) => (here.length ? (byProduct.get(String(p['id'])) ?? 0) : Number(p['stock_quantity'] ?? 0) || 0);
  const parents = products.filter((p) => on(p['is_variant_parent']) && !off(p['is_active']) && !on(p['is_deleted']));
  const parentIds = new Set(parents.map((p) => String(p['id'])));
  const lines = products.filter(counted).map((p) => {
    const group = present(p['parent_product']) && parentIds.has(String(p['parent_product'])) ? p['parent_product'] : null;
    return lineOf(p, seeSystem ? q3(stockOf(p)) : null, group);
  });
  const rows = withGroupRows(lines, parents as { id?: string | number }[], (parent, total) => ({ ...lineOf(parent as Row, total, null), is_group: true }));
  return { session, cursor: 0, lines: rows };
}
