import { escapeHtml } from '../../../printing/receipt/receipt-html';
import { AuditSection, CashAuditPayload, DetailTable, auditSections, currencyRows, detailTables } from '../../../domain/shifts/cash-audit/cash-audit-layout';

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
