import { escapeHtml } from '../receipt/receipt-html';
import { qrDataUrl } from '../../shared/qr/qr-data-url';

export interface TableLabel {
  table: string;
  area: string;
  image: string;
}

/** The QR image of a link: 320 pixels, margin 1, correction level H, black on white; null when it cannot be made. */
export async function qrImageOf(link: string): Promise<string | null> {
  try {
    return await qrDataUrl(link, { width: 320, margin: 1, errorCorrectionLevel: 'H', color: { dark: '#000000', light: '#ffffff' } });
  } catch {
    return null;
  }
}

/** The A4 sheet of table labels, every text escaped. */
export function labelSheet(store: string, labels: readonly TableLabel[]): string {
  const cards = labels.map((l) => `
    <div class="label">
      <div class="store">${escapeHtml(store || 'المتجر')}</div>
      <div class="table">${escapeHtml(l.table)}</div>
      <div class="area">${escapeHtml(l.area)}</div>
      ${l.image ? `<img src="${escapeHtml(l.image)}" alt="">` : '<div class="noqr">تعذّر توليد الباركود</div>'}
      <div class="hint">امسح الرمز لتصفّح القائمة</div>
    </div>`).join('');
  return `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>${escapeHtml(store || 'المتجر')}</title><style>
    @page { size: A4; margin: 10mm; }
    body { margin: 0; font-family: sans-serif; direction: rtl; }
    .sheet { display: flex; flex-wrap: wrap; gap: 8mm; }
    .label { width: 85mm; box-sizing: border-box; border: 1px dashed #555; padding: 6mm; text-align: center; break-inside: avoid; page-break-inside: avoid; }
    .store { font-weight: 700; font-size: 14pt; }
    .table { font-size: 34pt; font-weight: 800; line-height: 1.2; }
    .area { font-size: 12pt; color: #444; }
    img, .noqr { width: 45mm; height: 45mm; margin: 3mm auto; display: block; }
    .hint { font-size: 10pt; }
  </style></head><body><div class="sheet">${cards}</div></body></html>`;
}
