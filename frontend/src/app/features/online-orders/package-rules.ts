import { toThousandthsOr, toWesternDigits } from '../../core/money';
import { Bundle } from './online-order-types';

export type PackageLine = Bundle['items'][number];

export type PackageValue = Omit<Bundle, 'id'>;

const priceText = (typed: string) => toWesternDigits(String(typed).trim()).replace(',', '.');

/** The first reason the package cannot be saved, or null. */
export function packageProblem(v: Pick<PackageValue, 'name' | 'package_price'>): string | null {
  if (!v.name.trim()) return 'الرجاء إدخال اسم الباقة';
  if (!(toThousandthsOr(priceText(v.package_price), 0) > 0)) return 'الرجاء تحديد سعر إجمالي للباقة أكبر من صفر';
  return null;
}

/** What the server is sent: texts trimmed, the price as typed in western digits, each item's default quantity a whole number of at least one. */
export function packageBody(v: PackageValue): Record<string, unknown> & { name: string } {
  return {
    name: v.name.trim(), code: v.code.trim(), category_tag: v.category_tag.trim(), target_audience: v.target_audience.trim(),
    package_price: priceText(v.package_price), description: v.description.trim(), is_active: v.is_active,
    items: v.items.map((i) => ({ product: i.product, product_name: i.product_name, default_quantity: Math.max(1, Math.floor(i.default_quantity)), is_required: i.is_required })),
  };
}
