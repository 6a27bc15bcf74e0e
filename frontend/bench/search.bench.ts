// The catalogue index at 50,000 products: its build against normalising the
// same names, and each keystroke of a typed query (p50 and p99 over the
// letters of several queries) against a plain scan of the normalised names
// in the same run.
import { normalizeSearchText } from '../src/app/offline/search/normalize';
import { CatalogProduct } from '../src/app/domain/catalog/catalog-product';
import { ProductLookupIndex } from '../src/app/domain/catalog/product-lookup-index';

const N = 50_000;
const WORDS = ['حليب', 'لبن', 'جبنة', 'قهوة', 'شاي', 'عصير', 'تونة', 'أرز', 'عدس', 'طحين', 'صابون', 'شوكولاتة', 'بسكويت', 'بندورة', 'خيار', 'تفاح'];
const KINDS = ['طازج', 'بلدي', 'مجفف', 'عربية', 'أخضر', 'برتقال', 'مصري', 'أحمر', 'سائل', 'بالحليب', 'بالتمر', 'عضوي'];
const SIZES = ['صغير', 'وسط', 'كبير', 'عائلي', '٥٠٠ غ', '١ كغ', '٢ لتر'];

const products: CatalogProduct[] = Array.from({ length: N }, (_, i) => ({
  id: i + 1,
  product_name: `${WORDS[i % WORDS.length]} ${KINDS[(i >> 4) % KINDS.length]} ${SIZES[(i >> 7) % SIZES.length]} ${i % 97}`,
  barcode: `629${String(i).padStart(10, '0')}`,
  sale_price: String((i % 500) / 4 + 1),
  stock_quantity: i % 13,
}));
const QUERIES = ['حليب طازج', 'الجبنة البلدي', 'قهوه عربيه', 'تماتم', 'شكولاته', '6290000012345'];

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return Math.round(sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] * 1000) / 1000;
}

function keystrokes(search: (prefix: string) => unknown): { p50: number; p99: number; letters: number } {
  const times: number[] = [];
  for (let round = 0; round < 3; round++) {
    for (const q of QUERIES) {
      for (let n = 1; n <= q.length; n++) {
        const t = performance.now();
        search(q.slice(0, n));
        times.push(performance.now() - t);
      }
    }
  }
  return { p50: percentile(times, 50), p99: percentile(times, 99), letters: times.length };
}

let sink = 0;
let t = performance.now();
const names = products.map((p) => normalizeSearchText(p.product_name));
const normaliseMs = performance.now() - t;
t = performance.now();
const index = new ProductLookupIndex();
index.setProducts(products);
index.lookupBarcode('0');
const buildMs = performance.now() - t;

const plain = keystrokes((prefix) => {
  const q = normalizeSearchText(prefix);
  let hits = 0;
  for (let i = 0; i < names.length; i++) if (names[i].includes(q)) hits++;
  sink += hits;
});
const indexed = keystrokes((prefix) => { sink += index.search(prefix, 50).length; });

console.log(JSON.stringify({
  products: N,
  build: { 'normalise the names (baseline) ms': Math.round(normaliseMs), 'index build ms': Math.round(buildMs) },
  keystroke_ms: { 'plain scan of normalised names (baseline)': plain, 'index search (ranked, fuzzy)': indexed },
  sink: sink > 0,
}, null, 2));
