import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { ProductLookupIndex } from '../../domain/catalog/product-lookup-index';
import { CatalogSearch, CatalogView, Later, catalogRows } from './catalog-search';

const NAMES = ['حليب كامل الدسم', 'حليب خالي الدسم', 'لبن رائب', 'جبنة بيضاء', 'شاي أخضر', 'أرز بسمتي'];

function catalogue(n: number): CatalogProduct[] {
  const list: CatalogProduct[] = Array.from({ length: n }, (_, i) => ({
    id: i + 1, product_name: `${NAMES[i % NAMES.length]} ${i + 1}`, barcode: String(6_200_000 + i), sale_price: String(1 + (i % 40)),
    stock_quantity: i % 7, created_at: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  }));
  // A product listed twice: the later copy stands.
  list.push({ ...list[2], product_name: 'حليب مجفف' });
  return list;
}

/** Tasks run when the test says so. */
function tasks() {
  const queue: (() => void)[] = [];
  const later: Later = (task) => {
    queue.push(task);
    return () => {
      const i = queue.indexOf(task);
      if (i >= 0) queue.splice(i, 1);
    };
  };
  return { queue, later, runAll: () => { let n = 0; while (queue.length) { queue.shift()!(); n++; } return n; } };
}

const view = (q = ''): CatalogView => ({ filter: { q, category: '', type: '', stock: 'all', flags: [], priceMin: '', priceMax: '', visible: '' }, column: null, sort: 'newest', grouped: false });
const ids = (list: readonly CatalogProduct[]) => list.map((p) => p.id);

function wholeIndex(list: readonly CatalogProduct[]): ProductLookupIndex {
  const index = new ProductLookupIndex();
  index.setProducts(list);
  return index;
}

describe('the product list\'s search', () => {
  it('shows the rows before any indexing, and a search typed before the index is built answers from the whole list', () => {
    const list = catalogue(40);
    const { queue, later } = tasks();
    const search = new CatalogSearch(later, later, () => 0);
    search.setProducts(list);

    const first = catalogRows(list, view(), search);
    expect(search.indexed).toBe(0);
    expect(first).toHaveLength(41);
    expect(first[0].id).toBe(40);

    const typed = catalogRows(list, view('حليب'), search);
    expect(ids(typed)).toEqual(ids(wholeIndex(list).search('حليب', list.length)));
    expect(typed.length).toBeGreaterThan(10);
    expect(typed.map((p) => p.product_name)).toContain('حليب مجفف');
    expect(search.indexed).toBe(list.length);
    expect(queue).toHaveLength(0);
  });

  it('indexes in steps after the first frame, answering as the whole list indexed at once; a new list is searched as itself', () => {
    const list = catalogue(3000);
    const { queue, later, runAll } = tasks();
    let now = 0;
    const search = new CatalogSearch(later, later, () => now++);
    search.setProducts(list);
    expect(queue).toHaveLength(1);
    expect(runAll()).toBeGreaterThan(1);
    expect(search.indexed).toBe(list.length);

    const whole = wholeIndex(list);
    for (const q of ['حليب', 'حليب كامل', 'حلب', '6201234', 'جبنه']) {
      expect(ids(search.search(q)), q).toEqual(ids(whole.search(q, list.length)));
    }

    const next = list.slice(500);
    search.setProducts(next);
    queue.shift()!();
    expect(search.indexed).toBeLessThan(next.length);
    expect(ids(search.search('حليب'))).toEqual(ids(wholeIndex(next).search('حليب', next.length)));
    const changed = [...next, { id: 9001, product_name: 'حليب الماعز', barcode: '1' }];
    expect(ids(search.search('حليب', changed))).toContain(9001);
  });
});
