import { escapeHtml } from '../../printing/receipt/receipt-html';
import { reportTotals } from '../../domain/shifts/local-shift-report';
import { expectedBreakdown } from './shift-screen-texts';
import { ShiftReport } from '../../domain/shifts/shift-types';

export const A4_FOOTER = 'نظام كستو المحاسبي • تقرير محاسبي رسمي لإقفال الوردية';

export interface ReportFormat {
  storeName: string;
  money: (v: unknown) => string;
  dateTime: (v: unknown) => string;
}

const PAGE = '@page { size: A4; margin: 14mm; } body { font-size: 13px; } .wrap { max-width: 180mm; margin: 0 auto; }';

/** The Z report as a printable A4 page. */
export function shiftReportHtml(report: ShiftReport, f: ReportFormat): string {
  const t = reportTotals(report);
  const s = report.shift;
  const rows = expectedBreakdown(t).filter((l) => !(report.figures_hidden && l.key === 'expected_cash'));
  const line = (label: string, value: string, strong = false) =>
    `<tr${strong ? ' class="strong"' : ''}><td>${escapeHtml(label)}</td><td class="num">${escapeHtml(value)}</td></tr>`;
  const body = [
    `<h1>${escapeHtml(f.storeName)}</h1>`,
    `<h2>تقرير إقفال الوردية رقم ${escapeHtml(s.shift_number ?? '')}</h2>`,
    `<p>${escapeHtml(s.user_name ?? '')} · ${escapeHtml(s.warehouse_name ?? '')}</p>`,
    `<p>من ${escapeHtml(f.dateTime(s.opened_at))}${s.closed_at ? ' إلى ' + escapeHtml(f.dateTime(s.closed_at)) : ''}</p>`,
    report.warning ? `<p class="warn">${escapeHtml(report.warning)}</p>` : '',
    '<table>',
    ...rows.map((l) => line(`${l.sign === '=' ? '' : l.sign ? `(${l.sign}) ` : ''}${l.label}`, f.money(l.value), l.sign === '=')),
    t.counted_cash !== undefined && t.counted_cash !== null ? line('النقد المعدود', f.money(t.counted_cash), true) : '',
    !report.variance_hidden && t.variance !== undefined && t.variance !== null ? line(`الفرق (${t.variance_label ?? ''})`, f.money(t.variance), true) : '',
    line('مبيعات بنكية', f.money(t.total_bank_sales ?? '0')),
    line('مبيعات آجلة', f.money(t.total_credit_sales ?? '0')),
    line('عدد المستندات', String(t.documents_count ?? 0)),
    '</table>',
    `<footer>${escapeHtml(A4_FOOTER)}</footer>`,
  ].join('');
  return `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>${escapeHtml('تقرير الوردية ' + (s.shift_number ?? ''))}</title>
<style>${PAGE} body { font-family: 'KestoSar', 'IBM Plex Sans Arabic', 'Tajawal', sans-serif; color: #000; }
h1 { font-size: 1.3em; text-align: center; margin: 0 0 4px; } h2 { font-size: 1.1em; text-align: center; margin: 0 0 6px; }
p { margin: 2px 0; text-align: center; } .warn { border: 1px dashed #000; padding: 4px; }
table { width: 100%; border-collapse: collapse; margin-top: 8px; } td { padding: 3px 2px; border-bottom: 1px dotted #999; }
.num { text-align: left; direction: ltr; white-space: nowrap; } .strong td { font-weight: 700; border-top: 1px solid #000; }
footer { margin-top: 24px; padding-top: 8px; border-top: 1px solid #000; text-align: center; font-size: .9em; }</style></head>
<body><div class="wrap">${body}</div></body></html>`;
}

export const POPUP_BLOCKED = 'يرجى السماح بالنوافذ المنبثقة للطباعة';

/**
 * Opens a page in a new window and prints it once it has loaded. Called in
 * the click itself (a window opened after an await is blocked); answers the
 * refusal text when the window was blocked.
 */
export function printInNewWindow(win: Window, html: string): string | null {
  const popup = win.open('', '_blank');
  if (!popup) return POPUP_BLOCKED;
  popup.document.open();
  popup.document.write(html);
  popup.document.close();
  const print = () => {
    popup.focus();
    popup.print();
  };
  if (popup.document.readyState === 'complete') popup.setTimeout(print, 250);
  else popup.addEventListener('load', print, { once: true });
  return null;
}
