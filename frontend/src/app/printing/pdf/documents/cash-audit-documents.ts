import { addMoney, moneyToText, toThousandthsOr } from '../../../core/money';
import {
  AuditSection, CashAuditPayload, DetailTable, auditSections, currencyRows, detailTables,
} from '../../../domain/shifts/cash-audit/cash-audit-layout';
import { DocDefinition, THERMAL_FONT } from '../pdf-engine';
import { Content } from './a4-page';
import { DEFAULT_STORE_NAME, DocumentContext, INK, LINES, formatStamp, money } from './document-context';
import { centred, dashedRule, labelValue, solidRule, thermalDocument } from './thermal-page';

export type CashAuditPart = 'all' | 'voucher1' | 'voucher2';

export const CUT_LINE = '- - - - - خط قص القسيمة - - - - -';
const A4_SIGNATURES = ['توقيع المحاسب المسؤول', 'توقيع المدير / المعتمد', 'ختم الإدارة المالية'];

const metaText = (audit: CashAuditPayload, key: string): string => {
  const v = audit.meta?.[key];
  return typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '';
};

const storeName = (ctx: DocumentContext, audit: CashAuditPayload) => metaText(audit, 'store_name') || ctx.branding.storeName || DEFAULT_STORE_NAME;

/** A section's heading and its label and value rows, the totals bold. */
function thermalSection(ctx: DocumentContext, s: AuditSection): Content[] {
  return [
    { text: s.title, bold: true, fontSize: 10, alignment: 'right', margin: [0, 6, 0, 2] },
    ...s.lines.map((l) => labelValue(l.label, money(ctx, l.value), { bold: l.strong })),
  ];
}

/** A line of white text on black, for the audit number. */
function inverse(value: string, fontSize = 11): Content {
  return {
    table: { widths: ['*'], body: [[{ text: value, color: '#ffffff', fillColor: '#000000', bold: true, alignment: 'center', fontSize }]] },
    layout: 'noBorders', margin: [0, 2, 0, 4],
  };
}

function framed(body: Content[], lineWidth = 1): Content {
  return {
    table: { widths: ['*'], body: [[{ stack: body }]] },
    layout: { hLineWidth: () => lineWidth, vLineWidth: () => lineWidth, paddingLeft: () => 4, paddingRight: () => 4, paddingTop: () => 2, paddingBottom: () => 4 },
    margin: [0, 6, 0, 2],
  };
}

function signatures(labels: string[], margin: number[] = [0, 14, 0, 0]): Content {
  return {
    columns: [...labels].reverse().map((label) => ({
      stack: [{ text: label, alignment: 'center', bold: true }, { text: '....................', alignment: 'center', margin: [0, 16, 0, 0] }],
    })),
    columnGap: 8, margin,
  };
}

/** The sum of every row of a detail table, also those folded into its summary row. */
function tableTotal(rows: readonly Record<string, unknown>[] | undefined, decimals: number): string {
  return moneyToText(addMoney(...(rows ?? []).map((r) => toThousandthsOr(r['amount'], 0))), decimals);
}

/**
 * A detail table: the first header reads rightmost, the amount last on the
 * left; the kept rows, the summary row of the others and the total row.
 */
function detailBlock(ctx: DocumentContext, t: DetailTable, total: string, fontSize: number): Content[] {
  const columns = t.headers.length;
  const cells = (row: string[], bold = false, amount = true) => row.map((c, i) => ({
    text: amount && i === columns - 1 ? money(ctx, c) : c, bold, fontSize, alignment: i === columns - 1 ? 'left' : 'right', noWrap: i === columns - 1,
  })).reverse();
  // The label spans every column but the amount's; a span runs rightwards, so it starts beside the amount.
  const span = (label: string, value: string, fill?: string): Content[] => [
    { text: money(ctx, value), bold: true, fontSize, alignment: 'left', noWrap: true, fillColor: fill },
    { text: label, bold: true, fontSize, alignment: 'right', colSpan: columns - 1, fillColor: fill },
    ...Array(columns - 2).fill({}),
  ];
  const body: Content[][] = [
    cells(t.headers, true, false).map((c) => ({ ...c, fillColor: LINES })),
    ...(t.rows.length ? t.rows.map((r) => cells(r)) : [[{ text: 'لا بنود', colSpan: columns, alignment: 'center', fontSize }, ...Array(columns - 1).fill({})]]),
    ...(t.rest ? [span(t.rest.label, t.rest.sum)] : []),
    span('الإجمالي', total, LINES),
  ];
  return [
    { text: t.title, bold: true, fontSize: fontSize + 1.5, alignment: 'right', margin: [0, 6, 0, 2] },
    {
      table: { headerRows: 1, widths: [...Array(columns - 1).fill('*'), 'auto'].reverse(), body },
      layout: { hLineWidth: () => 0.5, vLineWidth: () => 0.5, hLineColor: () => INK, vLineColor: () => INK, paddingLeft: () => 2, paddingRight: () => 2 },
    },
  ];
}

function detailBlocks(ctx: DocumentContext, audit: CashAuditPayload, fontSize: number): Content[] {
  const d = audit.details ?? {};
  const sources = [d.cash_expenses, d.bank_expenses, d.payroll, d.suppliers];
  return detailTables(audit, ctx.decimals).flatMap((t, i) => detailBlock(ctx, t, tableTotal(sources[i], ctx.decimals), fontSize));
}

function currencyBlock(ctx: DocumentContext, audit: CashAuditPayload, fontSize: number): Content[] {
  const rows = currencyRows(audit);
  if (!rows.length) return [];
  const head = ['العملة', 'نقد', 'بنك', 'صافي السيولة', 'صافي المبيعات'];
  return [
    { text: 'صافي السيولة لكل عملة', bold: true, fontSize: fontSize + 1.5, alignment: 'right', margin: [0, 6, 0, 2] },
    {
      table: {
        headerRows: 1, widths: ['*', '*', '*', '*', 'auto'],
        body: [head, ...rows.map((r) => [r.code, r.cash, r.bank, r.liquidity, r.sales])]
          .map((row, n) => row.map((c) => ({ text: c, fontSize, bold: n === 0, alignment: 'center', ...(n === 0 ? { fillColor: LINES } : {}) })).reverse()),
      },
      layout: { hLineWidth: () => 0.5, vLineWidth: () => 0.5 },
    },
  ];
}

function shiftNote(audit: CashAuditPayload): Content {
  const note = metaText(audit, 'shift_note');
  return note ? { text: [{ text: 'ملاحظة الوردية: ', bold: true }, { text: note }], alignment: 'right', margin: [0, 6, 0, 0] } : null;
}

function firstSlip(ctx: DocumentContext, audit: CashAuditPayload): Content[] {
  const s = auditSections(audit, ctx.decimals);
  return [
    centred(storeName(ctx, audit), { bold: true, fontSize: ctx.paper === '58mm' ? 12 : 14 }),
    centred('سند مطابقة السيولة (1)', { bold: true, fontSize: 11 }),
    inverse(metaText(audit, 'audit_number') || '-'),
    labelValue('الفترة', metaText(audit, 'period')),
    labelValue('اليوم', metaText(audit, 'day_name')),
    labelValue('المعتمد', metaText(audit, 'approver')),
    labelValue('تاريخ السحب', formatStamp(ctx, audit.meta?.['extracted_at'] ?? ctx.now)),
    solidRule(ctx),
    ...thermalSection(ctx, s.sales),
    ...thermalSection(ctx, s.expenses),
    ...thermalSection(ctx, s.suppliers),
    framed(thermalSection(ctx, s.grand), 1.4),
    ...thermalSection(ctx, s.debts),
    shiftNote(audit),
    signatures(['توقيع المعتمد', 'توقيع المحاسب']),
  ];
}

function secondSlip(ctx: DocumentContext, audit: CashAuditPayload): Content[] {
  return [
    centred(storeName(ctx, audit), { bold: true, fontSize: ctx.paper === '58mm' ? 12 : 14 }),
    centred('سند مطابقة السيولة (2)', { bold: true, fontSize: 11 }),
    centred('# ' + (metaText(audit, 'audit_number') || '-'), { bold: true }),
    solidRule(ctx),
    ...currencyBlock(ctx, audit, ctx.paper === '58mm' ? 6 : 7),
    ...detailBlocks(ctx, audit, ctx.paper === '58mm' ? 6 : 7),
    centred('تاريخ السحب: ' + formatStamp(ctx, audit.meta?.['extracted_at'] ?? ctx.now), { fontSize: 8, margin: [0, 6, 0, 0] }),
  ];
}

/** The audit's thermal vouchers: the first, the second, or both with a cut line between them. */
export function cashAuditThermal(ctx: DocumentContext, audit: CashAuditPayload, part: CashAuditPart = 'all'): DocDefinition {
  const body = part === 'voucher1' ? firstSlip(ctx, audit)
    : part === 'voucher2' ? secondSlip(ctx, audit)
      : [...firstSlip(ctx, audit), dashedRule(ctx), centred(CUT_LINE, { fontSize: 8, margin: [0, 2, 0, 6] }), ...secondSlip(ctx, audit)];
  return thermalDocument(ctx, { title: 'مطابقة السيولة - ' + metaText(audit, 'audit_number'), body, footerNote: false, storeBlock: false });
}

/** The audit on one A4 page: the sections and the grand card on the left, the four tables on the right. */
export function cashAuditA4(ctx: DocumentContext, audit: CashAuditPayload): DocDefinition {
  const s = auditSections(audit, ctx.decimals);
  const section = (x: AuditSection) => [
    { text: x.title, bold: true, fontSize: 10, alignment: 'right', margin: [0, 6, 0, 2] },
    ...x.lines.map((l) => labelValue(l.label, money(ctx, l.value), { bold: l.strong })),
  ];
  const given = audit.meta?.['signatures'];
  const signs = A4_SIGNATURES.map((fallback, i) => (Array.isArray(given) && typeof given[i] === 'string' && given[i].trim() ? given[i].trim() : fallback));
  const number = metaText(audit, 'audit_number') || '-';
  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: [20, 15, 20, 15],
    info: { title: 'مطابقة السيولة A4 - ' + number },
    defaultStyle: { font: THERMAL_FONT, fontSize: 8, color: INK },
    content: [
      {
        columns: [
          // One line whatever the digits' widths: an auto column may otherwise break the number.
          { width: 'auto', table: { body: [[{ text: number, bold: true, fontSize: 12, noWrap: true, margin: [6, 2, 6, 2] }]] }, layout: { hLineWidth: () => 1.2, vLineWidth: () => 1.2 } },
          {
            width: '*', stack: [
              { text: storeName(ctx, audit), bold: true, fontSize: 16, alignment: 'right' },
              { text: 'تقرير مطابقة السيولة', bold: true, fontSize: 12, alignment: 'right', color: ctx.branding.accent },
            ],
          },
        ],
      },
      {
        columns: [
          { width: '*', text: 'تاريخ الاستخراج: ' + formatStamp(ctx, audit.meta?.['extracted_at'] ?? ctx.now), alignment: 'left' },
          { width: '*', text: 'المعتمد: ' + metaText(audit, 'approver'), alignment: 'center' },
          { width: '*', text: 'الفترة: ' + [metaText(audit, 'day_name'), metaText(audit, 'period')].filter(Boolean).join(' '), alignment: 'right' },
        ],
        margin: [0, 6, 0, 4],
      },
      { canvas: [{ type: 'line', x1: 0, y1: 0, x2: 555, y2: 0, lineWidth: 1.2, lineColor: ctx.branding.accent }], margin: [0, 0, 0, 4] },
      {
        columns: [
          { width: 265, stack: [...section(s.sales), ...section(s.expenses), ...section(s.suppliers), ...section(s.debts), framed(section(s.grand), 1.4), ...currencyBlock(ctx, audit, 7)] },
          { width: 280, stack: detailBlocks(ctx, audit, 7) },
        ],
        columnGap: 10,
      },
      shiftNote(audit),
      signatures(signs, [0, 24, 0, 0]),
    ].filter((c) => c !== null && c !== undefined),
  };
}
