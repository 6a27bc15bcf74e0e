import { formatAmount } from '../../../core/regional/amount-format';
import { formatDate, formatDateTime } from '../../../core/regional/date-format';
import { DEFAULT_REGIONAL, RegionalSettings } from '../../../core/regional/regional-settings';
import { PaperWidth } from '../../receipt/receipt-record';

/** The shop's look of a printed document, built per print from the template and settings. */
export interface PdfBranding {
  storeName: string;
  phone: string;
  address: string;
  taxNumber: string;
  footerNote: string;
  /** A data address of the A4 logo, and of the thermal one. */
  logo: string | null;
  logoThermal: string | null;
  showLogo: boolean;
  showCertifiedLabel: boolean;
  certifiedLabel: string;
  accent: string;
  poweredBy: string;
  /** A data address of the QR image, when one is ready. */
  qrImage: string | null;
  showTaxDisclaimer: boolean;
  taxDisclaimer: string;
  regional: RegionalSettings;
}

/** What every document is built with besides its record. */
export interface DocumentContext {
  branding: PdfBranding;
  /** The moment the document is printed (fixed in tests). */
  now: number;
  paper: PaperWidth;
  /** The decimals amounts print at. */
  decimals: number;
}

export const INK = '#0f172a';
export const MUTED = '#64748b';
export const FAINT = '#94a3b8';
export const LINES = '#e2e8f0';
export const RED = '#dc2626';
export const GREEN = '#16a34a';

export const DEFAULT_STORE_NAME = 'المتجر';
export const DEFAULT_UNIT = 'حبة';

export const DEFAULT_BRANDING: PdfBranding = {
  storeName: DEFAULT_STORE_NAME, phone: '', address: '', taxNumber: '', footerNote: 'شكراً لتعاملكم معنا',
  logo: null, logoThermal: null, showLogo: true, showCertifiedLabel: false, certifiedLabel: 'نسخة معتمدة',
  accent: INK, poweredBy: '', qrImage: null, showTaxDisclaimer: false, taxDisclaimer: '', regional: DEFAULT_REGIONAL,
};

/** A record as the server and the offline queue write it. */
export type DocRecord = Record<string, unknown>;

export function text(record: DocRecord | null | undefined, ...keys: string[]): string {
  for (const key of keys) {
    const value = record?.[key];
    if (typeof value === 'string' && value.trim()) return value.trim();
    if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  }
  return '';
}

export function list(record: DocRecord | null | undefined, key: string): DocRecord[] {
  const value = record?.[key];
  return Array.isArray(value) ? value.filter((v): v is DocRecord => !!v && typeof v === 'object') : [];
}

/** A number read from a number or a numeric text; anything else 0. */
export function amountOf(value: unknown): number {
  const n = typeof value === 'string' ? Number(value.trim()) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
}

export function money(ctx: DocumentContext, value: unknown, currencyCode?: string | null): string {
  return formatAmount(value ?? 0, ctx.branding.regional, { decimals: ctx.decimals, currencyCode: currencyCode || null });
}

/** A quantity rounded to three decimals without trailing zeros. */
export function quantity(value: unknown): string {
  const n = Math.round(amountOf(value) * 1000) / 1000;
  return String(n);
}

/** The unit printed after a quantity: nothing for the default unit. */
export function unitSuffix(unit: unknown): string {
  return typeof unit === 'string' && unit.trim() && unit.trim() !== DEFAULT_UNIT ? ' ' + unit.trim() : '';
}

export function dateWithWeekday(ctx: DocumentContext, value: unknown): string {
  return formatDateTime(value, ctx.branding.regional, { includeWeekday: true });
}

export function dateOnly(ctx: DocumentContext, value: unknown): string {
  return formatDate(value, ctx.branding.regional);
}

export function printedAt(ctx: DocumentContext): string {
  return formatDateTime(ctx.now, ctx.branding.regional);
}

export function contactLine(b: PdfBranding): string {
  return [b.phone, b.address].filter((p) => p.trim()).join(' · ');
}

export function isTrue(value: unknown): boolean {
  return value === true || value === 'true' || value === 1;
}

export function formatStamp(ctx: DocumentContext, value: unknown): string {
  return formatDateTime(value, ctx.branding.regional);
}
