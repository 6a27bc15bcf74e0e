import { DocumentFormat } from '../print-preferences';
import { PRODUCT_MARK_BLACK } from '../pdf/documents/product-mark';
import { escapeHtml } from './receipt-html';
import { PaperWidth } from './receipt-record';

export interface ElementPageOptions {
  title: string;
  format: DocumentFormat;
  paper: PaperWidth;
  poweredBy: string;
  /** A data address of the QR image, or null when the template shows none. */
  qrImage: string | null;
}

function printStyle(o: ElementPageOptions): string {
  if (o.format !== 'thermal') return '@page { size: A4; margin: 8mm; } .no-print, button { display: none !important; }';
  const narrow = o.paper === '58mm';
  return `@page { size: ${narrow ? '58mm' : '80mm'} auto; margin: 0; }
body { width: ${narrow ? '48mm' : '72mm'}; margin: 0 auto; ${narrow ? 'zoom: 0.82;' : ''} }
* { color: #000 !important; background: transparent !important; box-shadow: none !important; }
[class*="grid"], .grid { display: block !important; grid-template-columns: 1fr !important; }
table { width: 100% !important; }
.no-print, button { display: none !important; }`;
}

/**
 * A page that prints a screen element: its HTML with copies of the
 * application's style sheets, a print style for the format, and the shop's
 * foot (product mark, powered-by text and the QR image when shown).
 */
export function elementPage(element: HTMLElement, styles: string, o: ElementPageOptions): string {
  const qrSize = o.paper === '58mm' && o.format === 'thermal' ? 40 : 46;
  const qr = o.qrImage ? `<img class="print-foot__qr" src="${escapeHtml(o.qrImage)}" width="${qrSize}" height="${qrSize}" alt="">` : '';
  return `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>${escapeHtml(o.title)}</title>${styles}
<style>${printStyle(o)} .print-foot { display: flex; align-items: center; justify-content: center; gap: 8px; margin-top: 12px; font-size: 11px; } .print-foot svg { height: 16px; width: auto; }</style>
</head><body>${element.outerHTML}<footer class="print-foot">${PRODUCT_MARK_BLACK}<span>${escapeHtml(o.poweredBy)}</span>${qr}</footer></body></html>`;
}

/** Copies of the application's style links and style blocks. */
export function copiedStyles(doc: Document): string {
  return Array.from(doc.querySelectorAll('link[rel="stylesheet"], style')).map((node) => node.outerHTML).join('');
}
