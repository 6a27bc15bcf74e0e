import { asBool, parseJsonOr } from './coerce';

type Row = Record<string, unknown>;

const text = (v: unknown) => (v === null || v === undefined ? v : String(v));
const numberOrUndefined = (v: unknown) => (v === null || v === undefined || v === '' ? undefined : Number(v));

/** A cached product document built from its mirror row (and its units, when it has any). */
export function productFromMirror(row: Row, units: Row[] = []): Row {
  const stock = numberOrUndefined(row['stock_quantity']);
  const raw: Row = {
    ...row,
    is_active: asBool(row['is_active'], true),
    is_pos_visible: asBool(row['is_pos_visible'], true),
    track_stock: asBool(row['track_stock'], true),
    is_variant_parent: asBool(row['is_variant_parent'], false),
    variant_attributes: parseJsonOr(row['variant_attributes'] ?? null, null),
    variant_axes: parseJsonOr(row['variant_axes'] ?? null, null),
    group_config: parseJsonOr(row['group_config'] ?? null, null),
    stock_quantity: stock,
  };
  if (units.length) raw['units'] = units;
  const doc: Row = {
    id: row['id'],
    name: row['product_name'],
    barcode: row['barcode'],
    price: row['sale_price'] ?? '0',
    purchase_price: row['purchase_price'] ?? '0',
    category_id: text(row['category']),
    unit: row['unit'] ?? 'قطعة',
    is_active: asBool(row['is_active'], true),
    parent_product: row['parent_product'] === null || row['parent_product'] === undefined ? null : String(row['parent_product']),
    is_variant_parent: asBool(row['is_variant_parent'], false),
    variant_attributes: raw['variant_attributes'],
    variant_axes: raw['variant_axes'],
    variant_label: row['variant_label'],
    raw,
  };
  if (stock !== undefined) doc['stock'] = stock;
  return doc;
}

export function clientFromMirror(row: Row): Row {
  return {
    id: row['id'], name: row['client_name'], phone: row['phone'], balance: row['balance'] ?? '0.00',
    debt_limit: row['debt_limit'], notes: row['notes'],
    client_number_display: row['client_number_display'] ?? text(row['client_number']),
  };
}

export function supplierFromMirror(row: Row): Row {
  const doc: Row = { id: row['id'], name: row['supplier_name'], phone: row['phone'], balance: row['balance'] ?? '0.00' };
  if ('allow_clearing' in row) doc['allow_clearing'] = asBool(row['allow_clearing'], false);
  if ('bank_accounts' in row) doc['bank_accounts'] = parseJsonOr(row['bank_accounts'] ?? null, null) ?? [];
  if ('is_active' in row) doc['is_active'] = asBool(row['is_active'], true);
  return doc;
}

export function fundFromMirror(row: Row): Row {
  return {
    id: row['id'], name: row['fund_name'], balance: row['balance'] ?? '0.00',
    is_default: asBool(row['is_default'], false),
    fund_type: row['fund_type'] === 'bank' ? 'bank' : 'cash',
    is_active: asBool(row['is_active'], true),
    sort_order: Number(row['sort_order'] ?? 0) || 0,
    allow_negative_balance: asBool(row['allow_negative_balance'], false),
  };
}
