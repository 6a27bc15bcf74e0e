import { articleFree, normalizeSearchText, phoneticFold, stripLeadingZeros, withoutSpaces } from '../../offline/search/normalize';
import { letterMask } from '../../offline/search/letter-mask';
import { scaleKey } from './scale-label';
import {
  CatalogProduct, additionalBarcodes, isActiveProduct, isVariantParent, isWeighedProduct, productKey, productUnits,
} from './catalog-product';

/** One product as the index compares it, every text prepared once. */
export interface IndexEntry {
  key: string;
  product: CatalogProduct;
  indexInList: number;
  isActive: boolean;
  isVariantParent: boolean;
  sellable: boolean;
  name: string;
  nameNoSpace: string;
  nameMask: number;
  words: string[];
  bareWords: string[];
  phoneticWords: string[];
  category: string;
  barcode: string;
  barcodeNoZeros: string;
  sku: string;
  scaleCode: string;
  extraBarcodes: string[];
  extraBarcodesNoZeros: string[];
  unitBarcodes: string[];
  unitBarcodesNoZeros: string[];
  unitNames: string[];
  /** The fields that decide which keys the entry registers. */
  signature: string;
  /** The fields whose change invalidates the derived code maps. */
  shape: string;
}

const lowerTrim = (v: unknown) => (v === null || v === undefined ? '' : String(v).trim().toLowerCase());

let anonymous = 0;

export function buildEntry(product: CatalogProduct, indexInList: number, key?: string): IndexEntry {
  const name = normalizeSearchText(product.product_name);
  const words = name === '' ? [] : name.split(' ');
  const bareWords = words.map(articleFree);
  const units = productUnits(product);
  const extra = additionalBarcodes(product).map((b) => b.toLowerCase());
  const unitBarcodes = units.map((u) => lowerTrim(u.barcode)).filter((b) => b !== '');
  const unitNames = units.map((u) => normalizeSearchText(u.unit_name)).filter((n) => n !== '');
  const barcode = lowerTrim(product.barcode);
  const category = normalizeSearchText(product.category_name);
  const scaleCode = scaleKey(product.scale_item_code);
  const sku = lowerTrim(product.sku);
  const active = isActiveProduct(product);
  const parent = isVariantParent(product);
  const signature = [active ? 1 : 0, parent ? 1 : 0, name, category, barcode, scaleCode, sku].join('|')
    + '|E:' + extra.join(',') + '|U:' + units.map((u) => `${lowerTrim(u.barcode)}:${normalizeSearchText(u.unit_name)}`).join(',');
  return {
    key: key ?? productKey(product) ?? `__anon_${++anonymous}`,
    product,
    indexInList,
    isActive: active,
    isVariantParent: parent,
    sellable: active && !parent,
    name,
    nameNoSpace: withoutSpaces(name),
    nameMask: letterMask(name),
    words,
    bareWords,
    phoneticWords: bareWords.map(phoneticFold),
    category,
    barcode,
    barcodeNoZeros: stripLeadingZeros(barcode),
    sku,
    scaleCode,
    extraBarcodes: extra,
    extraBarcodesNoZeros: extra.map(stripLeadingZeros),
    unitBarcodes,
    unitBarcodesNoZeros: unitBarcodes.map(stripLeadingZeros),
    unitNames,
    signature,
    shape: `${signature}|W:${isWeighedProduct(product) ? 1 : 0}|T:${product.product_type ?? ''}|P:${product.sale_price ?? ''}|N:${units.length}`,
  };
}
