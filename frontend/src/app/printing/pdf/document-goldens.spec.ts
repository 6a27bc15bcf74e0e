import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { cashAuditA4, cashAuditThermal } from './documents/cash-audit-documents';
import { DocumentContext } from './documents/document-context';
import { expenseSlip, expenseVoucher } from './documents/expense-documents';
import { kitchenTicket, preBill } from './documents/kitchen-documents';
import { purchaseInvoice, purchaseReceipt } from './documents/purchase-documents';
import { saleReturnInvoice, saleReturnReceipt } from './documents/return-documents';
import { saleInvoice, saleReceipt } from './documents/sale-documents';
import { shiftThermalReport } from './documents/shift-report';
import { clientVoucherSlip, paymentVoucher } from './documents/voucher-documents';
import { DocDefinition, PdfEngine, PdfGenerator } from './pdf-engine';
import { CASH_AUDIT, EXPENSE, fixedContext, KITCHEN_TICKET, PRE_BILL, PURCHASE, SALE, SALE_RETURN, SHIFT, VOUCHER } from './testing/fixtures';

// Each document is built from fixed records and clock, drawn by pdftoppm and
// compared with the checked-in image a person has read (Arabic joined, right
// to left, digits in order). KESTO_UPDATE_GOLDENS=1 writes the images anew.
const GOLDENS = 'src/app/printing/pdf/goldens';
const OUT = '../test-artifacts/pdf-goldens';
/** A4 pages at 60 dpi; the narrow rolls at 110 so that their small print can be read. */
const resolution = (name: string) => (name.endsWith('-a4') ? '60' : '110');
/** Share of pixels that may differ by more than the fuzz (anti-aliasing across versions). */
const TOLERANCE = 0.004;

type Build = (ctx: DocumentContext) => DocDefinition;
const A4: [string, Build][] = [
  ['sale-invoice', (c) => saleInvoice(c, SALE)],
  ['proforma-invoice', (c) => saleInvoice(c, { ...SALE, proforma: true, proforma_ref: 'P-12' })],
  ['sale-return-invoice', (c) => saleReturnInvoice(c, SALE_RETURN)],
  ['purchase-invoice', (c) => purchaseInvoice(c, PURCHASE)],
  ['payment-voucher', (c) => paymentVoucher(c, VOUCHER)],
  ['expense-voucher', (c) => expenseVoucher(c, { ...EXPENSE, amountInWords: 'فقط مئتان وخمسة وأربعون شيكلاً وخمسون أغورة لا غير' })],
  ['cash-audit', (c) => cashAuditA4(c, CASH_AUDIT)],
];
const THERMAL: [string, Build][] = [
  ['sale-receipt', (c) => saleReceipt(c, SALE)],
  ['proforma-receipt', (c) => saleReceipt(c, { ...SALE, proforma: true, proforma_ref: 'P-12' })],
  ['sale-return-receipt', (c) => saleReturnReceipt(c, { ...SALE_RETURN, is_cancelled: true })],
  ['purchase-receipt', (c) => purchaseReceipt(c, PURCHASE)],
  ['voucher-slip', (c) => clientVoucherSlip(c, VOUCHER)],
  ['shift-report', (c) => shiftThermalReport(c, SHIFT)],
  ['kitchen-ticket', (c) => kitchenTicket(c, KITCHEN_TICKET)],
  ['pre-bill', (c) => preBill(c, PRE_BILL)],
  ['expense-slip', (c) => expenseSlip(c, { ...EXPENSE, serial: '', pendingSync: true })],
  ['cash-audit-vouchers', (c) => cashAuditThermal(c, CASH_AUDIT)],
];
const CASES: [string, Build, DocumentContext][] = [
  ...A4.map(([name, build]) => [`${name}-a4`, build, fixedContext()] as [string, Build, DocumentContext]),
  ...THERMAL.flatMap(([name, build]) => (['80mm', '58mm'] as const).map((paper) => [`${name}-${paper}`, build, fixedContext(paper)] as [string, Build, DocumentContext])),
];

let engine: PdfEngine;

beforeAll(() => {
  execFileSync(process.execPath, ['tools/pdf-fonts.mjs']);
  mkdirSync(OUT, { recursive: true });
  engine = new PdfEngine(async () => ((await import('pdfmake/build/pdfmake')) as unknown as { default: PdfGenerator }).default,
    async (family) => JSON.parse(readFileSync(`public/assets/fonts/${family}.json`, 'utf8')));
});

function differingPixels(a: string, b: string): { differing: number; total: number } {
  const run = spawnSync('compare', ['-metric', 'AE', '-fuzz', '12%', a, b, 'null:'], { encoding: 'utf8' });
  const differing = Number(run.stderr.trim().split(/\s/)[0]);
  const size = spawnSync('identify', ['-format', '%w %h', b], { encoding: 'utf8' }).stdout.trim().split(' ').map(Number);
  return { differing: Number.isFinite(differing) ? differing : Infinity, total: size[0] * size[1] };
}

describe('document images', () => {
  it.each(CASES)('%s reads as its checked-in image', async (name, build, ctx) => {
    const pdf = `${OUT}/${name}.pdf`;
    writeFileSync(pdf, await engine.build(build(ctx)));
    execFileSync('pdftoppm', ['-r', resolution(name), '-png', '-singlefile', pdf, `${OUT}/${name}`]);
    const image = `${OUT}/${name}.png`;
    const golden = `${GOLDENS}/${name}.png`;
    if (process.env['KESTO_UPDATE_GOLDENS'] === '1' || !existsSync(golden)) {
      mkdirSync(GOLDENS, { recursive: true });
      copyFileSync(image, golden);
      if (process.env['KESTO_UPDATE_GOLDENS'] !== '1') throw new Error(`no checked-in image for ${name}; wrote ${golden}, read it and commit it`);
    }
    const { differing, total } = differingPixels(golden, image);
    expect(differing / total).toBeLessThanOrEqual(TOLERANCE);
  }, 30_000);
});

describe('records with missing fields', () => {
  it.each([
    ['an audit without sections or tables (A4)', () => cashAuditA4(fixedContext(), {})],
    ['an audit without sections or tables (thermal)', () => cashAuditThermal(fixedContext('58mm'), { meta: {} })],
    ['an expense with only an amount (A4)', () => expenseVoucher(fixedContext(), { amount: '5' })],
    ['an expense with nothing (thermal)', () => expenseSlip(fixedContext(), {})],
  ])('%s still builds a whole PDF', async (_name, build) => {
    const pdf = Buffer.from(await engine.build(build())).toString('latin1');
    expect(pdf.startsWith('%PDF-')).toBe(true);
    expect(pdf.trimEnd().endsWith('%%EOF')).toBe(true);
  });
});

describe('the A4 cash audit', () => {
  // The number's digits differ in width: the last day of a year and of other months must not break it over two lines.
  it.each(['CA-20261231', 'CA-20260314', 'CA-20271111', 'CA-20260808'])('keeps %s on one line', async (number) => {
    const pdf = `${OUT}/cash-audit-number-${number}.pdf`;
    writeFileSync(pdf, await engine.build(cashAuditA4(fixedContext(), { ...CASH_AUDIT, meta: { ...CASH_AUDIT.meta, audit_number: number } })));
    const lines = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).split('\n');
    expect(lines.some((line) => line.includes(number))).toBe(true);
  }, 30_000);
});
