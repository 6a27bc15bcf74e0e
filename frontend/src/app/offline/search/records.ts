import { round, toText, tryDecimal } from '../../core/money';
import { asBool, parseJsonOr } from '../store/coerce';

type Row = Record<string, unknown>;

const present = (v: unknown) => v !== null && v !== undefined && v !== '';
const firstOf = (...values: unknown[]) => values.find(present);
const numberOr = (v: unknown, fallback: number) => {
  const n = typeof v === 'number' ? v : Number(v);
  return present(v) && Number.isFinite(n) ? n : fallback;
};
const textOr = (v: unknown, fallback: string) => (present(v) ? String(v) : fallback);

/**
 * A product as screens receive it from a local search: the cached document's
 * server fields, overlaid by the mirror or search row, with flags and JSON
 * fields read to their types.
 */
export function productRecord(row: Row | null, cached?: Row | null, units?: Row[] | null, categoryName?: string | null): Row {
  const raw = cached && typeof cached['raw'] === 'object' && cached['raw'] !== null ? (cached['raw'] as Row) : {};
  const r = row ?? {};
  // Copied and completed with Object.assign, not spread: the build writes a spread out as a
  // property-by-property loop, which for a catalogue of 50,000 products read from the device
  // took seconds. Object.assign sets a "__proto__" member as the copy's prototype, so a row
  // that holds one as data (a server's JSON may) is spread instead.
  const merged: Row = Object.hasOwn(raw, '__proto__') || Object.hasOwn(r, '__proto__') ? { ...raw, ...r } : Object.assign({}, raw, r);
  const stock = cached && present(cached['stock']) ? Number(cached['stock']) : numberOr(r['stock_quantity'] ?? raw['stock_quantity'], NaN);
  const out: Row = Object.assign(merged, {
    id: textOr(merged['id'] ?? cached?.['id'], ''),
    product_name: textOr(firstOf(r['product_name'], cached?.['name'], raw['product_name']), ''),
    barcode: merged['barcode'] ?? cached?.['barcode'] ?? null,
    sale_price: firstOf(r['sale_price'], cached?.['price'], raw['sale_price']) ?? 0,
    purchase_price: firstOf(r['purchase_price'], raw['purchase_price'], cached?.['purchase_price']) ?? 0,
    unit: textOr(firstOf(r['unit'], raw['unit'], cached?.['unit']), 'قطعة'),
    category: present(merged['category']) ? String(merged['category']) : merged['category'] ?? null,
    category_name: firstOf(categoryName, r['category_name'], raw['category_name'], cached?.['category_name']) ?? null,
    is_active: asBool(merged['is_active'], true),
    is_pos_visible: asBool(merged['is_pos_visible'], true),
    track_stock: asBool(merged['track_stock'], true),
    is_variant_parent: asBool(merged['is_variant_parent'], false),
    variant_attributes: parseJsonOr(merged['variant_attributes'] ?? null, null),
    variant_axes: parseJsonOr(merged['variant_axes'] ?? null, null),
    group_config: parseJsonOr(merged['group_config'] ?? null, null),
    additional_barcodes: parseJsonOr(merged['additional_barcodes'] ?? null, null),
  });
  if (units && units.length) out['units'] = units;
  else if (Array.isArray(raw['units'])) out['units'] = raw['units'];
  if (Number.isFinite(stock)) out['stock_quantity'] = stock;
  return out;
}

/** A product created on this device (a cached document without a server object). */
export function offlineProductRecord(doc: Row): Row {
  const parent = asBool(doc['is_variant_parent'], false);
  return productRecord({
    id: doc['id'], product_name: doc['name'], barcode: doc['barcode'], sale_price: doc['price'] ?? 0,
    purchase_price: doc['purchase_price'] ?? 0, unit: doc['unit'] ?? 'قطعة', category: doc['category_id'] ?? null,
    stock_quantity: doc['stock'], is_active: doc['is_active'] !== false, is_variant_parent: parent,
    track_stock: parent ? false : true, parent_product: doc['parent_product'] ?? null,
  }, null);
}

/** A balance as money text with two decimals (exact; "0.00" when unreadable). */
const money2 = (v: unknown) => {
  const d = tryDecimal(v);
  return d ? toText(round(d, 2), 2) : '0.00';
};
const isActive = (v: unknown) => v === undefined || v === null || v === true || v === 1 || v === '1';

export function clientRecord(row: Row): Row {
  const number = numberOr(row['client_number'], NaN);
  return {
    id: row['id'],
    client_number: Number.isFinite(number) ? number : row['client_number'] ?? null,
    client_number_display: textOr(row['client_number_display'] ?? row['client_number'], ''),
    client_name: textOr(row['client_name'], ''),
    phone: row['phone'] ?? '',
    notes: row['notes'] ?? '',
    balance: present(row['balance']) ? money2(row['balance']) : '0.00',
    opening_balance: row['opening_balance'] ?? null,
    opening_balance_date: row['opening_balance_date'] ?? null,
    debt_limit: row['debt_limit'] ?? null,
    is_active: isActive(row['is_active']),
    is_deleted: false,
    created_at: row['created_at'] ?? null,
    updated_at: row['updated_at'] ?? null,
  };
}

export function supplierRecord(row: Row): Row {
  const accounts = parseJsonOr<unknown>(row['bank_accounts'] ?? null, []);
  return {
    id: row['id'],
    serial: row['serial'] ?? null,
    supplier_name: textOr(row['supplier_name'], ''),
    contact_person: row['contact_person'] ?? '',
    phone: row['phone'] ?? '',
    email: row['email'] ?? '',
    address: row['address'] ?? '',
    tax_number: row['tax_number'] ?? '',
    notes: row['notes'] ?? '',
    balance: present(row['balance']) ? money2(row['balance']) : '0.00',
    opening_balance: row['opening_balance'] ?? null,
    opening_balance_date: row['opening_balance_date'] ?? null,
    allow_clearing: row['allow_clearing'] === true || row['allow_clearing'] === 1 || row['allow_clearing'] === '1',
    bank_accounts: Array.isArray(accounts) ? accounts : [],
    is_active: isActive(row['is_active']),
    created_at: row['created_at'] ?? null,
    updated_at: row['updated_at'] ?? null,
  };
}
