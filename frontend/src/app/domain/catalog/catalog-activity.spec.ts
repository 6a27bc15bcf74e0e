import { describe, expect, it } from 'vitest';
import { ActivitySort, activityComparator, parseActivity } from './catalog-activity';
import { CatalogProduct } from './catalog-product';

const products = [1, 2, 3, 4, 5, 6].map((id) => ({ id, product_name: `صنف ${id}` }) as CatalogProduct);

// Catalogue order 1..6; each case gives the figures and the order it must give.
const cases: [string, ActivitySort, unknown, number[]][] = [
  ['most sold first, ties in catalogue order, products without figures last', 'best_selling',
    [{ product: 1, sold_qty: 2 }, { product: 2, sold_qty: '10.5' }, { product: 4, sold_qty: 10.5 }, { product: 5, sold_qty: null }, { product: 6, sold_qty: 0 }], [2, 4, 1, 6, 3, 5]],
  ['more returned than sold comes after no sales, still before no figures', 'best_selling',
    { results: [{ product: 3, sold_qty: '-1' }, { product: 1, sold_qty: '0' }, { product: 6, sold_qty: '4' }] }, [6, 1, 3, 2, 4, 5]],
  ['newest sale first, by the instant and not the text', 'last_sale',
    [{ product: 1, last_sale: '2026-03-01' }, { product: 2, last_sale: '2026-03-01T10:00:00+03:00' }, { product: 3, last_sale: '2026-03-01T08:00:00Z' }, { product: 4, last_sale: 'not a date' }],
    [3, 2, 1, 4, 5, 6]],
  ['newest purchase first, from figures keyed by product id', 'last_purchase',
    { 5: { last_purchase: '2026-01-02', last_sale: '2026-05-01' }, 2: { last_purchase: '2026-02-01' }, 6: { last_purchase: '2026-02-01' } }, [2, 6, 5, 1, 3, 4]],
  ['no figures at all: the catalogue order', 'best_selling', [], [1, 2, 3, 4, 5, 6]],
  ['an unreadable answer: the catalogue order', 'last_sale', 'oops', [1, 2, 3, 4, 5, 6]],
];

describe('activity sorts', () => {
  it.each(cases)('%s', (_, sort, reply, order) => {
    expect([...products].sort(activityComparator(sort, parseActivity(reply))).map((p) => p.id)).toEqual(order);
  });
});
