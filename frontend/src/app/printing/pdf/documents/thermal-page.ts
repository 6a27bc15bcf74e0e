import { DocDefinition, THERMAL_FONT } from '../pdf-engine';
import { Content, TotalRow } from './a4-page';
import { contactLine, DEFAULT_STORE_NAME, DocumentContext, INK, MUTED } from './document-context';
import { PRODUCT_MARK_BLACK, PRODUCT_MARK_RATIO } from './product-mark';

export function thermalWidth(ctx: DocumentContext): number {
  return ctx.paper === '58mm' ? 164 : 226;
}

function side(ctx: DocumentContext): number {
  return ctx.paper === '58mm' ? 17 : 14;
}

/** The width between the side margins. */
export function thermalTextWidth(ctx: DocumentContext): number {
  return thermalWidth(ctx) - 2 * side(ctx);
}

export function dashedRule(ctx: DocumentContext): Content {
  return { canvas: [{ type: 'line', x1: 0, y1: 0, x2: thermalTextWidth(ctx), y2: 0, lineWidth: 0.8, dash: { length: 3, space: 2 } }], margin: [0, 4, 0, 4] };
}

export function solidRule(ctx: DocumentContext): Content {
  return { canvas: [{ type: 'line', x1: 0, y1: 0, x2: thermalTextWidth(ctx), y2: 0, lineWidth: 1.2 }], margin: [0, 4, 0, 4] };
}

/** A label on the right and its value on the left. */
export function labelValue(label: string, value: string, options: { bold?: boolean; fontSize?: number; color?: string } = {}): Content {
  return {
    columns: [
      { width: 'auto', text: value, noWrap: true, bold: options.bold, fontSize: options.fontSize, color: options.color, alignment: 'left' },
      { width: '*', text: label, bold: options.bold, fontSize: options.fontSize, alignment: 'right' },
    ],
    columnGap: 6,
  };
}

export function thermalTotals(rows: TotalRow[]): Content[] {
  return rows.map((r) => labelValue(r.label, r.value, r.final ? { bold: true, fontSize: 12, color: r.color } : { color: r.color }));
}

export function centred(value: string, options: Record<string, unknown> = {}): Content {
  return { text: value, alignment: 'center', ...options };
}

export function storeBlock(ctx: DocumentContext): Content {
  const b = ctx.branding;
  const lines: Content[] = [
    centred(b.storeName || DEFAULT_STORE_NAME, { fontSize: ctx.paper === '58mm' ? 12 : 14, bold: true }),
    contactLine(b) ? centred(contactLine(b), { fontSize: 8, color: MUTED }) : null,
    b.taxNumber ? centred('الرقم الضريبي: ' + b.taxNumber, { fontSize: 8, color: MUTED }) : null,
  ].filter(Boolean);
  if (ctx.paper === '80mm' && b.showLogo && b.logoThermal) {
    return { columns: [{ width: '64%', stack: lines }, { width: '36%', image: b.logoThermal, fit: [thermalTextWidth(ctx) * 0.36, 60] }], columnGap: 4 };
  }
  return { stack: lines };
}

export function certifiedBox(ctx: DocumentContext): Content {
  const b = ctx.branding;
  if (!b.showCertifiedLabel || !b.certifiedLabel) return null;
  return {
    columns: [
      { width: '*', text: '' },
      { width: 'auto', table: { body: [[{ text: b.certifiedLabel, bold: true, fontSize: 8 }]] }, layout: { hLineWidth: () => 0.8, vLineWidth: () => 0.8 } },
      { width: '*', text: '' },
    ],
    margin: [0, 4, 0, 0],
  };
}

export function productMarkLine(ctx: DocumentContext): Content {
  const b = ctx.branding;
  return {
    stack: [
      { svg: PRODUCT_MARK_BLACK, width: 14 * PRODUCT_MARK_RATIO, alignment: 'center' },
      b.poweredBy ? { text: b.poweredBy, fontSize: 7, alignment: 'center' } : null,
    ].filter(Boolean),
    margin: [0, 2, 0, 0],
  };
}

export interface ThermalOptions {
  title: string;
  body: Content[];
  /** Receipts and slips end with the footer note and the certified label; reports only with the mark. */
  footerNote?: boolean;
  storeBlock?: boolean;
  fontSize?: number;
}

/** A thermal roll page as tall as its content. */
export function thermalDocument(ctx: DocumentContext, o: ThermalOptions): DocDefinition {
  const footer = o.footerNote !== false;
  const content: Content[] = [
    o.storeBlock === false ? null : storeBlock(ctx),
    ...o.body,
    footer && ctx.branding.footerNote ? centred(ctx.branding.footerNote, { bold: true, margin: [0, 6, 0, 0] }) : null,
    footer ? certifiedBox(ctx) : null,
    dashedRule(ctx),
    productMarkLine(ctx),
  ].filter((c) => c !== null && c !== undefined);
  return {
    pageSize: { width: thermalWidth(ctx), height: 'auto' },
    pageMargins: [side(ctx), 2, side(ctx), 4],
    info: { title: o.title },
    defaultStyle: { font: THERMAL_FONT, fontSize: o.fontSize ?? 9, lineHeight: 1.15, color: INK },
    content,
  };
}
