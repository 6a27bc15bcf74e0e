// The page's keystroke search inside the real window: words typed one
// character at a time, search_products through the shell's bridge at each
// keystroke (a page of 50 rows read back), against a bare bridge echo of the
// typed text and an echo of the same page of rows, in the same run, over a
// seeded shop of 50,000 products. Bundled into a window scenario by
// tools/window-bench.mjs.
import { createNativeOfflineBridge } from '../src/app/offline/native/native-bridge';
import { NativeInvoke } from '../src/app/core/platform/native-invoke';

declare const products: string | undefined;

const PAGE = 50;
const WORDS = 60;
const REPEATS = 4;
const DB = 'sqlite:kesto_window_search_bench.db';

const VOCABULARY = [
  'أرز', 'Nido', 'حليب', 'Nescafe', 'سكر', 'Lipton', 'شاي', 'Tide', 'قهوة', 'Ariel', 'زيت', 'Pepsi', 'طحين', 'Cola',
  'عدس', 'Fanta', 'فول', 'Sprite', 'حمص', 'Galaxy', 'جبنة', 'Snickers', 'لبنة', 'KitKat', 'زبدة', 'Pringles', 'خبز',
  'Lays', 'معكرونة', 'Heinz', 'صابون', 'Barilla', 'شامبو', 'Dove', 'منظف', 'Nivea', 'مناديل', 'Colgate', 'ماء', 'عصير',
  'بسكويت', 'شوكولاتة', 'حلوى', 'ذرة', 'طماطم', 'بطاطا', 'بصل', 'ثوم', 'ليمون', 'تفاح', 'برتقال', 'موز', 'تمر', 'دجاج',
  'الحليب', 'الأرز', 'السكر', 'الزيت', 'طازج', 'كبير', 'صغير', 'عائلي', 'سابون', 'قهوه', '٢٠٠', '500', 'لتر', 'غرام',
];

/** A seeded generator (mulberry32) so that every run types the same words over the same shop. */
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Words by a Zipf weight: the first words of the vocabulary are the most frequent. */
function zipf(random: () => number): () => string {
  const weights = VOCABULARY.map((_, rank) => 1 / Math.pow(rank + 1, 1.05));
  const sum = weights.reduce((a, b) => a + b, 0);
  return () => {
    let x = random() * sum;
    for (let i = 0; i < weights.length; i++) {
      x -= weights[i];
      if (x <= 0) return VOCABULARY[i];
    }
    return VOCABULARY[VOCABULARY.length - 1];
  };
}

function productRows(n: number, random: () => number, word: () => string): unknown[][] {
  const rows: unknown[][] = [];
  for (let i = 0; i < n; i++) {
    const words = Array.from({ length: 1 + Math.floor(random() * 4) }, word);
    let barcode = '';
    while (barcode.length < 13) barcode += String(Math.floor(random() * 10));
    rows.push([`p${i}`, words.join(' '), barcode, (1 + Math.floor(random() * 5000) / 100).toFixed(2), Math.floor(random() * 20), 1, 0]);
  }
  return rows;
}

function percentiles(label: string, ms: number[]): { label: string; p50_ms: number; p95_ms: number } {
  const sorted = [...ms].sort((a, b) => a - b);
  const at = (q: number) => Math.round(sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] * 100) / 100;
  const result = { label, p50_ms: at(0.5), p95_ms: at(0.95) };
  console.error(`${label}: p50 ${result.p50_ms} ms, p95 ${result.p95_ms} ms`);
  return result;
}

/**
 * One time per keystroke: the mean of REPEATS calls in a row, since the web
 * view's clock counts whole milliseconds.
 */
async function perKeystroke(keystrokes: readonly string[], fn: (query: string) => Promise<unknown>): Promise<number[]> {
  const ms: number[] = [];
  for (const query of keystrokes) {
    const t = performance.now();
    for (let r = 0; r < REPEATS; r++) await fn(query);
    ms.push((performance.now() - t) / REPEATS);
  }
  return ms;
}

(globalThis as { __kestoWindowBench?: () => Promise<unknown> }).__kestoWindowBench = async () => {
  const invoke = (window as unknown as { __KESTO_IPC__: { invoke: NativeInvoke } }).__KESTO_IPC__.invoke;
  const bridge = createNativeOfflineBridge(invoke);
  const n = Number(typeof products === 'string' ? products : 50_000);
  const random = seeded(13);
  const word = zipf(random);

  await bridge.dbExec(DB, 'DROP TABLE IF EXISTS products');
  await bridge.dbExec(DB, 'CREATE TABLE products (id TEXT PRIMARY KEY, product_name, barcode, sale_price, stock_quantity, is_active, is_deleted)');
  const columns = ['id', 'product_name', 'barcode', 'sale_price', 'stock_quantity', 'is_active', 'is_deleted'];
  const rows = productRows(n, random, word);
  for (let i = 0; i < rows.length; i += 5_000) await bridge.dbUpsertBulk(DB, 'products', columns, rows.slice(i, i + 5_000), 'id');

  const keystrokes: string[] = [];
  for (let w = 0; w < WORDS; w++) {
    const letters = Array.from(word());
    for (let k = 1; k <= letters.length; k++) keystrokes.push(letters.slice(0, k).join(''));
  }
  const search = (query: string) => bridge.searchProducts(DB, { query, limit: PAGE });
  const built = performance.now();
  const first = (await search(keystrokes[0])) as { items: unknown[] };
  const buildMs = Math.round((performance.now() - built) * 100) / 100;
  console.error(`first search (index build through the bridge): ${buildMs} ms`);
  const page = first.items;

  const results = [];
  for (let round = 0; round < 2; round++) {
    results.push(percentiles(`round ${round + 1}: bridge echo of the typed text (baseline)`,
      await perKeystroke(keystrokes, (query) => invoke('harness_echo', { value: query }))));
    results.push(percentiles(`round ${round + 1}: bridge echo of a page of ${page.length} rows (baseline)`,
      await perKeystroke(keystrokes, () => invoke('harness_echo', { value: { items: page, total: n, took_ms: 0.5 } }))));
    results.push(percentiles(`round ${round + 1}: search_products per keystroke`, await perKeystroke(keystrokes, search)));
  }
  return { products: n, keystrokes: keystrokes.length, first_search_ms: buildMs, results };
};
