import { toThousandthsOr } from '../../core/money';
import { currencySymbol, formatAmount } from '../../core/regional/amount-format';
import { formatDateTime } from '../../core/regional/date-format';
import { DEFAULT_REGIONAL } from '../../core/regional/regional-settings';
import { receiptPaymentLabel } from './payment-labels';
import { ReceiptBranding } from './receipt-raster';
import { Amount, PaperWidth, ReceiptPayment, ReceiptRecord } from './receipt-record';

/** What the HTML receipt adds to the raster's branding. */
export interface HtmlReceiptBranding extends ReceiptBranding {
  phone?: string | null;
  address?: string | null;
  logoThermal?: string | null;
  showLogo?: boolean;
  footerNote?: string | null;
  poweredBy?: string | null;
  /** The page origin the Tajawal style sheet is linked from. */
  origin?: string;
}

const CASH_CLIENTS = new Set(['', 'زبون نقدي', 'عميل نقدي']);

export function escapeHtml(value: unknown): string {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!);
}

function paymentDetail(p: ReceiptPayment): string {
  if (p.method === 'clearing') {
    const parts = [p.supplierName, p.supplierBankAccountName].map((v) => v?.trim()).filter(Boolean);
    return parts.length ? ' (' + parts.join(' — ') + ')' : '';
  }
  const fund = p.fundName?.trim();
  return fund && p.method !== 'cash' && p.method !== 'credit' ? ' — ' + fund : '';
}

function style(paper: PaperWidth): string {
  const narrow = paper === '58mm';
  return `@page { size: ${paper} auto; margin: 0; }
* { box-sizing: border-box; }
body { font-family: 'Tajawal', 'Segoe UI', Tahoma, sans-serif; font-size: ${narrow ? 10 : 11}px; width: 100%; max-width: ${narrow ? 48 : 72}mm; margin: 0 auto; padding: 4px 1mm 8px; color: #000; }
.c { text-align: center; } .logo { max-height: ${narrow ? 28 : 36}px; max-width: 60%; filter: grayscale(1) contrast(1.4); }
.store { font-size: ${narrow ? 14 : 16}px; font-weight: 800; } .no { font-size: 16px; font-weight: 900; text-align: center; }
.title { border: 1px solid #000; text-align: center; font-weight: 700; padding: 2px; margin: 4px 0; }
.dash { border-top: 1px dashed #000; margin: 4px 0; } .solid { border-top: 1px solid #000; margin: 4px 0; }
.row { display: flex; justify-content: space-between; gap: 4px; }
table { width: 100%; border-collapse: collapse; } td, th { padding: 2px 0; vertical-align: top; text-align: right; }
tr.line + tr.line td { border-top: 1px dashed #000; }
.amt { direction: ltr; white-space: nowrap; text-align: left; } .sub { font-size: 0.85em; }
.grand { font-weight: 800; font-size: 1.25em; } .foot { text-align: center; margin-top: 6px; }
.kitchen { page-break-before: always; } .kitchen .item { font-size: 16px; }`;
}

export interface ReceiptHtmlOptions {
  /** Boxed under the shop's name. */
  title?: string;
  /** A proforma leaves out a zero subtotal. */
  hideZeroSubtotal?: boolean;
}

/** A whole right-to-left receipt page; every inserted value is escaped. */
export function receiptHtml(receipt: ReceiptRecord, paper: PaperWidth, branding: HtmlReceiptBranding, options: ReceiptHtmlOptions = {}): string {
  const title = options.title;
  const regional = branding.regional ?? DEFAULT_REGIONAL;
  const money = (v: Amount | null | undefined, options: { sign?: boolean } = {}) => escapeHtml(formatAmount(v ?? 0, regional, {
    decimals: receipt.decimals ?? null, currencyCode: receipt.currencyCode ?? null, includeSymbol: false, showSign: options.sign ?? false,
  }));
  const symbol = escapeHtml(currencySymbol(receipt.currencyCode || regional.currency_code, regional.currency_display_mode));
  const e = escapeHtml;
  const pair = (label: string, value: string, cls = '') => `<div class="row ${cls}"><span>${label}</span><span class="amt">${value}</span></div>`;
  const cashier = receipt.cashierName?.trim() ?? '';
  const client = receipt.clientName?.trim() ?? '';
  const showClient = !CASH_CLIENTS.has(client);
  const contact = [branding.phone, branding.address].map((v) => v?.trim()).filter(Boolean).map(e).join(' · ');
  const date = e(formatDateTime(receipt.date, regional));

  const lines = receipt.items.map((line, i) => {
    const single = Number(line.quantity) === 1;
    return `<tr class="line"><td>${i + 1}</td><td>${e(line.name)}${single ? '' : `<div class="sub">× ${money(line.price)}</div>`}</td>`
      + `<td>${e(line.quantity)}${line.unitName?.trim() ? `<div class="sub">${e(line.unitName)}</div>` : ''}</td><td class="amt">${money(line.total)}</td></tr>`;
  }).join('');

  const payments = receipt.paymentsBreakdown ?? [];
  const paymentRows = payments.length
    ? payments.map((p) => pair(e(receiptPaymentLabel(p.method) + paymentDetail(p)) + ':', money(p.amount))
      + (p.referenceNumber?.trim() ? pair('المرجع:', e(p.referenceNumber.trim())) : '')
      + (toThousandthsOr(p.returnAmount) > 0 ? pair('↳ إرجاع بنكي للباقي:', '-' + money(p.returnAmount)) : '')).join('')
    : pair(e(receiptPaymentLabel(receipt.paymentType)) + ':', money(receipt.total));

  const kitchen = receipt.kitchenItems?.length
    ? `<section class="kitchen"><div class="title">قسيمة تحضير — المطبخ</div>`
      + pair('طلب رقم', e(receipt.invoiceNumber)) + pair('التاريخ', date) + (cashier ? pair('الكاشير', e(cashier)) : '')
      + (showClient ? pair('الزبون', e(client)) : '')
      + receipt.kitchenItems.map((k) => `<div class="row item"><span>${e(k.name)}</span><span>${e(k.quantity)}</span></div>`).join('')
      + (receipt.notes?.trim() ? `<div>ملاحظات التحضير: ${e(receipt.notes.trim())}</div>` : '') + `</section>`
    : '';

  const origin = branding.origin ?? '';
  return `<!DOCTYPE html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>فاتورة ${e(receipt.invoiceNumber)}</title>`
    + `<link rel="stylesheet" href="${e(origin)}/assets/css/tajawal-local.css"><style>${style(paper)}</style></head><body>`
    + `<header class="c">${branding.showLogo && branding.logoThermal ? `<img class="logo" src="${e(branding.logoThermal)}" alt="">` : ''}`
    + `<div class="store">${e(branding.storeName)}</div>${contact ? `<div>${contact}</div>` : ''}</header>`
    + (title ? `<div class="title">${e(title)}</div>` : '')
    + `<div class="dash"></div><div class="no">${e(receipt.invoiceNumber)}</div><div class="solid"></div>`
    + `<div class="row"><span>${date}</span>${cashier ? `<span>${cashier.startsWith('الكاشير') ? e(cashier) : 'الكاشير: ' + e(cashier)}</span>` : ''}</div>`
    + (showClient ? `<div class="row"><span>الزبون: ${e(client)}</span></div>` : '')
    + `<table><thead><tr><th style="width:7%">م</th><th style="width:45%">الصنف</th><th style="width:18%">ك</th><th style="width:30%" class="amt">المجموع</th></tr></thead><tbody>${lines}</tbody></table>`
    + `<div class="dash"></div>` + (options.hideZeroSubtotal && toThousandthsOr(receipt.subtotal) === 0 ? '' : pair('المجموع:', money(receipt.subtotal)))
    + (toThousandthsOr(receipt.discount) > 0 ? pair('الخصم:', '-' + money(receipt.discount)) : '')
    + (toThousandthsOr(receipt.rounding) !== 0 ? pair('فرق التقريب:', money(receipt.rounding, { sign: true })) : '')
    + pair('الإجمالي:', `${money(receipt.total)} ${symbol}`, 'grand') + paymentRows
    + (toThousandthsOr(receipt.changeAmount) > 0 ? pair('الباقي للزبون:', money(receipt.changeAmount)) : '')
    + (receipt.notes?.trim() ? `<div>ملاحظة: ${e(receipt.notes.trim())}</div>` : '')
    + (receipt.balanceRows ?? []).map((b) => pair(e(b.label), b.strong ? `<b>${e(b.value)}</b>` : e(b.value))).join('')
    + (branding.footerNote?.trim() ? `<div class="foot">${e(branding.footerNote.trim())}</div>` : '')
    + (branding.poweredBy?.trim() ? `<footer class="foot sub">${e(branding.poweredBy.trim())}</footer>` : '')
    + kitchen + `</body></html>`;
}
