'use strict';

// The demo shop's catalogue: a few hundred Arabic grocery products in
// categories, with the cases a till meets: barcodes with leading zeros,
// extra barcodes, carton units with their own barcode, scale items sold by
// weight, a variant group, a service, a product hidden from the till and an
// inactive one.

const CATEGORIES = [
  [10, 'ألبان وأجبان', ['حليب طازج', 'لبن رائب', 'جبنة بيضاء', 'جبنة عكاوي', 'لبنة', 'زبدة', 'قشطة', 'حليب مجفف']],
  [11, 'مشروبات', ['قهوة عربية', 'قهوة تركية', 'شاي أسود', 'عصير برتقال', 'عصير تفاح', 'مياه معدنية', 'مشروب غازي', 'عصير مانجا']],
  [12, 'معلبات', ['تونة', 'فول مدمس', 'حمص حب', 'ذرة حلوة', 'معجون طماطم', 'سردين', 'فاصولياء', 'بازلاء']],
  [13, 'حبوب وبقوليات', ['أرز مصري', 'عدس أحمر', 'برغل', 'فريكة', 'سميد', 'طحين أبيض', 'شعيرية', 'معكرونة']],
  [14, 'منظفات', ['مسحوق غسيل', 'سائل جلي', 'معطر أرضيات', 'مبيض', 'صابون يدين', 'منعم ملابس', 'مناديل ورقية', 'أكياس نفايات']],
  [15, 'حلويات وسناك', ['شوكولاتة', 'بسكويت', 'شيبس', 'كعك بالسمسم', 'حلاوة طحينية', 'مكسرات مشكلة', 'علكة', 'بسكويت بالتمر']],
  [16, 'خضار وفواكه', ['بندورة', 'خيار', 'بطاطا', 'بصل', 'تفاح أحمر', 'موز', 'ليمون', 'كوسا']],
];
const SIZES = ['صغير', 'وسط', 'كبير', 'عائلي', '٥٠٠ غ'];

function demoCategories() {
  return CATEGORIES.map(([id, name]) => ({ id, name, is_active: true }));
}

function demoCatalogue() {
  const products = [];
  let id = 1000;
  let serial = 1;
  for (const [category, category_name, names] of CATEGORIES) {
    for (const base of names) {
      for (const size of SIZES) {
        const n = serial++;
        const price = (2 + ((n * 37) % 180) / 4).toFixed(2);
        products.push({
          id: id++, product_name: `${base} ${size}`, barcode: `629${String(n).padStart(10, '0')}`, category, category_name,
          product_type: 'standard', unit: 'قطعة', sale_price: price, purchase_price: (Number(price) * 0.7).toFixed(2),
          opening_stock: (n * 7) % 60, track_stock: true, is_active: true, is_pos_visible: true,
        });
      }
    }
  }
  // Names the search tests look for, at the front of their category.
  const extras = [
    { product_name: 'حليب طازج', barcode: '00123', category: 10, sale_price: '4.50', opening_stock: 30,
      additional_barcodes: ['5290000000123'] },
    { product_name: 'قهوة', barcode: '0004567', category: 11, sale_price: '22.00', opening_stock: 12,
      units: [{ id: 9001, unit_name: 'كرتونة', conversion_factor: '12', barcode: '7004567', sale_price: '250.00', is_pos_selectable: true }] },
    { product_name: 'ماء معدني ٥٠٠ مل', barcode: '6290000009001', category: 11, sale_price: '1.50', opening_stock: 200,
      units: [{ id: 9002, unit_name: 'شدّة', conversion_factor: '6', barcode: '6290000009018', sale_price: '8.00', is_pos_selectable: true }] },
    { product_name: 'جبنة نابلسية', barcode: '2000042', scale_item_code: '00042', category: 10, sale_price: '32.00',
      is_weighted: true, product_type: 'weighted', unit: 'كغ', opening_stock: 15 },
    { product_name: 'لحمة عجل', barcode: '2000077', scale_item_code: '77', category: 16, sale_price: '65.00',
      is_weighted: true, product_type: 'weighted', unit: 'كغ', opening_stock: 20 },
    { product_name: 'دواء مسكن للألم', barcode: '06291234567890', category: 14, sale_price: '9.00', opening_stock: 40 },
    { product_name: 'توصيل للمنزل', barcode: '', category: 11, sale_price: '10.00', product_type: 'service', track_stock: false },
    { product_name: 'كيس تغليف', barcode: '6290000009100', category: 14, sale_price: '0.10', is_pos_visible: false, opening_stock: 500 },
    { product_name: 'عصير قديم', barcode: '6290000009200', category: 11, sale_price: '3.00', is_active: false },
  ];
  for (const e of extras) {
    const category_name = CATEGORIES.find(([c]) => c === e.category)[1];
    products.unshift({ id: id++, product_type: 'standard', unit: 'قطعة', purchase_price: (Number(e.sale_price) * 0.7).toFixed(2),
      track_stock: true, is_active: true, is_pos_visible: true, opening_stock: 0, ...e, category_name });
  }
  // A variant group: the parent and its three sizes.
  const parent = id++;
  products.push({ id: parent, product_name: 'قميص قطني', barcode: '6290000009300', category: 14, category_name: 'منظفات', sale_price: '45.00',
    is_variant_parent: true, variant_axes: [{ name: 'المقاس', values: ['S', 'M', 'L'] }], is_active: true, is_pos_visible: true, track_stock: true });
  ['S', 'M', 'L'].forEach((size, i) => products.push({
    id: id++, product_name: `قميص قطني ${size}`, barcode: `629000000931${i}`, category: 14, category_name: 'منظفات', sale_price: '45.00',
    parent_product: parent, variant_attributes: { 'المقاس': size }, variant_label: size, is_active: true, is_pos_visible: true,
    track_stock: true, opening_stock: 5 + i,
  }));
  return products;
}

module.exports = { demoCatalogue, demoCategories };
