import { MoneyDecimals, Thousandths } from '../../core/money';
import { Collection, Doc } from '../store/collection';
import { EffectTargets, applyEffect } from './apply-effect';
import { Effect, addTo, addStock, documentEffect, emptyEffect, money, paymentsOf, itemsOf } from './effect';

/**
 * The direct effects of a sale, purchase, payment or expense that a service
 * saves as a job itself and pushes afterwards: what they move on the cached
 * balances and stock the moment they are saved.
 */

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
const given = (v: unknown) => v !== null && v !== undefined && v !== '';
const methodOf = (p: Doc) => text(p['method'] ?? p['payment_method']);
const WALK_IN = new Set(['', 'general', 'walkin']);

/** quantity × conversion factor (1 when missing or not positive). */
function unitsOf(item: Doc): number {
  const factor = Number(item['conversion_factor']);
  return (Number(item['quantity']) || 0) * (factor > 0 ? factor : 1);
}

function moveStock(e: Effect, items: Doc[], sign: 1 | -1): void {
  for (const item of items) addStock(e.stock, item['product'] ?? item['product_id'], sign * unitsOf(item));
}

/** What a received payment line leaves in its funds: the foreign amount when given, change paid back from the return fund. */
function receivedInto(e: Effect, p: Doc, saleFund: unknown): void {
  const received = money(p['foreign_amount']) > 0 ? money(p['foreign_amount']) : money(p['amount']);
  const returned = money(p['foreign_return_amount']) > 0 ? money(p['foreign_return_amount']) : money(p['return_amount']);
  const fund = p['fund'] ?? saleFund;
  if (given(p['return_fund']) && returned > 0) {
    addTo(e.funds, fund, received);
    addTo(e.funds, p['return_fund'], -returned);
  } else addTo(e.funds, fund, received - returned);
}

export function optimisticSaleEffect(sale: Doc): Effect {
  const e = emptyEffect();
  moveStock(e, itemsOf(sale), -1);
  const payments = paymentsOf(sale);
  const type = text(sale['payment_type']);
  let credit: Thousandths;
  if (payments.length) credit = payments.filter((p) => methodOf(p) === 'credit').reduce((s, p) => s + money(p['amount']), 0);
  else credit = given(sale['remaining_amount']) ? money(sale['remaining_amount']) : type === 'credit' ? money(sale['amount']) : 0;
  if (!WALK_IN.has(text(sale['client'])) && credit > 0) addTo(e.clients, sale['client'], credit);
  if (payments.length) {
    for (const p of payments) if (!['credit', 'clearing', 'offset'].includes(methodOf(p))) receivedInto(e, p, sale['fund']);
  } else if (type !== 'clearing') {
    const paid = given(sale['paid_amount']) ? money(sale['paid_amount']) : type === 'credit' ? 0 : money(sale['amount']);
    addTo(e.funds, sale['fund'], paid);
  }
  return e;
}

export function optimisticPurchaseEffect(purchase: Doc): Effect {
  const e = emptyEffect();
  moveStock(e, itemsOf(purchase), 1);
  const credit = text(purchase['payment_type']) === 'credit';
  addTo(e.suppliers, purchase['supplier'], given(purchase['remaining_amount']) ? money(purchase['remaining_amount']) : credit ? money(purchase['amount']) : 0);
  const paid = given(purchase['paid_amount']) ? money(purchase['paid_amount'])
    : given(purchase['paid_cash']) ? money(purchase['paid_cash']) : credit ? 0 : money(purchase['amount']);
  addTo(e.funds, purchase['fund'], -paid);
  return e;
}

export function optimisticPaymentEffect(payment: Doc): Effect {
  if (money(payment['amount']) <= 0 && money(payment['discount']) <= 0) return emptyEffect();
  const supplier = payment['party_type'] === 'supplier' || (given(payment['supplier']) && !given(payment['client']));
  return documentEffect(supplier ? 'supplier_payment' : 'payment', payment);
}

export function optimisticExpenseEffect(expense: Doc): Effect {
  if (!given(expense['fund']) || money(expense['amount']) <= 0) return emptyEffect();
  return documentEffect('expense', expense);
}

/** The shop's calendar day as "YYYY-MM-DD". */
function dayIn(timeZone: string | undefined, now: number): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(now);
}

/** The purchase document kept in `purchases` until the server has the purchase. */
export function offlinePurchaseDocument(purchase: Doc, now: number, timeZone?: string): Doc {
  return {
    id: given(purchase['id']) ? purchase['id'] : `offline-p-${now}`,
    supplier: purchase['supplier'], supplier_name: purchase['supplier_name'], amount: purchase['amount'], paid_amount: purchase['paid_amount'],
    payment_type: purchase['payment_type'] || 'cash', fund: purchase['fund'],
    purchase_date: purchase['purchase_date'] || dayIn(timeZone, now), items: purchase['items'] ?? [],
    is_offline: true, created_at: new Date(now).toISOString(),
  };
}

export interface OptimisticOptions {
  /** The shop's money decimals (2 unless given). */
  decimals?: MoneyDecimals;
  /** The shop's time zone, for a purchase's default date. */
  timeZone?: string;
  now?: number;
}

/** The transaction handle the helpers write through. */
export interface OptimisticStore {
  table(name: string): Collection;
}

const targetsOf = (tx: OptimisticStore): EffectTargets =>
  ({ clients: tx.table('clients'), suppliers: tx.table('suppliers'), funds: tx.table('funds'), products: tx.table('products') });

/** Applies an effect through a transaction handle and answers it, for the job's stored delta. */
export async function applyOptimistic(tx: OptimisticStore, effect: Effect, options: OptimisticOptions = {}): Promise<Effect> {
  await applyEffect(targetsOf(tx), effect, options.decimals ?? 2);
  return effect;
}
