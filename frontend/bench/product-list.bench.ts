// The product list at 50,000 products: per keystroke of "حليب" the index's
// search, the list's filters and its sort, against a bare loop over the same
// array (the same text filter and one Intl.Collator sort) in the same run;
// and the shared catalogue patching 150 changed products against a full
// reload of the list.
import { SharedCatalogue } from '../src/app/domain/products/shared-catalogue';
import { filterProducts, sortProducts } from '../src/app/features/products/product-list-rules';
import { CatalogProduct } from '../src/app/domain/catalog/catalog-product';
import { ProductLookupIndex } from '../src/app/domain/catalog/product-lookup-index';
import { time, timeAsync } from './timing';

const WORDS = ['حليب', 'جبنة', 'لبن', 'شاي', 'قهوة', 'أرز', 'سكر', 'زيت', 'عدس', 'تونة'];
const SIZES = ['صغير', 'وسط', 'كبير', 'عائلي', '١ لتر'];
const products: CatalogProduct[] = Array.from({ length: 50_000 }, (_, i) => ({
  id: i + 1, product_name: `${WORDS[i % WORDS.length]} ${SIZES[(i >> 3) % SIZES.length]} ${i}`, barcode: `629${String(i).padStart(10, '0')}`,
  category: (i % 12) + 1, sale_price: (2 + ((i * 37) % 180) / 4).toFixed(2), purchase_price: '1.50', stock_quantity: (i * 7) % 60, min_stock_alert: 5,
  created_at: new Date(1_700_000_000_000 + i * 1000).toISOString(), product_type: 'standard', is_active: true,
}));
const keystrokes = ['ح', 'حل', 'حلي', 'حليب'];
const filter = { q: '', category: '', type: '', stock: 'all' as const, flags: [], priceMin: '', priceMax: '', visible: '' as const };
const index = new ProductLookupIndex();
index.setProducts(products);
const collator = new Intl.Collator('ar');

let sink = 0;
const results = [
  time('bare loop: the same text filter and one Intl.Collator sort, per keystroke (baseline)', () => {
    for (const q of keystrokes) {
      const hits = products.filter((p) => String(p.product_name).includes(q) || String(p.barcode) === q);
      hits.sort((a, b) => collator.compare(String(a.product_name), String(b.product_name)));
      sink += hits.length;
    }
  }),
  time('the list per keystroke: index search, filters', () => {
    for (const q of keystrokes) sink += filterProducts(index.search(q, products.length), filter).length;
  }),
  time('the list unfiltered: filters and the "newest" sort, once', () => {
    sink += sortProducts(filterProducts(products, filter), 'newest').length;
  }),
];

const changed = products.slice(0, 150).map((p) => ({ ...p, sale_price: '9.99' }));
let now = 0;
const answer = JSON.stringify(products);
const source = { now: () => now, realtime: () => true, disconnects: () => 0, downloadAll: async () => JSON.parse(answer) as CatalogProduct[], downloadIds: async () => JSON.parse(JSON.stringify(changed)) as CatalogProduct[] };
async function catalogueCases() {
  const full = await timeAsync('full reload of 50,000 products, reading an answer already received (baseline)', async () => {
    const c = new SharedCatalogue(source);
    sink += (await c.get()).length;
  });
  const c = new SharedCatalogue(source);
  await c.get();
  const patch = await timeAsync('patch of 150 changed products into the cached list', async () => {
    for (const p of changed) c.markChanged(p.id);
    sink += (await c.get()).length;
    now += 1;
  });
  return [full, patch];
}
void catalogueCases().then((more) => console.log(JSON.stringify({ products: products.length, keystrokes: keystrokes.join(' '), results: [...results, ...more], sink: sink > 0 }, null, 2)));
