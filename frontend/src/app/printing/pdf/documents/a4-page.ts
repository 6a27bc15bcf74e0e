import { A4_FONT, DocDefinition } from '../pdf-engine';
import { contactLine, DEFAULT_STORE_NAME, DocumentContext, INK, LINES, MUTED, printedAt, RED } from './document-context';
import { PRODUCT_MARK_COLOUR, PRODUCT_MARK_RATIO } from './product-mark';

export type Content = unknown;
export const A4_TEXT_WIDTH = 515;

export const CANCELLED_BAND = 'مستند ملغى — لا أثر له في الأرصدة';
export const LOCAL_ONLY_F = 'محفوظة على الجهاز — لم تصل الخادم بعد';
export const LOCAL_ONLY_M = 'محفوظ على الجهاز — لم يصل الخادم بعد';

export interface A4Options {
  title: string;
  reference?: string;
  /** Label and value pairs; the first reads rightmost. */
  meta?: [string, string][];
  body: Content[];
  cancelled?: boolean;
  /** The device-only band, when the document has not reached the server. */
  localOnly?: string | null;
}

/** A box around a short text, lines in a colour. */
export function boxed(label: string, color: string, fontSize = 9): Content {
  return {
    table: { widths: ['auto'], body: [[{ text: label, color, bold: true, fontSize }]] },
    layout: { hLineColor: () => color, vLineColor: () => color, hLineWidth: () => 0.8, vLineWidth: () => 0.8 },
  };
}

export function band(label: string, color: string): Content {
  return {
    table: { widths: ['*'], body: [[{ text: label, color: '#ffffff', bold: true, alignment: 'center', fillColor: color }]] },
    layout: 'noBorders', margin: [0, 0, 0, 8],
  };
}

/** A table of rows under a head in the accent colour; columns read left to right, the first column is the leftmost. */
export function itemTable(ctx: DocumentContext, widths: (number | string)[], head: string[], rows: Content[][]): Content {
  const accent = ctx.branding.accent;
  return {
    table: {
      headerRows: 1, widths,
      body: [head.map((h) => ({ text: h, color: '#ffffff', bold: true, fontSize: 10, fillColor: accent, alignment: 'center' })), ...rows],
    },
    layout: {
      hLineWidth: (i: number, node: { table: { body: unknown[] } }) => (i === 0 || i === 1 || i === node.table.body.length ? 0 : 0.6),
      vLineWidth: () => 0, hLineColor: () => LINES,
      paddingTop: () => 6, paddingBottom: () => 6, paddingLeft: () => 4, paddingRight: () => 4,
    },
    margin: [0, 6, 0, 8],
  };
}

export interface TotalRow {
  label: string;
  value: string;
  final?: boolean;
  color?: string;
}

/** Totals: the value on the left, the label on the right; the final line larger. */
export function totalsBlock(rows: TotalRow[], width = 260): Content {
  return {
    columns: [
      {
        width,
        table: {
          widths: ['*', '*'],
          body: rows.map((r) => [
            { text: r.value, fontSize: r.final ? 14 : 11, bold: !!r.final, color: r.color ?? INK, alignment: 'left' },
            { text: r.label, fontSize: r.final ? 12 : 10, color: r.final ? INK : MUTED, alignment: 'right' },
          ]),
        },
        layout: 'noBorders',
      },
      { width: '*', text: '' },
    ],
    margin: [0, 4, 0, 8],
  };
}

export function metaRow(meta: [string, string][]): Content {
  const cells = meta.filter(([, v]) => v !== '').map(([label, value]) => ({
    text: [{ text: label + ': ', color: MUTED }, { text: value, bold: true }], alignment: 'right', fontSize: 10,
  }));
  return { columns: cells.reverse(), columnGap: 10, margin: [0, 6, 0, 8] };
}

export function note(label: string, value: string): Content {
  return value ? { text: [{ text: label, bold: true }, { text: value }], alignment: 'right', margin: [0, 6, 0, 0] } : null;
}

function head(ctx: DocumentContext, o: A4Options): Content {
  const b = ctx.branding;
  const left: Content[] = [
    { text: o.title, color: b.accent, fontSize: 15, bold: true },
    o.reference ? { text: 'رقم: ' + o.reference, fontSize: 10 } : null,
    { text: 'تاريخ الطباعة: ' + printedAt(ctx), fontSize: 8.5, color: MUTED },
    b.showCertifiedLabel && b.certifiedLabel ? { ...(boxed(b.certifiedLabel, b.accent) as object), margin: [0, 4, 0, 0] } : null,
  ].filter(Boolean);
  const right: Content[] = [
    { text: b.storeName || DEFAULT_STORE_NAME, fontSize: 20, bold: true, alignment: 'right' },
    contactLine(b) ? { text: contactLine(b), fontSize: 9, color: MUTED, alignment: 'right' } : null,
    b.taxNumber ? { text: 'الرقم الضريبي: ' + b.taxNumber, fontSize: 9, color: MUTED, alignment: 'right' } : null,
  ].filter(Boolean);
  const columns: Content[] = [{ width: '*', stack: left }, { width: '*', stack: right }];
  if (b.showLogo && b.logo) columns.push({ width: 100, image: b.logo, fit: [100, 56], alignment: 'right' });
  return { columns, columnGap: 10 };
}

function foot(ctx: DocumentContext, title: string) {
  const b = ctx.branding;
  const noteText = b.showTaxDisclaimer && b.taxDisclaimer ? b.taxDisclaimer : `${b.storeName || DEFAULT_STORE_NAME} — ${title}`;
  return (page: number, pages: number): Content => ({
    margin: [40, 14, 40, 0],
    stack: [
      { canvas: [{ type: 'line', x1: 0, y1: 0, x2: A4_TEXT_WIDTH, y2: 0, lineWidth: 0.5, lineColor: LINES }] },
      {
        margin: [0, 6, 0, 0],
        columns: [
          b.qrImage ? { width: 44, image: b.qrImage, fit: [44, 44] } : { width: 44, text: '' },
          {
            width: '*',
            stack: ([
              { text: noteText, fontSize: 8, color: MUTED, alignment: 'center' },
              { svg: PRODUCT_MARK_COLOUR, width: 16 * PRODUCT_MARK_RATIO, alignment: 'center', margin: [0, 2, 0, 0] },
              b.poweredBy ? { text: b.poweredBy, fontSize: 7.5, color: MUTED, alignment: 'center' } : null,
            ] as Content[]).filter(Boolean),
          },
          { width: 90, text: `صفحة ${page} من ${pages}`, fontSize: 8, color: MUTED, alignment: 'right' },
        ],
      },
    ],
  });
}

/** An A4 document with the shop's head, meta fields and foot on every page. */
export function a4Document(ctx: DocumentContext, o: A4Options): DocDefinition {
  const b = ctx.branding;
  const content: Content[] = [
    head(ctx, o),
    { canvas: [{ type: 'line', x1: 0, y1: 0, x2: A4_TEXT_WIDTH, y2: 0, lineWidth: 1.5, lineColor: b.accent }], margin: [0, 8, 0, 0] },
    o.meta?.length ? metaRow(o.meta) : { text: '', margin: [0, 6, 0, 0] },
    o.cancelled ? band(CANCELLED_BAND, RED) : null,
    o.localOnly ? { text: o.localOnly, color: MUTED, alignment: 'center', fontSize: 9, margin: [0, 0, 0, 6] } : null,
    ...o.body,
  ].filter((c) => c !== null && c !== undefined);
  return {
    pageSize: 'A4',
    pageMargins: [40, 40, 40, 78],
    info: { title: o.title },
    defaultStyle: { font: A4_FONT, fontSize: 10, color: INK },
    content,
    footer: foot(ctx, o.title),
  };
}
