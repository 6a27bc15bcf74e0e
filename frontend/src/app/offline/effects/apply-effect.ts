import { MoneyDecimals, addMoney, moneyToText } from '../../core/money';
import { Collection, Doc } from '../store/collection';
import { Effect, money } from './effect';

/** The cached collections an effect lands on. */
export interface EffectTargets {
  clients: Collection;
  suppliers: Collection;
  funds: Collection;
  products: Collection;
}

const round3 = (n: number) => Math.round(n * 1000) / 1000;

/** The cached document of an effect's id: server ids are kept as the numbers they came as, effects name them as text. */
async function cached(collection: Collection, id: string): Promise<Doc | undefined> {
  return (await collection.get(id)) ?? (/^\d+$/.test(id) ? collection.get(Number(id)) : undefined);
}

/**
 * Moves the cached balances and stock by an effect (or back, with sign -1):
 * balances at the shop's decimals, stock to three decimals.
 */
export async function applyEffect(db: EffectTargets, effect: Effect, decimals: MoneyDecimals, sign: 1 | -1 = 1): Promise<void> {
  for (const part of ['clients', 'suppliers', 'funds'] as const) {
    for (const [id, delta] of effect[part]) {
      const doc = await cached(db[part], id);
      if (!doc || delta === 0) continue;
      await db[part].put({ ...doc, balance: moneyToText(addMoney(money(doc['balance']), sign * delta), decimals) });
    }
  }
  for (const [id, delta] of effect.stock) {
    const doc = await cached(db.products, id);
    if (!doc) continue;
    const next: Doc = { ...doc, stock: round3((Number(doc['stock']) || 0) + sign * delta) };
    const raw = doc['raw'] as Doc | undefined;
    if (raw && typeof raw === 'object') next['raw'] = { ...raw, stock_quantity: round3((Number(raw['stock_quantity']) || 0) + sign * delta) };
    await db.products.put(next);
  }
}
