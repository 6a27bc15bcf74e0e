import { escapeHtml } from '../../../printing/receipt/receipt-html';
import { AuditSection, CashAuditPayload, DetailTable, auditSections, currencyRows, detailTables } from './cash-audit-layout';

export type AuditDocument = 'voucher1' | 'voucher2' | 'a4';

export interface AuditFormat {
  decimals: number;
  money: (v: unknown) => string;
}

const section = (s: AuditSection, f: AuditFormat) => `<section><h3>${escapeHtml(s.title)}</h3><table>${s.lines.map((l) =>
  `<tr${l.strong ? ' class="strong"' : ''}><td>${escapeHtml(l.label)}</td><td class="num">${escapeHtml(f.money(l.value))}</td></tr>`).join('')}</table></section>`;

const detail = (t: DetailTable, f: AuditFormat) => `<section data-table="${escapeHtml(t.title)}"><h3>${escapeHtml(t.title)}</h3><table class="grid">
<thead><tr>${t.headers.map((h) => `<th>${escapeHtml(h)}</th>`).join('')}</tr></thead><tbody>
${t.rows.map((r) => `<tr class="detail-row">${r.map((c, i) => `<td${i === r.length - 1 ? ' class="num"' : ''}>${escapeHtml(i === r.length - 1 ? f.money(c) : c)}</td>`).join('')}</tr>`).join('')}
${t.rest ? `<tr class="rest-row"><td colspan="${t.headers.length - 1}">${escapeHtml(t.rest.label)}</td><td class="num">${escapeHtml(f.money(t.rest.sum))}</td></tr>` : ''}
${!t.rows.length ? `<tr><td colspan="${t.headers.length}">لا بنود</td></tr>` : ''}</tbody></table></section>`;

function currencies(p: CashAuditPayload): string {
  const rows = currencyRows(p);
  if (!rows.length) return '';
  return `<section><h3>صافي السيولة لكل عملة</h3><table class="grid"><thead><tr><th>العملة</th><th>نقد</th><th>بنك</th><th>صافي السيولة</th><th>صافي المبيعات</th></tr></thead><tbody>
${rows.map((r) => `<tr><td>${escapeHtml(r.code)}</td><td class="num">${r.cash}</td><td class="num">${r.bank}</td><td class="num">${r.liquidity}</td><td class="num">${r.sales}</td></tr>`).join('')}</tbody></table></section>`;
}

function head(p: CashAuditPayload, title: string): string {
  const meta = p.meta ?? {};
  return `<header><h1>${escapeHtml(meta['store_name'] ?? '')}</h1><h2>${escapeHtml(title)}</h2>
<p>${escapeHtml(meta['day_name'] ?? '')} ${escapeHtml(meta['period'] ?? '')} · رقم المطابقة ${escapeHtml(meta['audit_number'] ?? '')}</p></header>`;
}

/** The body of one audit document (for the screen's preview and the printed page). */
export function auditBody(p: CashAuditPayload, doc: AuditDocument, f: AuditFormat): string {
  const s = auditSections(p, f.decimals);
  const tables = detailTables(p, f.decimals).map((t) => detail(t, f)).join('');
  if (doc === 'voucher1') return head(p, 'سند مطابقة السيولة (١)') + [s.sales, s.expenses, s.suppliers, s.grand].map((x) => section(x, f)).join('');
  if (doc === 'voucher2') return head(p, 'سند مطابقة السيولة (٢)') + section(s.debts, f) + currencies(p) + tables;
  return head(p, 'تقرير مطابقة السيولة') + `<div class="cols">${[s.sales, s.expenses, s.suppliers, s.debts].map((x) => section(x, f)).join('')}</div>`
    + section(s.grand, f) + currencies(p) + tables
    + `<footer><p class="stamp">ختم المحل</p><div class="signs"><span>توقيع المحاسب: ................</span><span>توقيع المعتمِد ${escapeHtml(p.meta?.['approver'] ?? '')}: ................</span></div></footer>`;
}

const STYLE = `body { font-family: 'KestoSar', 'IBM Plex Sans Arabic', 'Tajawal', sans-serif; color: #000; margin: 0; }
h1 { font-size: 1.25em; text-align: center; margin: 0; } h2 { font-size: 1.05em; text-align: center; margin: 2px 0; } h3 { font-size: 1em; margin: 10px 0 4px; }
header p { text-align: center; margin: 2px 0 6px; } table { width: 100%; border-collapse: collapse; } td, th { padding: 2px 3px; border-bottom: 1px dotted #888; text-align: start; }
.num { text-align: left; direction: ltr; white-space: nowrap; } .strong td { font-weight: 700; } .rest-row td { font-weight: 700; border-top: 1px solid #000; }
.grid th { border-bottom: 1px solid #000; } .cols { display: grid; grid-template-columns: 1fr 1fr; gap: 0 18px; }
footer { margin-top: 28px; } .stamp { text-align: center; font-weight: 700; } .signs { display: flex; justify-content: space-between; margin-top: 30px; }
.page-break { break-after: page; }`;

/** A printable page of one or more audit documents: thermal vouchers at 80 mm, or the A4 page. */
export function auditPage(p: CashAuditPayload, docs: readonly AuditDocument[], f: AuditFormat): string {
  const a4 = docs.includes('a4');
  const page = a4 ? '@page { size: A4; margin: 12mm; } body { font-size: 12px; }' : '@page { size: 80mm auto; margin: 3mm; } body { font-size: 11px; width: 74mm; }';
  const body = docs.map((d, i) => `<div class="${i < docs.length - 1 ? 'page-break' : ''}">${auditBody(p, d, f)}</div>`).join('');
  return `<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>مطابقة السيولة</title><style>${page}${STYLE}</style></head><body>${body}</body></html>`;
}
