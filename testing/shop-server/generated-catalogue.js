'use strict';

// A large generated catalogue for the till's benchmarks: Arabic grocery
// names, 13-digit codes "77…" by position, prices from 1.00 to 100.75.

const WORDS = ['حليب', 'لبن', 'جبنة', 'قهوة', 'شاي', 'عصير', 'تونة', 'أرز', 'عدس', 'طحين', 'صابون', 'شوكولاتة', 'بسكويت', 'بندورة', 'خيار', 'تفاح'];
const KINDS = ['طازج', 'بلدي', 'مجفف', 'عربية', 'أخضر', 'برتقال', 'مصري', 'أحمر'];
const FIRST_ID = 900_000;

/** The barcode of the generated product at position `i`. */
const generatedCode = (i) => `77${String(i).padStart(11, '0')}`;

/** `n` products, each with 50 in stock. */
function generatedCatalogue(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: FIRST_ID + i, product_name: `${WORDS[i % WORDS.length]} ${KINDS[(i >> 4) % KINDS.length]} ${i}`, barcode: generatedCode(i),
    sale_price: ((i % 400) / 4 + 1).toFixed(2), purchase_price: '0.50', opening_stock: 50, stock_quantity: 50, track_stock: true,
    is_active: true, unit: 'حبة',
  }));
}

module.exports = { generatedCatalogue, generatedCode };
