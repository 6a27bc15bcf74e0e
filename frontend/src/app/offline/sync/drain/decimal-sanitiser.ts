import { currencyDecimals } from '../../../core/currencies/currency-math';
import { Decimal, add, compare, decimal, isMoneyDecimals, round, sub, toText, tryDecimal } from '../../../core/money';

type Doc = Record<string, unknown>;

/** Where a money field takes its decimals: the document's currency, the shop's, or a currency field of the same record. */
type Source = 'doc' | 'base' | { field: string; fallback?: 'base' | 'line' };
type FieldSpec = Record<string, Source>;

interface TypeSpec {
  top: FieldSpec;
  items?: FieldSpec;
  payments?: FieldSpec;
  /** payments, lines and allocations of mixed payments. */
  lines?: FieldSpec;
}

const SALE: TypeSpec = {
  top: { amount: 'doc', discount: 'doc', rounding: 'doc', paid_amount: 'doc', base_amount: 'base' },
  items: { price: 'doc', total_price: 'doc', list_price: 'doc' },
  payments: { amount: 'doc', return_amount: 'doc', foreign_amount: { field: 'payment_currency' }, foreign_return_amount: { field: 'return_currency' }, base_amount: 'base' },
};
const SALE_RETURN: TypeSpec = { top: { total_amount: 'doc', base_amount: 'base' }, items: { price: 'doc', discount: 'doc', total_price: 'doc' } };
const PURCHASE: TypeSpec = {
  top: { amount: 'doc', discount_amount: 'doc', paid_cash: 'doc', paid_bank: 'doc', base_amount: 'base' },
  items: { price: 'doc', discount: 'doc', total_price: 'doc', unit_sale_price: 'base' },
};
const PURCHASE_RETURN: TypeSpec = { top: { total_amount: 'doc', base_amount: 'base' }, items: { price: 'doc', total_price: 'doc' } };
const PAYMENT: TypeSpec = { top: { amount: 'doc', discount: 'doc', base_amount: 'base', settled_amount: { field: 'settled_currency' } } };
const MIXED: TypeSpec = {
  top: { amount: 'doc', discount: 'doc', base_amount: 'base' },
  lines: { amount: { field: 'currency_code', fallback: 'line' }, discount: { field: 'currency_code', fallback: 'line' }, base_amount: 'base' },
};
const PARTY: TypeSpec = { top: { opening_balance: 'doc', debt_limit: 'base' } };

const SPECS: Record<string, TypeSpec> = {
  sale: SALE, sale_edit: SALE, sale_return: SALE_RETURN, sale_return_edit: SALE_RETURN,
  purchase: PURCHASE, purchase_edit: PURCHASE, purchase_return: PURCHASE_RETURN, purchase_return_edit: PURCHASE_RETURN,
  payment: PAYMENT, payment_edit: PAYMENT, supplier_payment: PAYMENT, supplier_payment_edit: PAYMENT,
  payment_mixed: MIXED, supplier_payment_mixed: MIXED,
  expense: { top: { amount: 'doc', base_amount: 'base' } }, expense_edit: { top: { amount: 'doc', base_amount: 'base' } },
  fund_transfer: { top: { amount: 'doc', dest_amount: { field: 'dest_currency_code', fallback: 'base' } } },
  fund_deposit: { top: { amount: 'doc' } }, cash_movement: { top: { amount: 'doc' } },
  cheque: { top: { amount: 'doc', base_amount: 'base' } }, cheque_edit: { top: { amount: 'doc', base_amount: 'base' } },
  shift_open: { top: { opening_float: 'base' } }, shift_close: { top: { counted_cash: 'base' } },
  client_price_set: { top: { price: 'doc' } },
  product: { top: { sale_price: { field: 'price_currency', fallback: 'base' }, purchase_price: 'base' } },
  product_edit: { top: { sale_price: { field: 'price_currency', fallback: 'base' }, purchase_price: 'base' } },
  fund: { top: { opening_balance: 'doc' } }, fund_edit: { top: { opening_balance: 'doc' } },
  client: PARTY, client_edit: PARTY, supplier: PARTY, supplier_edit: PARTY,
};

const clampDecimals = (n: unknown, fallback: number) => (isMoneyDecimals(n) ? n : fallback);

interface Ctx {
  base: number;
  docDecimals: number;
  decimalsOf(code: unknown, fallback: number): number;
  changed: boolean;
}

/** Whether a value carries more precision than `places` allows (exponents, over 3 digits, or a non-zero digit beyond). */
function excess(value: unknown, places: number): boolean {
  const text = typeof value === 'number' ? String(value) : typeof value === 'string' ? value.trim() : '';
  if (!text) return false;
  if (/e/i.test(text)) return true;
  const d = tryDecimal(text);
  if (!d) return false;
  const fraction = /\.(\d+)$/.exec(text)?.[1] ?? '';
  return fraction.length > 3 || /[1-9]/.test(fraction.slice(places));
}

function fix(record: Doc, spec: FieldSpec, ctx: Ctx, lineCurrency?: unknown): void {
  for (const [field, source] of Object.entries(spec)) {
    if (!(field in record)) continue;
    const places = source === 'doc' ? ctx.docDecimals : source === 'base' ? ctx.base
      : ctx.decimalsOf(record[source.field] ?? (source.fallback === 'line' ? lineCurrency : undefined), source.fallback === 'base' ? ctx.base : ctx.docDecimals);
    if (!excess(record[field], places)) continue;
    record[field] = toText(round(decimal(record[field]), places), places);
    ctx.changed = true;
  }
}

function list(payload: Doc, field: string): { items: Doc[]; asText: boolean } | null {
  const raw = payload[field];
  if (Array.isArray(raw)) return { items: raw.map((x) => (x && typeof x === 'object' ? { ...(x as Doc) } : x)) as Doc[], asText: false };
  if (typeof raw === 'string') {
    try {
      const parsed = JSON.parse(raw);
      if (Array.isArray(parsed)) return { items: parsed, asText: true };
    } catch { /* not a list */ }
  }
  return null;
}

const units = (places: number) => decimal(`0.${'0'.repeat(Math.max(0, places - 1))}1`);
const times = (d: Decimal, n: number) => ({ units: d.units * BigInt(n), scale: d.scale });
const abs = (d: Decimal) => (d.units < 0n ? { units: -d.units, scale: d.scale } : d);

/**
 * A queued payload with its money fields cut to the decimals their currency
 * allows (0, 2 or 3), for a job the server refused over decimal places.
 * Fields without excess precision are left as they are.
 */
export function sanitizeOfflineJobPayload(type: string, payload: Doc, defaultDecimals = 2, currencies: Record<string, number> = {}): Doc {
  const spec = SPECS[type];
  if (!spec || !payload || typeof payload !== 'object') return payload;
  const base = clampDecimals(defaultDecimals, 2);
  const decimalsOf = (code: unknown, fallback: number) => {
    if (typeof code !== 'string' || !code.trim()) return fallback;
    const upper = code.trim().toUpperCase();
    return clampDecimals(currencies[upper] ?? currencyDecimals(upper), fallback);
  };
  const out: Doc = { ...payload };
  const ctx: Ctx = { base, docDecimals: decimalsOf(out['currency_code'], base), decimalsOf, changed: false };
  fix(out, spec.top, ctx);
  const nested: [string, FieldSpec | undefined][] = [['items', spec.items], ['payments', spec.payments ?? spec.lines], ['lines', spec.lines], ['allocations', spec.lines]];
  for (const [field, fields] of nested) {
    if (!fields) continue;
    const l = list(out, field);
    if (!l) continue;
    for (const item of l.items) if (item && typeof item === 'object') fix(item, fields, ctx, out['payment_currency']);
    out[field] = l.asText ? JSON.stringify(l.items) : l.items;
  }
  if (!ctx.changed) return payload;
  reconcile(type, out, ctx.docDecimals);
  return out;
}

/** After a cut: a sale's rounding takes up the residue, a return's total follows its items, each within a few last-digit units. */
function reconcile(type: string, doc: Doc, places: number): void {
  const items = list(doc, 'items')?.items ?? [];
  const totals = items.reduce((s, i) => add(s, tryDecimal(i?.['total_price']) ?? decimal(0)), decimal(0));
  if (type === 'sale' || type === 'sale_edit') {
    const amount = tryDecimal(doc['amount']);
    const rounding = tryDecimal(doc['rounding']) ?? decimal(0);
    if (!amount) return;
    const residual = sub(amount, add(sub(totals, tryDecimal(doc['discount']) ?? decimal(0)), rounding));
    const limit = times(units(places), Math.ceil((items.length + 3) * 0.5));
    if (residual.units !== 0n && compare(abs(residual), limit) <= 0) doc['rounding'] = toText(add(rounding, residual), places);
  } else if (['sale_return', 'sale_return_edit', 'purchase_return', 'purchase_return_edit'].includes(type)) {
    const total = tryDecimal(doc['total_amount']);
    if (!total || !items.length) return;
    const diff = sub(total, totals);
    const limit = times(units(places), Math.ceil((items.length + 2) * 0.5));
    if (diff.units !== 0n && compare(abs(diff), limit) <= 0) doc['total_amount'] = toText(totals, places);
  }
}

/** Whether a server's refusal speaks of decimal places. */
export function mentionsDecimalPlaces(error: unknown): boolean {
  const text = typeof error === 'string' ? error : '';
  if (!text) return false;
  return /(أرقام|ارقام|خانات|منازل)\s*عشرية/.test(text) || /كسور(اً|ًا|ا)?\s*عشرية/.test(text) || /decimal\s+places/i.test(text) || /max_decimal_places/i.test(text);
}
