import { MoneyDecimals, Thousandths, fromText, moneyToNumber, quantize } from '../../core/money';
import { CatalogProduct, ProductUnit } from '../../domain/catalog/catalog-product';
import { CodeMatch } from '../../domain/catalog/product-lookup-index';

/** "3*": the multiplier typed before a scan. */
export function multiplierOf(text: string): number | null {
  const m = /^(\d+(?:[.,]\d+)?)\*$/.exec(text.trim());
  const n = m ? Number(m[1].replace(',', '.')) : NaN;
  return n > 0 ? n : null;
}

/** "*4" (Enter sets the multiplier 4). */
export function trailingMultiplier(text: string): number | null {
  const m = /^\*(\d+(?:[.,]\d+)?)$/.exec(text.trim());
  const n = m ? Number(m[1].replace(',', '.')) : NaN;
  return n > 0 ? n : null;
}

/** "6*622100": a multiplier and a code in one text; else the text with no multiplier. */
export function splitCode(text: string): { multiplier: number | null; code: string } {
  const m = /^(\d+(?:[.,]\d+)?)\*(.+)$/.exec(text.trim());
  if (!m) return { multiplier: null, code: text.trim() };
  const n = Number(m[1].replace(',', '.'));
  return { multiplier: n > 0 ? n : null, code: m[2].trim() };
}

export interface ScanError {
  code: string;
  message: string;
  isExpired: boolean;
}

export type SupermarketScan =
  | { kind: 'add'; product: CatalogProduct; quantity: number; price?: number; unit?: ProductUnit | null; batch?: string; expiry?: string }
  | { kind: 'error'; error: ScanError };

const round3 = (q: number) => Math.round(q * 1000) / 1000;
const unknownCode = (code: string): ScanError => ({ code, message: `باركود أو صنف غير معرّف: ${code}`, isExpired: false });

/**
 * What a resolved code adds on the supermarket till with a multiplier: a
 * barcode that many of its unit, a weight label its weight times it, a price
 * label (a product without a price: the multiplier at the label's price).
 * Null match: a GS1 text names its GTIN, anything else is an unknown code.
 */
export function supermarketScan(match: CodeMatch | null, code: string, multiplier: number, gs1Gtin: string | null = null): SupermarketScan {
  if (!match) {
    if (gs1Gtin) return { kind: 'error', error: { code, message: `باركود GS1 غير معرّف في الكتالوج (${gs1Gtin})`, isExpired: false } };
    return { kind: 'error', error: unknownCode(code) };
  }
  switch (match.kind) {
    case 'expired':
      // An expired pack is refused whether or not the catalogue knows it.
      return { kind: 'error', error: { code, message: `عبوة منتهية الصلاحية (${match.gs1.expiry}) — لا يُسمح ببيعها`, isExpired: true } };
    case 'gs1':
      return { kind: 'add', product: match.product, quantity: multiplier, batch: match.gs1.batch ?? undefined, expiry: match.gs1.expiry ?? undefined };
    case 'barcode':
      return { kind: 'add', product: match.product, quantity: multiplier, unit: match.matchKind === 'unit_barcode' ? match.unit : null };
    case 'scale': {
      const value = moneyToNumber(fromText(match.label.value));
      if (match.label.kind === 'weight') return { kind: 'add', product: match.product, quantity: round3(value * multiplier) };
      const own = Number(match.product.sale_price ?? 0);
      if (!(own > 0)) return { kind: 'add', product: match.product, quantity: multiplier, price: value };
      return { kind: 'add', product: match.product, quantity: round3(value / own) || 1, price: own };
    }
  }
}

/** Tendered cash and what it leaves: change when above the total, shortage when short (both at the invoice's decimals). */
export function tenderOf(tenderedText: string, total: Thousandths, decimals: MoneyDecimals): { tendered: Thousandths | null; change: Thousandths; shortage: Thousandths } {
  const text = tenderedText.trim().replace(/[٠-٩]/g, (d) => String(d.charCodeAt(0) - 0x660)).replace('٫', '.').replace(',', '.');
  const n = text === '' ? NaN : Number(text);
  const tendered = Number.isFinite(n) && n >= 0 ? Math.round(n * 1000) : null;
  if (tendered === null) return { tendered: null, change: 0, shortage: 0 };
  return {
    tendered,
    change: Math.max(0, quantize(tendered - total, decimals)),
    shortage: tendered > 0 && total > 0 ? Math.max(0, quantize(total - tendered, decimals)) : 0,
  };
}

/**
 * The tendered box's scanner rule: digits 80 ms or less apart form a burst;
 * Enter that ends a burst of 6 or more digits begun within 300 ms is a
 * scanner read, not a payment. Backspace, Delete, Escape, "." and "," end a burst.
 */
export class TenderBurst {
  private digits = '';
  private started = 0;
  private last = -Infinity;
  private before = '';

  /** A key in the box, with its time and the box's value before the key. */
  key(key: string, at: number, valueBefore: string): void {
    if (/^\d$/.test(key)) {
      if (at - this.last > 80 || !this.digits) {
        this.digits = '';
        this.started = at;
        this.before = valueBefore;
      }
      this.digits += key;
      this.last = at;
      return;
    }
    if (['Backspace', 'Delete', 'Escape', '.', ','].includes(key)) this.reset();
  }

  /** Enter: the scanned code and the value to put back, or null for a payment. */
  enter(at: number): { code: string; restore: string } | null {
    const burst = this.digits.length >= 6 && this.last - this.started <= 300 && at - this.last <= 80 ? { code: this.digits, restore: this.before } : null;
    this.reset();
    return burst;
  }

  private reset(): void {
    this.digits = '';
    this.last = -Infinity;
  }
}
