import { MoneyDecimals, Thousandths, moneyToText, quantize, toThousandthsOr } from '../../core/money';
import { nameText } from '../../core/regional/user-text';
import { CatalogProduct, additionalBarcodes, productUnits } from '../../domain/catalog/catalog-product';
import { markupPercent, suggestedUnitPrice, unitPriceChanged, unitSaving } from './product-prices';
import { RecipeLine } from './recipe';

export type ProductType = 'standard' | 'weighted' | 'service' | 'raw_material' | 'manufactured';

export const UNIT_SUGGESTIONS = ['حبة', 'كيلو', 'غرام', 'لتر', 'علبة', 'باكيت', 'قطعة', 'متر', 'زوج', 'كيس'];
export const UNIT_PRESETS: readonly { name: string; factor: number }[] = [{ name: 'كرتونة', factor: 12 }, { name: 'دستة', factor: 6 }, { name: 'طرد', factor: 24 }, { name: 'شوال', factor: 120 }];
export const MARKUP_PRESETS = [10, 15, 20, 25, 30, 50];

export const TEXTS = {
  barcodeConflict: 'لا يمكن الحفظ: الباركود مستخدم بالفعل لصنف آخر. يرجى تعديله أولاً.',
  unitBarcodeConflict: 'لا يمكن الحفظ: أحد باركودات الوحدات مستخدم بالفعل لصنف آخر.',
  factorPositive: 'معامل التحويل في كل وحدة يجب أن يكون أكبر من صفر',
  factorWhole: 'معامل التحويل يجب أن يكون عدداً صحيحاً (عدد الحبّات في الوحدة)',
  nameRequired: 'الرجاء إدخال اسم الصنف',
  salePrice: 'الرجاء إدخال سعر بيع صحيح',
  purchasePrice: 'الرجاء إدخال سعر شراء صحيح',
  createFailed: 'فشل إضافة الصنف الجديد. تأكد من عدم تكرار الباركود.',
  editFailed: 'فشل حفظ التعديلات. تأكد من عدم تكرار الباركود.',
  leave: 'عدّلت بيانات هذا الصنف ولم تحفظها. أتريد المغادرة وتجاهل التعديلات؟',
  loadFailed: 'تعذر تحميل بيانات الصنف',
  conflict: 'عدّل جهازٌ آخر هذا الصنف بعد أن فتحتَ النموذج. ما كتبتَه باقٍ هنا: راجِع البيانات الحالية ثم احفظ من جديد.',
  belowCost: 'سعر البيع أقل من التكلفة',
  belowCostUnits: 'راجع أسعار الوحدات',
  unitBelowCost: 'سعر البيع أقل من التكلفة — بيعٌ بخسارة',
};

export interface UnitRow {
  id?: number | string;
  unit_name: string;
  conversion_factor: string;
  barcode: string;
  purchase_price: string;
  sale_price: string;
  /** The user typed the price; it no longer follows the base price × factor. */
  saleEdited: boolean;
  purchaseEdited: boolean;
  is_pos_selectable: boolean;
}

export interface ProductFormValue {
  product_name: string;
  product_type: ProductType;
  barcode: string;
  additional_barcodes: string[];
  scale_item_code: string;
  category: string;
  unit: string;
  purchase_price: string;
  sale_price: string;
  price_currency: string;
  is_weighted: boolean;
  track_stock: boolean;
  is_pos_visible: boolean;
  is_active: boolean;
  min_stock_alert: string;
  stocktake_unit: string;
  notes: string;
  units: UnitRow[];
  recipe: RecipeLine[];
  recipe_yield: string;
  opening_quantity: string;
  produce_quantity: string;
}

export function emptyRecipeLine(): RecipeLine {
  return { component_product: null, quantity: '1', unit: '', waste_percentage: '0', additional_cost: '0', notes: '' };
}

export function emptyForm(): ProductFormValue {
  return {
    product_name: '', product_type: 'standard', barcode: '', additional_barcodes: [], scale_item_code: '', category: '', unit: 'حبة', purchase_price: '', sale_price: '',
    price_currency: '', is_weighted: false, track_stock: true, is_pos_visible: true, is_active: true, min_stock_alert: '', stocktake_unit: '', notes: '',
    units: [], recipe: [], recipe_yield: '1', opening_quantity: '', produce_quantity: '',
  };
}

/** A type's defaults applied to the form; leaving "weighted" turns weighing off and "كيلو" back to "حبة". */
export function withType(v: ProductFormValue, type: ProductType): ProductFormValue {
  const next = { ...v, product_type: type };
  if (v.product_type === 'weighted' && type !== 'weighted') {
    next.is_weighted = false;
    if (next.unit === 'كيلو') next.unit = 'حبة';
  }
  switch (type) {
    case 'weighted': return { ...next, unit: 'كيلو', is_weighted: true, track_stock: true, is_pos_visible: true };
    case 'service': return { ...next, is_weighted: false, track_stock: false, is_pos_visible: true };
    case 'raw_material': return { ...next, track_stock: true, is_pos_visible: false };
    case 'manufactured': return { ...next, is_pos_visible: true, recipe: next.recipe.length ? next.recipe : [emptyRecipeLine()] };
    default: return next;
  }
}

/**
 * Unit prices that follow the base prices get them anew: base × factor, the
 * purchase price at the shop's decimals, the sale price at those of its
 * currency (`saleDecimals`: a JOD price keeps its third decimal in a shop at 2).
 */
export function withSuggestedPrices(v: ProductFormValue, decimals: MoneyDecimals, saleDecimals: MoneyDecimals = decimals): ProductFormValue {
  const sale = toThousandthsOr(v.sale_price, 0);
  const cost = toThousandthsOr(v.purchase_price, 0);
  return {
    ...v,
    units: v.units.map((u) => {
      const factor = Number(u.conversion_factor);
      if (!(factor > 0)) return u;
      return {
        ...u,
        sale_price: u.saleEdited ? u.sale_price : moneyToText(suggestedUnitPrice(sale, factor, saleDecimals), saleDecimals),
        purchase_price: u.purchaseEdited ? u.purchase_price : moneyToText(suggestedUnitPrice(cost, factor, decimals), decimals),
      };
    }),
  };
}

/** Marks a typed unit price as the user's own unless it equals the suggestion at its currency's decimals. */
export function typedUnitPrice(v: ProductFormValue, index: number, field: 'sale_price' | 'purchase_price', text: string, decimals: MoneyDecimals,
  saleDecimals: MoneyDecimals = decimals): ProductFormValue {
  const u = v.units[index];
  const base = toThousandthsOr(field === 'sale_price' ? v.sale_price : v.purchase_price, 0);
  const at = field === 'sale_price' ? saleDecimals : decimals;
  const suggestion = suggestedUnitPrice(base, Number(u.conversion_factor) || 0, at);
  const edited = unitPriceChanged(toThousandthsOr(text, 0), suggestion, at);
  const units = v.units.map((x, i) => (i === index ? { ...x, [field]: text, [field === 'sale_price' ? 'saleEdited' : 'purchaseEdited']: edited } : x));
  return { ...v, units };
}

export function newUnit(v: ProductFormValue, preset: { name: string; factor: number } | null, decimals: MoneyDecimals, saleDecimals: MoneyDecimals = decimals): ProductFormValue {
  const row: UnitRow = { unit_name: preset?.name ?? '', conversion_factor: String(preset?.factor ?? 12), barcode: '', purchase_price: '', sale_price: '', saleEdited: false, purchaseEdited: false, is_pos_selectable: true };
  return withSuggestedPrices({ ...v, units: [...v.units, row] }, decimals, saleDecimals);
}

/** A sale price (thousandths, in the product's price currency) in the base currency; null without a rate. */
export type ToBase = (sale: Thousandths) => Thousandths | null;
const sameCurrency: ToBase = (sale) => sale;

/** What the form tells about one packing unit's prices. */
export interface UnitHint {
  /** Against buying the pieces singly, in the sale currency (negative when dearer). */
  saving: { amount: Thousandths; percent: number } | null;
  /** One piece's price inside the unit, in the sale currency. */
  piece: Thousandths | null;
  /** Markup over the unit's cost in the base currency, one decimal. */
  markup: string | null;
  warning: string | null;
}

export function unitHint(v: ProductFormValue, index: number, saleDecimals: MoneyDecimals, toBase: ToBase = sameCurrency): UnitHint {
  const u = v.units[index];
  const factor = Number(u.conversion_factor);
  const sale = toThousandthsOr(u.sale_price, 0);
  if (!(factor > 0) || sale <= 0) return { saving: null, piece: null, markup: null, warning: null };
  const saving = unitSaving(toThousandthsOr(v.sale_price, 0), factor, sale);
  const cost = toThousandthsOr(u.purchase_price, 0);
  const inBase = toBase(sale);
  const below = inBase !== null && cost > 0 && inBase < cost;
  const dearer = saving !== null && saving.amount < 0;
  return {
    saving, piece: quantize(Math.round(sale / factor), saleDecimals), markup: inBase === null ? null : markupPercent(inBase, cost),
    warning: below ? TEXTS.unitBelowCost : dearer ? `أغلى من شراء ${factor} ${v.unit.trim() || 'حبة'} مفردة` : null,
  };
}

/** An empty price, or one that reads as an amount not below zero. */
const readablePrice = (text: string) => text.trim() === '' || toThousandthsOr(text, -1) >= 0;

/** The first check a save fails, as its text; null when the form may be saved. */
export function checkProductForm(v: ProductFormValue): string | null {
  for (const u of v.units.filter((x) => x.unit_name.trim() !== '')) {
    const factor = Number(u.conversion_factor);
    if (!Number.isFinite(factor) || factor <= 0) return TEXTS.factorPositive;
    if (!Number.isInteger(factor)) return TEXTS.factorWhole;
  }
  if (nameText(v.product_name) === '') return TEXTS.nameRequired;
  if (!readablePrice(v.sale_price)) return TEXTS.salePrice;
  if (!readablePrice(v.purchase_price)) return TEXTS.purchasePrice;
  for (const u of v.units.filter((x) => x.unit_name.trim() !== '')) {
    if (!readablePrice(u.sale_price)) return TEXTS.salePrice;
    if (!readablePrice(u.purchase_price)) return TEXTS.purchasePrice;
  }
  return null;
}

/** The product's own or a unit's sale price below its cost: which question to ask before saving. */
export function belowCostQuestion(v: ProductFormValue, saleInBase: Thousandths | null = toThousandthsOr(v.sale_price, 0), toBase: ToBase = sameCurrency): string | null {
  // Priced in another currency without a rate: the two prices cannot be compared.
  const sale = saleInBase ?? 0;
  const cost = toThousandthsOr(v.purchase_price, 0);
  if (cost > 0 && sale > 0 && sale < cost) return TEXTS.belowCost;
  const below = (u: UnitRow) => {
    const unitCost = toThousandthsOr(u.purchase_price, 0);
    const unitSale = toThousandthsOr(u.sale_price, 0);
    const inBase = unitSale > 0 ? toBase(unitSale) : null;
    return unitCost > 0 && inBase !== null && inBase < unitCost;
  };
  return v.units.some((u) => u.unit_name.trim() !== '' && below(u)) ? TEXTS.belowCostUnits : null;
}

/**
 * The body of a create or an edit. Sale prices are written at the decimals
 * of their currency (`priceDecimals`: a JOD price keeps its third decimal in
 * a shop kept at 2), purchase prices at the shop's.
 */
export function productPayload(v: ProductFormValue, editing: boolean, decimals: MoneyDecimals, priceDecimals: number = decimals): Record<string, unknown> {
  const price = (t: string) => moneyToText(toThousandthsOr(t, 0), decimals);
  const salePrice = (t: string) => moneyToText(toThousandthsOr(t, 0), priceDecimals);
  const units = v.units.filter((u) => u.unit_name.trim() !== '').map((u) => ({
    ...(u.id !== undefined ? { id: u.id } : {}), unit_name: u.unit_name.trim(), conversion_factor: Number(u.conversion_factor), barcode: u.barcode.trim() || null,
    purchase_price: price(u.purchase_price), sale_price: salePrice(u.sale_price), price_currency: v.price_currency, is_pos_selectable: u.is_pos_selectable,
  }));
  const weighed = v.product_type === 'weighted' || v.is_weighted;
  const body: Record<string, unknown> = {
    product_name: nameText(v.product_name), barcode: v.barcode.trim(), category: v.category === '' ? null : v.category, product_type: v.product_type,
    is_weighted: weighed, track_stock: v.track_stock, is_pos_visible: v.is_pos_visible, is_active: v.is_active,
    min_stock_alert: v.min_stock_alert.trim() === '' ? null : v.min_stock_alert.trim(), purchase_price: price(v.purchase_price), sale_price: salePrice(v.sale_price),
    price_currency: v.price_currency, unit: v.unit.trim() || 'حبة', base_unit: v.unit.trim() || 'حبة', notes: v.notes,
  };
  if (weighed) body['scale_item_code'] = v.scale_item_code.trim();
  const extra = v.additional_barcodes.map((b) => b.trim()).filter(Boolean);
  if (units.length || editing) body['units_data'] = units;
  if (extra.length || editing) body['additional_barcodes'] = extra;
  if (units.some((u) => u.unit_name === v.stocktake_unit)) body['stocktake_unit'] = v.stocktake_unit;
  if (v.product_type === 'manufactured') {
    body['recipe_items_data'] = v.recipe.filter((r) => r.component_product !== null && r.component_product !== '');
    body['recipe_yield'] = v.recipe_yield || '1';
    body['manufacturing_mode'] = v.track_stock ? 'batch' : 'on_sale';
  }
  return body;
}

/** The form's fields of a product as loaded; sale prices at the decimals of their currency (`priceDecimals`). */
export function formOf(p: CatalogProduct, decimals: MoneyDecimals, priceDecimals: number = decimals): ProductFormValue {
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  const money = (v: unknown) => (v === null || v === undefined || v === '' ? '' : moneyToText(toThousandthsOr(v, 0), decimals));
  const saleMoney = (v: unknown) => (v === null || v === undefined || v === '' ? '' : moneyToText(toThousandthsOr(v, 0), priceDecimals));
  const sale = toThousandthsOr(p.sale_price, 0);
  const cost = toThousandthsOr(p['purchase_price'], 0);
  return {
    ...emptyForm(),
    product_name: text(p.product_name), product_type: ((p.product_type as ProductType) || 'standard'), barcode: text(p.barcode), additional_barcodes: additionalBarcodes(p),
    scale_item_code: text(p.scale_item_code), category: text(p.category), unit: text(p['unit']) || 'حبة', purchase_price: money(p['purchase_price']), sale_price: saleMoney(p.sale_price),
    price_currency: text(p['price_currency']), is_weighted: p.is_weighted === true, track_stock: p.track_stock !== false, is_pos_visible: p.is_pos_visible !== false,
    is_active: p.is_active !== false, min_stock_alert: text(p['min_stock_alert']), stocktake_unit: text(p['stocktake_unit']), notes: text(p['notes']),
    units: productUnits(p).map((u) => {
      const factor = Number(u.conversion_factor) || 0;
      return {
        id: u.id, unit_name: text(u.unit_name), conversion_factor: text(u.conversion_factor), barcode: text(u.barcode), purchase_price: money(u['purchase_price']), sale_price: saleMoney(u.sale_price),
        saleEdited: unitPriceChanged(toThousandthsOr(u.sale_price, 0), suggestedUnitPrice(sale, factor, priceDecimals as MoneyDecimals), priceDecimals as MoneyDecimals),
        purchaseEdited: unitPriceChanged(toThousandthsOr(u['purchase_price'], 0), suggestedUnitPrice(cost, factor, decimals), decimals),
        is_pos_selectable: u.is_pos_selectable !== false,
      };
    }),
    recipe: Array.isArray(p['recipe_items']) ? (p['recipe_items'] as Record<string, unknown>[]).map((r) => ({
      component_product: r['component_product'] as string, quantity: text(r['quantity']), unit: text(r['unit']), waste_percentage: text(r['waste_percentage'] ?? '0'),
      additional_cost: text(r['additional_cost'] ?? '0'), notes: text(r['notes']),
    })) : [],
    recipe_yield: text(p['recipe_yield']) || '1',
  };
}

/** Readiness items: what a complete product has. */
export function readiness(v: ProductFormValue): { label: string; done: boolean }[] {
  const items = [
    { label: 'الاسم', done: v.product_name.trim() !== '' },
    ...(v.product_type !== 'raw_material' ? [{ label: 'سعر البيع', done: toThousandthsOr(v.sale_price, 0) > 0 }] : []),
    { label: 'سعر الشراء', done: toThousandthsOr(v.purchase_price, 0) > 0 },
    { label: 'القسم', done: v.category !== '' },
  ];
  if (v.product_type === 'weighted' || v.is_weighted) items.push({ label: 'كود الميزان', done: v.scale_item_code.trim() !== '' });
  else if (v.product_type !== 'service') items.push({ label: 'الباركود', done: v.barcode.trim() !== '' });
  if (v.product_type === 'manufactured') items.push({ label: 'مكوّن واحد على الأقل', done: v.recipe.some((r) => r.component_product !== null && r.component_product !== '') });
  return items;
}
