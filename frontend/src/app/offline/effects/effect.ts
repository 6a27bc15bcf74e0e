import { MoneyDecimals, Thousandths, addMoney, moneyToText, toThousandthsOr } from '../../core/money';

/** What one document does to balances (exact thousandths) and stock (base units). */
export interface Effect {
  clients: Map<string, Thousandths>;
  suppliers: Map<string, Thousandths>;
  funds: Map<string, Thousandths>;
  stock: Map<string, number>;
}

/** The stored form (`optimistic_delta_json`): money as signed text at the shop's decimals. */
export interface StoredDelta {
  clients?: Record<string, string>;
  suppliers?: Record<string, string>;
  funds?: Record<string, string>;
  stock?: Record<string, number>;
}

type Doc = Record<string, unknown>;

export const emptyEffect = (): Effect => ({ clients: new Map(), suppliers: new Map(), funds: new Map(), stock: new Map() });

export const money = (v: unknown): Thousandths => toThousandthsOr(v, 0);
const str = (v: unknown) => (v === null || v === undefined || v === '' ? '' : String(v));
const positive = (v: unknown) => money(v) > 0;

export function addTo(map: Map<string, Thousandths>, id: unknown, amount: Thousandths): void {
  const key = str(id);
  if (!key || amount === 0) return;
  const next = addMoney(map.get(key) ?? 0, amount);
  if (next === 0) map.delete(key);
  else map.set(key, next);
}

const round6 = (n: number) => Math.round(n * 1e6) / 1e6;

export function addStock(map: Map<string, number>, id: unknown, qty: number): void {
  const key = str(id);
  if (!key || !Number.isFinite(qty)) return;
  const next = round6((map.get(key) ?? 0) + qty);
  if (Math.abs(next) < 1e-9) map.delete(key);
  else map.set(key, next);
}

export function parseList(doc: Doc, field: string, jsonField: string): Doc[] {
  const direct = doc[field];
  if (Array.isArray(direct)) return direct as Doc[];
  const text = doc[jsonField];
  if (typeof text === 'string') {
    try {
      const parsed = JSON.parse(text);
      return Array.isArray(parsed) ? parsed : [];
    } catch {
      return [];
    }
  }
  return [];
}

export const itemsOf = (doc: Doc) => parseList(doc, 'items', 'items_json');

export function paymentsOf(doc: Doc): Doc[] {
  if (Array.isArray(doc['payments'])) return doc['payments'] as Doc[];
  if (Array.isArray(doc['lines'])) return doc['lines'] as Doc[];
  return parseList(doc, 'payments', 'payments_json');
}

export function baseQuantity(item: Doc): number {
  if (item['base_quantity'] !== undefined && item['base_quantity'] !== null && item['base_quantity'] !== '') return Number(item['base_quantity']) || 0;
  const factor = Number(item['conversion_factor']);
  return (Number(item['quantity']) || 0) * (factor > 0 ? factor : 1);
}

const productOf = (item: Doc) => item['product'] ?? item['product_id'];
const methodOf = (p: Doc) => str(p['method'] ?? p['payment_method']);

function isInactive(doc: Doc | null | undefined): boolean {
  return !doc || doc['is_deleted'] === true || doc['is_cancelled'] === true || doc['is_reversal'] === true;
}

function paymentEffect(e: Effect, p: Doc): void {
  const amount = money(p['amount']);
  const discount = money(p['discount']);
  const method = methodOf(p);
  const receipt = str(p['transaction_type'] || 'receipt') !== 'payment';
  // A voucher in another currency moves the client's balance by its base value, the fund by what it holds.
  const value = money(p['base_amount']) > 0 ? money(p['base_amount']) : amount;
  addTo(e.clients, p['client'], receipt ? -(value + discount) : value);
  if (method === 'clearing') addTo(e.suppliers, p['clearing_supplier'], -amount);
  else if (method !== 'offset') addTo(e.funds, p['fund'], receipt ? amount : -amount);
}

function supplierPaymentEffect(e: Effect, p: Doc): void {
  const amount = money(p['amount']);
  addTo(e.suppliers, p['supplier'], -(amount + money(p['discount'])));
  const method = methodOf(p);
  if (method !== 'clearing' && method !== 'offset') addTo(e.funds, p['fund'], -amount);
}

/** The lines of a mixed document, each as its own payment (the discount on the last line). */
export function mixedLines(doc: Doc, inherit: readonly string[]): Doc[] {
  const lines = paymentsOf(doc);
  return lines.map((line, i) => {
    const out: Doc = {};
    for (const f of inherit) if (doc[f] !== undefined) out[f] = doc[f];
    Object.assign(out, line);
    if (!str(line['id'])) out['id'] = `${str(doc['id'])}-${i}`;
    if (i === lines.length - 1 && positive(doc['discount'])) out['discount'] = doc['discount'];
    return out;
  });
}

/** The effect of one document of a kind; a missing, deleted, cancelled or reversal document has none. */
export function documentEffect(kind: string, doc: Doc | null | undefined): Effect {
  const e = emptyEffect();
  if (isInactive(doc)) return e;
  const d = doc as Doc;
  const items = itemsOf(d);
  switch (kind) {
    case 'sale': {
      const amount = money(d['amount']);
      if (amount < 0) break;
      const payments = paymentsOf(d);
      const type = str(d['payment_type']);
      if (payments.length) {
        let credit = 0;
        for (const p of payments) {
          const method = methodOf(p);
          if (method === 'credit') credit += money(p['amount']);
          else if (method === 'clearing') addTo(e.suppliers, p['supplier'] ?? d['clearing_supplier'], -money(p['amount']));
          else if (method !== 'offset') {
            const received = positive(p['foreign_amount']) ? money(p['foreign_amount']) : money(p['amount']);
            const returned = positive(p['foreign_return_amount']) ? money(p['foreign_return_amount']) : money(p['return_amount']);
            const fund = p['fund'] ?? d['fund'];
            if (p['return_fund'] && returned > 0) {
              addTo(e.funds, fund, received);
              addTo(e.funds, p['return_fund'], -returned);
            } else addTo(e.funds, fund, received - returned);
          }
        }
        addTo(e.clients, d['client'], credit);
      } else if (type === 'credit') addTo(e.clients, d['client'], amount);
      else if (type === 'clearing') addTo(e.suppliers, d['clearing_supplier'], -amount);
      else if (type !== 'offset') addTo(e.funds, d['fund'], amount);
      for (const item of items) addStock(e.stock, productOf(item), -baseQuantity(item));
      break;
    }
    case 'sale_return': {
      const total = money(d['total_amount'] ?? d['amount']);
      const method = str(d['refund_method']);
      if (method === 'credit') addTo(e.clients, d['client'], -total);
      else if (method !== 'offset') addTo(e.funds, d['fund'], -total);
      for (const item of items) addStock(e.stock, productOf(item), baseQuantity(item));
      break;
    }
    case 'purchase': {
      const amount = money(d['amount']);
      const type = str(d['payment_type'] || 'credit');
      let paid: number;
      if (type === 'cash' || type === 'bank') {
        paid = amount;
        addTo(e.funds, d['fund'], -amount);
      } else {
        const cash = money(d['paid_cash']);
        const bank = money(d['paid_bank']);
        paid = cash + bank;
        addTo(e.funds, d['cash_fund'] ?? d['fund'], -cash);
        addTo(e.funds, d['bank_fund'] ?? d['fund'], -bank);
      }
      if (amount - paid > 0) addTo(e.suppliers, d['supplier'], amount - paid);
      for (const item of items) addStock(e.stock, productOf(item), baseQuantity(item));
      break;
    }
    case 'purchase_return':
      addTo(e.suppliers, d['supplier'], -money(d['total_amount'] ?? d['amount']));
      for (const item of items) addStock(e.stock, productOf(item), -baseQuantity(item));
      break;
    case 'payment':
      paymentEffect(e, d);
      break;
    case 'payment_mixed':
      for (const line of mixedLines(d, ['client', 'transaction_type', 'payment_date', 'notes', 'shift'])) paymentEffect(e, line);
      break;
    case 'supplier_payment':
      supplierPaymentEffect(e, d);
      break;
    case 'supplier_payment_mixed':
      for (const line of mixedLines(d, ['supplier', 'payment_date', 'notes', 'shift'])) supplierPaymentEffect(e, line);
      break;
    case 'expense': {
      const method = methodOf(d);
      if (method !== 'clearing' && method !== 'offset') addTo(e.funds, d['fund'], -money(d['amount']));
      break;
    }
    case 'fund_transfer': {
      const amount = money(d['amount']);
      if (amount <= 0) break;
      addTo(e.funds, d['source_fund'], -amount);
      addTo(e.funds, d['dest_fund'], positive(d['dest_amount']) ? money(d['dest_amount']) : amount);
      break;
    }
    case 'fund_deposit':
      if (positive(d['amount'])) addTo(e.funds, d['fund'], money(d['amount']));
      break;
    case 'stock_movement': {
      // A movement names its signed base quantity as `quantity_delta` (damages, adjustments), else a quantity and a direction.
      const q = d['quantity_delta'] !== undefined && d['quantity_delta'] !== null && d['quantity_delta'] !== '' ? Number(d['quantity_delta']) || 0 : baseQuantity(d);
      const type = str(d['movement_type']).trim().toLowerCase();
      const signed = ['out', 'subtract', 'decrease', 'loss', 'damage'].includes(type) ? -Math.abs(q)
        : ['in', 'add', 'increase', 'return'].includes(type) ? Math.abs(q) : q;
      addStock(e.stock, d['product'] ?? d['product_id'], signed);
      break;
    }
  }
  return e;
}

export function combine(a: Effect, b: Effect, sign: 1 | -1 = 1): Effect {
  const out = emptyEffect();
  for (const part of ['clients', 'suppliers', 'funds'] as const) {
    for (const [k, v] of a[part]) addTo(out[part], k, v);
    for (const [k, v] of b[part]) addTo(out[part], k, sign * v);
  }
  for (const [k, v] of a.stock) addStock(out.stock, k, v);
  for (const [k, v] of b.stock) addStock(out.stock, k, sign * v);
  return out;
}

export const negateEffect = (e: Effect) => combine(emptyEffect(), e, -1);

/** effect(after) - effect(before). */
export function computeDocumentEditDeltas(kind: string, before: Doc | null | undefined, after: Doc | null | undefined): Effect {
  return combine(documentEffect(kind, after), documentEffect(kind, before), -1);
}

export function isEmptyEffect(e: Effect): boolean {
  return !e.clients.size && !e.suppliers.size && !e.funds.size && !e.stock.size;
}

/** The stored delta, money at the shop's decimals; zero entries left out; null when nothing moves. */
export function serialiseEffect(e: Effect, decimals: MoneyDecimals): string | null {
  if (isEmptyEffect(e)) return null;
  const out: StoredDelta = {};
  for (const part of ['clients', 'suppliers', 'funds'] as const) {
    const entries = [...e[part]].map(([k, v]) => [k, moneyToText(v, decimals)] as const).filter(([, t]) => Number(t) !== 0);
    if (entries.length) out[part] = Object.fromEntries(entries);
  }
  if (e.stock.size) out.stock = Object.fromEntries(e.stock);
  return JSON.stringify(out);
}

export function parseStoredDelta(json: unknown): Effect {
  const e = emptyEffect();
  let d: StoredDelta;
  try {
    d = typeof json === 'string' ? JSON.parse(json) : (json as StoredDelta) ?? {};
  } catch {
    return e;
  }
  for (const part of ['clients', 'suppliers', 'funds'] as const) for (const [k, v] of Object.entries(d?.[part] ?? {})) addTo(e[part], k, money(v));
  for (const [k, v] of Object.entries(d?.stock ?? {})) addStock(e.stock, k, Number(v));
  return e;
}
