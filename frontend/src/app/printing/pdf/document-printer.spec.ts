import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { DESKTOP_NATIVE_INVOKE } from '../../core/platform/native-invoke';
import { PendingSyncService } from '../../offline/queue/pending-sync.service';
import { DocumentPrinter, NATIVE_PDF_FAILED } from './document-printer';
import { FontFetchError, PdfEngine, PdfGenerator } from './pdf-engine';
import { pdfFileName, toBase64 } from './pdf-output';
import { money } from './documents/document-context';

const PDF = Uint8Array.from([37, 80, 68, 70, 45, 49]);

interface Setup {
  desktop?: boolean;
  prefs?: Record<string, string>;
  fail?: boolean;
  agent?: string;
}

function setup(o: Setup = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    if (o.fail) throw 'no printer';
  });
  const marked: string[] = [];
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      { provide: LOCAL_STORE, useValue: memoryStore(o.prefs ?? {}) },
      { provide: DESKTOP_NATIVE_INVOKE, useValue: o.desktop === false ? null : invoke },
      { provide: StoreSettingsService, useValue: { settings: signal(defaultShopSettings()), shopDecimals: signal(2), brandQrUrl: () => '' } },
      { provide: PendingSyncService, useValue: { markPrintedLocally: async (ref: string) => { marked.push(ref); } } },
    ],
  });
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(o.agent ?? 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)');
  const printer = TestBed.inject(DocumentPrinter);
  vi.spyOn(printer.engine, 'build').mockResolvedValue(PDF);
  const frame = vi.spyOn(printer as unknown as { printInFrame: () => Promise<boolean> }, 'printInFrame').mockResolvedValue(true);
  return { printer, calls, marked, frame };
}

describe('print road', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['silent printing on the desktop', { prefs: { desktopSilentPrint: 'true', desktopPrinterName: 'HP A4' } }, { silent: true, printerName: 'HP A4' }],
    ['silent printing to the default printer', { prefs: { desktopSilentPrint: 'true' } }, { silent: true, printerName: null }],
    ['a Linux desktop without silent printing', { agent: 'Mozilla/5.0 (X11; Linux x86_64)' }, { silent: false, printerName: null }],
  ] as [string, Setup, object][])('%s goes to the native command', async (_name, o, args) => {
    const s = setup(o);
    expect(await s.printer.saleReceipt({ serial: 'S-1' })).toBe(true);
    expect(s.calls).toEqual([{ cmd: 'print_pdf_native', args: { pdfBase64: btoa(String.fromCharCode(...PDF)), ...args } }]);
    expect(s.frame).not.toHaveBeenCalled();
  });

  it.each([
    ['Windows without silent printing', {}],
    ['a browser', { desktop: false, prefs: { desktopSilentPrint: 'true' } }],
  ] as [string, Setup][])('%s prints in the hidden frame', async (_name, o) => {
    const s = setup(o);
    expect(await s.printer.saleReceipt({ serial: 'S-1' })).toBe(true);
    expect(s.calls).toEqual([]);
    expect(s.frame).toHaveBeenCalledOnce();
  });

  it('falls to the browser when the native command fails, and says so on the console', async () => {
    const s = setup({ prefs: { desktopSilentPrint: 'true' }, fail: true });
    expect(await s.printer.saleReceipt({ serial: 'S-1' })).toBe(true);
    expect(console.error).toHaveBeenCalledWith(NATIVE_PDF_FAILED, 'no printer');
    expect(s.frame).toHaveBeenCalledOnce();
  });

  it('a sale through the PDF road marks its local copies printed, a proforma does not', async () => {
    const s = setup({ desktop: false });
    await s.printer.printSaleDocument({ id: 'offline-3', client_uuid: 'u-1', local_receipt_number: ' ', serial: 'L-9', pendingSync: true });
    expect(s.marked).toEqual(['offline-3', 'u-1', 'L-9']);
    await s.printer.printSaleDocument({ id: 'offline-4', proforma: true });
    expect(s.marked).toEqual(['offline-3', 'u-1', 'L-9']);
  });

  it('a return downloaded while the device prints thermal receipts is the A4 notice', async () => {
    const s = setup({ desktop: false });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    await s.printer.printSaleReturn({ serial: 'R-1', amount: '3' }, { download: true });
    const def = vi.mocked(s.printer.engine.build).mock.calls[0][0];
    expect(def['pageSize']).toBe('A4');
    expect(click).toHaveBeenCalledOnce();
  });

  it('a saved return prints under the number the server gave it as its return serial', async () => {
    const s = setup({ desktop: false });
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) { names.push(this.download); });
    await s.printer.printSaleReturn({ id: 9, return_serial: 'RET-0042', amount: '3' }, { download: true });
    expect(names[0]).toContain('RET-0042');
    expect(JSON.stringify(vi.mocked(s.printer.engine.build).mock.calls[0][0])).toContain('RET-0042');
  });
});

describe('fonts and generator', () => {
  it('a failed font fetch fails that document with its status, and the next one tries again', async () => {
    const generator: PdfGenerator = {
      createPdf: () => ({ getBuffer: async () => PDF, getStream: async () => ({}) }),
      addVirtualFileSystem: vi.fn(), addFonts: vi.fn(),
    };
    let status = 404;
    const fonts = vi.fn(async () => {
      if (status !== 200) throw new FontFetchError(status);
      return {};
    });
    const engine = new PdfEngine(async () => generator, fonts);
    await expect(engine.build({ content: [] })).rejects.toThrow('تعذّر جلب خطّ الطباعة (404)');
    status = 200;
    expect(await engine.build({ content: ['نص'] })).toBe(PDF);
    expect(await engine.build({ content: [] })).toBe(PDF);
    expect(fonts).toHaveBeenCalledTimes(4);
    expect(generator.addFonts).toHaveBeenCalledOnce();
  });
});

describe('file names and Base64', () => {
  const at = new Date('2026-03-14T07:30:05Z');
  it.each([
    [['فاتورة', 'S-1024'], 'فاتورة_S-1024_20260314073005.pdf'],
    [['سند قبض', '', null, 'A/B:C*?"<>|\\'], 'سند_قبض_ABC_20260314073005.pdf'],
    [[], 'كستو_20260314073005.pdf'],
  ] as [string[], string][])('%j', (parts, name) => expect(pdfFileName(parts, at)).toBe(name));

  it('turns large PDFs into the same Base64 slice by slice', () => {
    const bytes = Uint8Array.from({ length: 20_000 }, (_, i) => (i * 31) % 256);
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('amounts at the document\'s decimals', () => {
  it.each([
    [{ currency_code: 'JOD' }, '10.125', '10.125'],
    [{ currency_code: 'ILS' }, '10.125', '10.13'],
    [{}, '10.125', '10.13'],
  ] as [Record<string, string>, string, string][])('%j: %s prints %s', (record, amount, shown) => {
    const ctx = setup({ desktop: false }).printer.context(record);
    expect(money(ctx, amount, record['currency_code'])).toContain(shown);
  });
});

describe('attached images', () => {
  it.each([
    [800, 600, 800, 600], [2800, 1400, 1400, 700], [1000, 3000, 467, 1400],
  ])('%i x %i is drawn at %i x %i', async (w, h, fw, fh) => {
    const { fittedSize } = await import('./attachment-image');
    expect(fittedSize(w, h)).toEqual({ width: fw, height: fh });
  });

  it('an image that cannot be fetched or decoded gives null', async () => {
    const { receiptImageAsJpegDataUrl } = await import('./attachment-image');
    expect(await receiptImageAsJpegDataUrl(document, 'https://x/a.png', async () => new Response('', { status: 404 }))).toBeNull();
    expect(await receiptImageAsJpegDataUrl(document, 'https://x/a.png', async () => new Response('not an image'))).toBeNull();
  });

  it('a voucher whose image cannot be had prints without it', async () => {
    const s = setup({ desktop: false });
    vi.spyOn(s.printer, 'receiptImageAsJpegDataUrl').mockResolvedValue(null);
    await s.printer.printVoucher({ type: 'receipt', serial: 'V-1', amount: '5', attachmentImage: 'https://x/transfer.png' });
    const def = vi.mocked(s.printer.engine.build).mock.calls[0][0];
    expect(JSON.stringify(def)).not.toContain('transfer.png');
  });
});

describe('sharing', () => {
  afterEach(() => vi.restoreAllMocks());

  it('without file sharing downloads the PDF and sends the caption to WhatsApp in the window opened on the click', async () => {
    const s = setup({ desktop: false });
    const win = { opener: {}, location: { href: '' }, close: vi.fn() };
    vi.spyOn(window, 'open').mockReturnValue(win as unknown as Window);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const outcome = await s.printer.shareSaleReceipt({ serial: 'S-9', amount: '12.5' }, [], 'سارة', '0599123456');
    expect(outcome).toBe('whatsapp');
    expect(window.open).toHaveBeenCalledWith('', '_blank');
    expect(win.location.href).toMatch(/^https:\/\/wa\.me\/970599123456\?text=/);
    expect(decodeURIComponent(win.location.href.split('text=')[1])).toContain('الزبون: سارة');
    expect(s.marked).toEqual(['S-9']);
  });
});

describe('expense and cash audit documents', () => {
  afterEach(() => vi.restoreAllMocks());
  const built = (s: ReturnType<typeof setup>) => JSON.stringify(vi.mocked(s.printer.engine.build).mock.calls.at(-1)?.[0]);

  it('an expense voucher without its amount in words gets them in the shop currency, and its local copy is marked printed', async () => {
    const s = setup({ desktop: false });
    await s.printer.expenseVoucher({ id: 'offline-7', amount: '-120.00', categoryName: 'كهرباء', pendingSync: true });
    expect(built(s)).toContain('فقط');
    expect(s.marked).toEqual(['offline-7']);
  });

  it('a downloaded expense voucher is not marked printed and is named for its serial and category', async () => {
    const s = setup({ desktop: false });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    const download = vi.spyOn(s.printer, 'download');
    await s.printer.expenseVoucher({ id: 9, serial: 'EXP-9', amount: '5', amountInWords: 'خمسة' }, { download: true });
    expect(click).toHaveBeenCalledOnce();
    expect(download.mock.calls[0][1]).toMatch(/^سند_مصروف_EXP-9_بدون_تصنيف_\d{14}\.pdf$/);
    expect(s.marked).toEqual([]);
  });

  const SLIPS = ['سند مطابقة السيولة (1)', 'سند مطابقة السيولة (2)', 'خط قص القسيمة'];
  it.each([
    ['all', SLIPS],
    ['voucher1', [SLIPS[0]]],
    ['voucher2', [SLIPS[1]]],
  ] as const)('the thermal audit part %s holds only its slips', async (part, slips) => {
    const s = setup({ desktop: false });
    await s.printer.cashAuditThermal({ meta: { audit_number: 'CA-1' } }, part);
    expect(SLIPS.filter((t) => built(s).includes(t))).toEqual(slips);
    expect(built(s)).toContain('"title":"مطابقة السيولة - CA-1"');
  });
});
