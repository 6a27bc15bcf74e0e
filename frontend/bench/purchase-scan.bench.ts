// Scan-to-line of the purchase form's barcode entry against 50,000 loaded
// products (the exact pass, then the pass without leading zeros, units and
// additional barcodes, and the new line priced), against a plain Map look-up
// of the same codes in the same run.
import { matchBarcode, newLine, PurchaseProduct } from '../src/app/features/purchases/purchase-lines';
import { time } from './timing';

const COUNT = 50_000;
const products: PurchaseProduct[] = Array.from({ length: COUNT }, (_, i) => ({
  id: i + 1, product_name: `صنف ${i}`, barcode: String(6_290_000_000_000 + i), purchase_price: ((i % 900) / 10 + 1).toFixed(2),
  units: i % 10 === 0 ? [{ id: 100_000 + i, unit_name: 'كرتونة', conversion_factor: 12, barcode: `C${i}` }] : [],
  additional_barcodes: i % 7 === 0 ? [`A${i}`] : [],
}));
const byCode = new Map(products.map((p) => [String(p.barcode), p]));
// Codes spread over the list: near its start, middle and end, a carton, an additional code.
const scans = [10, 12_345, 25_000, 37_777, 49_999].map((i) => String(6_290_000_000_000 + i)).concat(['C40000', 'A49994']);

let sink = 0;
const results = [
  time('plain Map look-up of the same codes (baseline)', () => {
    for (const code of scans) sink += byCode.get(code) ? 1 : 0;
  }, 20),
  time('scan to line: barcode passes and the priced line', () => {
    for (const code of scans) {
      const hit = matchBarcode(products, code);
      if (hit) sink += newLine(hit.product, hit.unit, null, 2).price;
    }
  }, 20),
  time('a code found only without leading zeros', () => {
    sink += matchBarcode(products, `00${6_290_000_000_000 + 49_999}`) ? 1 : 0;
  }, 20),
];
console.log(JSON.stringify({ products: COUNT, scans: scans.length, results, sink: sink > 0 }, null, 2));
