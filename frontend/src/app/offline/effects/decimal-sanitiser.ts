import { Decimal, add, compare, round, sub, toText, tryDecimal } from '../../core/money';
import { findCurrency } from '../../core/regional/currency-table';

/**
 * Amounts of a queued job cut to the decimals their currency allows, for a
 * server that refuses excess precision. Only a value that has more than its
 * currency allows is rewritten; everything else is left exactly as it was.
 */

type Doc = Record<string, unknown>;
type Decimals = 0 | 2 | 3;

/**
 * A field and where its currency comes from: the document's currency by
 * default, "base" for the shop's own, or the named field of the line (else of
 * the document), falling back to the shop's currency when `baseFallback` is set.
 */
interface FieldRule {
  field: string;
  currency?: 'base' | { from: string[]; baseFallback?: boolean };
}

interface TypeRules {
  top: FieldRule[];
  lists?: Record<string, FieldRule[]>;
}

const f = (field: string, currency?: FieldRule['currency']): FieldRule => ({ field, currency });
const base = (field: string) => f(field, 'base');
const from = (field: string, keys: string[], baseFallback = false) => f(field, { from: keys, baseFallback });

const SALE: TypeRules = {
  top: [f('amount'), f('discount'), f('rounding'), f('paid_amount'), base('base_amount')],
  lists: {
    items: [f('price'), f('total_price'), f('list_price')],
    payments: [f('amount'), f('return_amount'), from('foreign_amount', ['payment_currency']), from('foreign_return_amount', ['return_currency']), base('base_amount')],
  },
};
const SALE_RETURN: TypeRules = { top: [f('total_amount'), base('base_amount')], lists: { items: [f('price'), f('discount'), f('total_price')] } };
const PURCHASE: TypeRules = {
  top: [f('amount'), f('discount_amount'), f('paid_cash'), f('paid_bank'), base('base_amount')],
  lists: { items: [f('price'), f('discount'), f('total_price'), base('unit_sale_price')] },
};
const PURCHASE_RETURN: TypeRules = { top: [f('total_amount'), base('base_amount')], lists: { items: [f('price'), f('total_price')] } };
const PAYMENT: TypeRules = { top: [f('amount'), f('discount'), base('base_amount'), from('settled_amount', ['settled_currency'])] };
const MIXED_LINE = [from('amount', ['currency_code', 'payment_currency']), from('discount', ['currency_code', 'payment_currency']), base('base_amount')];
const MIXED: TypeRules = { top: [f('amount'), f('discount'), base('base_amount')], lists: { payments: MIXED_LINE, lines: MIXED_LINE, allocations: MIXED_LINE } };
const WITH_BASE: TypeRules = { top: [f('amount'), base('base_amount')] };
const AMOUNT: TypeRules = { top: [f('amount')] };
const PARTY: TypeRules = { top: [f('opening_balance'), base('debt_limit')] };

const RULES: Record<string, TypeRules> = {
  sale: SALE, sale_edit: SALE,
  sale_return: SALE_RETURN, sale_return_edit: SALE_RETURN,
  purchase: PURCHASE, purchase_edit: PURCHASE,
  purchase_return: PURCHASE_RETURN, purchase_return_edit: PURCHASE_RETURN,
  payment: PAYMENT, payment_edit: PAYMENT, supplier_payment: PAYMENT, supplier_payment_edit: PAYMENT,
  payment_mixed: MIXED, supplier_payment_mixed: MIXED,
  expense: WITH_BASE, expense_edit: WITH_BASE, cheque: WITH_BASE, cheque_edit: WITH_BASE,
  fund_transfer: { top: [f('amount'), from('dest_amount', ['dest_currency_code'], true)] },
  fund_deposit: AMOUNT, cash_movement: AMOUNT,
  shift_open: { top: [base('opening_float')] },
  shift_close: { top: [base('counted_cash')] },
  client_price_set: { top: [f('price')] },
  product: { top: [from('sale_price', ['price_currency'], true), base('purchase_price')] },
  product_edit: { top: [from('sale_price', ['price_currency'], true), base('purchase_price')] },
  fund: { top: [f('opening_balance')] }, fund_edit: { top: [f('opening_balance')] },
  client: PARTY, client_edit: PARTY, supplier: PARTY, supplier_edit: PARTY,
};

const asDecimals = (v: unknown, fallback: Decimals): Decimals => (v === 0 || v === 2 || v === 3 ? v : fallback);

/** The value cut to `places`, or null when it has no excess precision (or is not a number at all). */
export function trimExcessPrecision(value: unknown, places: Decimals): string | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const written = String(value).trim();
  const d = tryDecimal(written);
  if (!written || !d) return null;
  const excess = /e/i.test(written) || d.scale > 3 || compare(round(d, places), d) !== 0;
  return excess ? toText(round(d, places), places) : null;
}

class Sanitiser {
  changed = false;
  private readonly baseDecimals: Decimals;

  constructor(private readonly payload: Doc, defaultDecimals: number, private readonly currencies: Record<string, number>) {
    this.baseDecimals = asDecimals(defaultDecimals, 2);
  }

  decimalsOf(code: unknown): Decimals {
    const key = typeof code === 'string' ? code.trim().toUpperCase() : '';
    if (!key) return this.baseDecimals;
    if (key in this.currencies) return asDecimals(this.currencies[key], this.baseDecimals);
    return asDecimals(findCurrency(key)?.display, this.baseDecimals);
  }

  private placesFor(rule: FieldRule, line: Doc): Decimals {
    if (rule.currency === 'base') return this.baseDecimals;
    if (rule.currency) {
      for (const key of rule.currency.from) {
        const code = line[key] ?? this.payload[key];
        if (code) return this.decimalsOf(code);
      }
      if (rule.currency.baseFallback) return this.baseDecimals;
    }
    return this.decimalsOf(this.payload['currency_code']);
  }

  fields(target: Doc, rules: readonly FieldRule[]): void {
    for (const rule of rules) {
      const cut = trimExcessPrecision(target[rule.field], this.placesFor(rule, target));
      if (cut === null) continue;
      target[rule.field] = cut;
      this.changed = true;
    }
  }

  list(target: Doc, field: string, rules: readonly FieldRule[]): void {
    const value = target[field];
    const asText = typeof value === 'string';
    let lines: unknown;
    try {
      lines = asText ? JSON.parse(value) : value;
    } catch {
      return;
    }
    if (!Array.isArray(lines)) return;
    const before = this.changed;
    this.changed = false;
    const copies = lines.map((line) => (line && typeof line === 'object' ? { ...(line as Doc) } : line));
    for (const line of copies) if (line && typeof line === 'object') this.fields(line as Doc, rules);
    if (this.changed) target[field] = asText ? JSON.stringify(copies) : copies;
    this.changed ||= before;
  }

  countedByCurrency(target: Doc): void {
    const counted = target['counted_by_currency'];
    if (!counted || typeof counted !== 'object') return;
    if (Array.isArray(counted)) {
      this.list(target, 'counted_by_currency', [from('amount', ['currency_code', 'currency'])]);
      return;
    }
    const out: Doc = { ...(counted as Doc) };
    let any = false;
    for (const [code, amount] of Object.entries(out)) {
      const cut = trimExcessPrecision(amount, this.decimalsOf(code));
      if (cut !== null) {
        out[code] = cut;
        any = true;
      }
    }
    if (any) {
      target['counted_by_currency'] = out;
      this.changed = true;
    }
  }
}

const units = (places: Decimals, count: number): Decimal => ({ units: BigInt(count), scale: places });
const sumOf = (values: unknown[]) => values.reduce<Decimal>((s, v) => add(s, tryDecimal(v) ?? { units: 0n, scale: 0 }), { units: 0n, scale: 0 });
const abs = (d: Decimal): Decimal => ({ units: d.units < 0n ? -d.units : d.units, scale: d.scale });

function itemsOf(payload: Doc): Doc[] {
  const items = typeof payload['items'] === 'string' ? (() => { try { return JSON.parse(payload['items'] as string); } catch { return []; } })() : payload['items'];
  return Array.isArray(items) ? items.filter((x) => x && typeof x === 'object') : [];
}

/** After cutting, a sale's rounding takes up the few units its total no longer adds up to; a return's total follows its lines. */
function reconcile(type: string, payload: Doc, places: Decimals): void {
  const items = itemsOf(payload);
  const totals = sumOf(items.map((i) => i['total_price']));
  if (type === 'sale' || type === 'sale_edit') {
    const amount = tryDecimal(payload['amount']);
    const rounding = tryDecimal(payload['rounding'] ?? 0);
    if (!amount || !rounding || !items.length) return;
    const residual = sub(amount, add(sub(totals, tryDecimal(payload['discount'] ?? 0) ?? { units: 0n, scale: 0 }), rounding));
    if (residual.units !== 0n && compare(abs(residual), units(places, Math.ceil((items.length + 3) * 0.5))) <= 0) {
      payload['rounding'] = toText(round(add(rounding, residual), places), places);
    }
  } else if (/^(sale_return|purchase_return)(_edit)?$/.test(type)) {
    const total = tryDecimal(payload['total_amount']);
    if (!total || !items.length) return;
    const gap = sub(total, totals);
    if (gap.units !== 0n && compare(abs(gap), units(places, Math.ceil((items.length + 2) * 0.5))) <= 0) {
      payload['total_amount'] = toText(round(totals, places), places);
    }
  }
}

/**
 * A job's payload with every amount that has more decimals than its currency
 * allows cut to them (halves away from zero, as fixed-point text). Answers the
 * payload itself when nothing needed cutting, else a new object.
 */
export function sanitizeOfflineJobPayload(type: string, payload: Doc, defaultDecimals = 2, currencyDecimals: Record<string, number> = {}): Doc {
  const rules = RULES[type];
  if (!rules || !payload || typeof payload !== 'object') return payload;
  const out: Doc = { ...payload };
  const s = new Sanitiser(out, defaultDecimals, Object.fromEntries(Object.entries(currencyDecimals).map(([k, v]) => [k.toUpperCase(), v])));
  s.fields(out, rules.top);
  for (const [field, lineRules] of Object.entries(rules.lists ?? {})) s.list(out, field, lineRules);
  if (type === 'shift_close') s.countedByCurrency(out);
  if (!s.changed) return payload;
  reconcile(type, out, s.decimalsOf(out['currency_code']));
  return out;
}
