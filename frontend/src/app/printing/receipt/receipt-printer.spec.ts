import { HttpTestingController, provideHttpClientTesting } from '@angular/common/http/testing';
import { provideHttpClient } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { defaultShopSettings } from '../../core/settings/shop-settings';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { memoryStore } from '../../core/storage/web-storage';
import { DESKTOP_NATIVE_INVOKE } from '../../core/platform/native-invoke';
import { DocumentPrinter } from '../pdf/document-printer';
import { ProformaPrintLog } from './proforma-log';
import { ReceiptPrinter } from './receipt-printer';
import { ReceiptRecord } from './receipt-record';
import { PrintableSale } from './sale-receipt';
import { SerialPrinter } from './serial-printer';

const BYTES = Uint8Array.from([27, 64, 1, 2]);

interface Setup {
  desktop?: boolean;
  prefs?: Record<string, string>;
  fail?: string[];
  serial?: boolean;
  serialOk?: boolean;
  online?: boolean;
  token?: string;
}

function setup(o: Setup = {}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    if (o.fail?.includes(cmd)) throw 'تعذّر الاتصال بالطابعة 127.0.0.1:9';
    return cmd === 'list_system_printers' ? ['EPSON', '', 7, '  ', 'Kitchen'] : null;
  });
  const serialWrites: Uint8Array[] = [];
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      provideHttpClient(), provideHttpClientTesting(),
      { provide: LOCAL_STORE, useValue: memoryStore(o.prefs ?? {}) },
      { provide: DESKTOP_NATIVE_INVOKE, useValue: o.desktop === false ? null : invoke },
      { provide: StoreSettingsService, useValue: { settings: signal(defaultShopSettings()), shopDecimals: signal(2) } },
      { provide: ReachabilityService, useValue: { isOnline: signal(o.online ?? true) } },
      { provide: AuthService, useValue: { currentUser: signal({ username: 'samar', full_name: 'سمر' }), getToken: () => o.token ?? 'tok' } },
      { provide: SerialPrinter, useValue: {
        isWebSerialSupported: () => !!o.serial,
        write: async (b: Uint8Array) => { serialWrites.push(b); return o.serialOk ?? true; },
      } },
    ],
  });
  const printer = TestBed.inject(ReceiptPrinter);
  vi.spyOn(printer, 'receiptBytes').mockResolvedValue(BYTES);
  const html = vi.spyOn(printer, 'printReceipt').mockResolvedValue(true);
  const handOver = vi.fn(async () => true);
  const http = TestBed.inject(HttpTestingController);
  const roads = () => [...calls.map((c) => c.cmd), ...serialWrites.map(() => 'serial'), ...html.mock.calls.map(() => 'html'), ...handOver.mock.calls.map(() => 'document')];
  return { printer, calls, handOver, html, http, roads, serialWrites };
}

const receipt: ReceiptRecord = { invoiceNumber: '1', date: '2026-01-01T10:00:00Z', items: [], subtotal: '1', total: '1' };
const kitchenReceipt: ReceiptRecord = { ...receipt, kitchenItems: [{ name: 'شاورما', quantity: 1, price: 1, total: 1 }] };

describe('receipt roads', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));

  it.each([
    ['network printer', { prefs: { networkPrinterHost: '10.0.0.5' } }, receipt, ['print_escpos_tcp']],
    ['unreachable network printer never falls to the system printer',
      { prefs: { networkPrinterHost: '10.0.0.5', directSerialPrint: 'true', desktopPrinterName: 'EPSON' }, fail: ['print_escpos_tcp'] }, receipt, ['print_escpos_tcp', 'document']],
    ['unreachable network printer then Web Serial',
      { prefs: { networkPrinterHost: '10.0.0.5', directSerialPrint: 'true' }, fail: ['print_escpos_tcp'], serial: true }, receipt, ['print_escpos_tcp', 'serial']],
    ['unreachable network printer with kitchen lines: the HTML receipt',
      { prefs: { networkPrinterHost: '10.0.0.5' }, fail: ['print_escpos_tcp'] }, kitchenReceipt, ['print_escpos_tcp', 'html']],
    ['system printer raw', { prefs: { directSerialPrint: 'true', desktopPrinterName: 'EPSON' } }, receipt, ['print_escpos_raw']],
    ['system printer name without the direct switch', { prefs: { desktopPrinterName: 'EPSON' } }, receipt, ['document']],
    ['failed raw then serial', { prefs: { directSerialPrint: 'true', desktopPrinterName: 'EPSON' }, fail: ['print_escpos_raw'], serial: true, serialOk: false }, receipt, ['print_escpos_raw', 'serial', 'document']],
    ['browser: host ignored, serial', { desktop: false, prefs: { networkPrinterHost: '10.0.0.5', directSerialPrint: 'true' }, serial: true }, receipt, ['serial']],
    ['browser without serial', { desktop: false, prefs: { directSerialPrint: 'true' } }, receipt, ['document']],
  ] as [string, Setup, ReceiptRecord, string[]][])('%s', async (_name, o, r, expected) => {
    const s = setup(o);
    expect(await s.printer.printReceiptRoads(r, '80mm', s.handOver)).toBe(true);
    expect(s.roads()).toEqual(expected);
  });

  it('sends the bytes as numbers to the stored host and port, the name to the raw queue', async () => {
    const s = setup({ prefs: { networkPrinterHost: 'printer.local', networkPrinterPort: '9101' } });
    await s.printer.printDesktopEscPosTcp(receipt);
    await s.printer.printDesktopEscPosRaw(receipt, '58mm', ' Kitchen ');
    expect(s.calls).toEqual([
      { cmd: 'print_escpos_tcp', args: { host: 'printer.local', port: 9101, data: [27, 64, 1, 2] } },
      { cmd: 'print_escpos_raw', args: { printerName: 'Kitchen', data: [27, 64, 1, 2] } },
    ]);
  });

  it('answers false, not an exception, when no bytes could be made', async () => {
    const s = setup({ prefs: { networkPrinterHost: '10.0.0.5' } });
    vi.mocked(s.printer.receiptBytes).mockResolvedValue(null);
    expect(await s.printer.printDesktopEscPosTcp(receipt)).toBe(false);
    expect(s.calls).toEqual([]);
  });
});

describe('printing a sale', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  const sale: PrintableSale = { id: 41, amount: '12', payment_type: 'cash' };

  it('reports the sale printed only after a road printed', async () => {
    const s = setup({ prefs: { networkPrinterHost: '10.0.0.5' } });
    const printing = s.printer.printSale(sale, [], null, '80mm', s.handOver);
    s.http.expectNone(() => true);
    await vi.waitFor(() => s.http.expectOne('/api/sales/41/mark-printed/').flush({}));
    expect(await printing).toBe(true);
  });

  it('does not report a sale printed when every road failed', async () => {
    const s = setup({ prefs: { networkPrinterHost: '10.0.0.5' }, fail: ['print_escpos_tcp'] });
    s.handOver.mockResolvedValue(false);
    expect(await s.printer.printSale(sale, [], null, '80mm', s.handOver)).toBe(false);
    s.http.expectNone('/api/sales/41/mark-printed/');
  });

  it.each([
    ['an offline sale', { id: 'offline-7' }, {}],
    ['a sale without id', { id: null }, {}],
    ['a sale pending sync', { id: 9, pending_sync: true }, {}],
    ['offline server', { id: 9 }, { online: false }],
    ['an offline session', { id: 9 }, { token: 'offline-token-abc' }],
  ] as [string, Partial<PrintableSale>, Setup][])('skips the server for %s', async (_name, over, o) => {
    const s = setup({ ...o, prefs: { networkPrinterHost: '10.0.0.5' } });
    expect(await s.printer.printSale({ ...sale, ...over }, [], null, '80mm', s.handOver)).toBe(true);
    s.http.expectNone(() => true);
  });

  it('encodes the id in the address', async () => {
    const s = setup({ prefs: { networkPrinterHost: '10.0.0.5' } });
    const printing = s.printer.printSale({ ...sale, id: 'a/b' }, [], null);
    await vi.waitFor(() => s.http.expectOne('/api/sales/a%2Fb/mark-printed/').flush({}));
    await printing;
  });
});

describe('drawer, test print and printer list', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  const PULSE = [27, 112, 0, 25, 250];

  it.each([
    ['network printer', { prefs: { networkPrinterHost: '10.0.0.5' } }, true, ['print_escpos_tcp']],
    ['network failure falls to the system printer', { prefs: { networkPrinterHost: '10.0.0.5', desktopPrinterName: 'EPSON' }, fail: ['print_escpos_tcp'] }, true, ['print_escpos_tcp', 'print_escpos_raw']],
    ['everything fails, then serial', { prefs: { networkPrinterHost: '10.0.0.5', desktopPrinterName: 'EPSON' }, fail: ['print_escpos_tcp', 'print_escpos_raw'], serial: true }, true, ['print_escpos_tcp', 'print_escpos_raw', 'serial']],
    ['nothing set', {}, false, []],
    ['browser with serial', { desktop: false, serial: true }, true, ['serial']],
  ] as [string, Setup, boolean, string[]][])('drawer: %s', async (_name, o, ok, roads) => {
    const s = setup(o);
    expect(await s.printer.openCashDrawer()).toBe(ok);
    expect(s.roads()).toEqual(roads);
    for (const c of s.calls) expect(c.args['data']).toEqual(PULSE);
    for (const w of s.serialWrites) expect(Array.from(w)).toEqual(PULSE);
  });

  it.each([
    ['browser', { desktop: false }, { ok: false, error: 'الطباعة المباشرة عبر الشبكة متاحة داخل تطبيق سطح المكتب «كستو».' }],
    ['no host', {}, { ok: false, error: 'أدخل عنوان طابعة الشبكة أولاً.' }],
    ['refused', { prefs: { networkPrinterHost: '10.0.0.5' }, fail: ['print_escpos_tcp'] }, { ok: false, error: 'تعذّر الاتصال بالطابعة 127.0.0.1:9' }],
    ['sent', { prefs: { networkPrinterHost: '10.0.0.5' } }, { ok: true, error: '' }],
  ] as [string, Setup, object][])('network test: %s', async (_name, o, result) => {
    expect(await setup(o).printer.testNetworkPrinter(receipt)).toEqual(result);
  });

  it('network test without bytes', async () => {
    const s = setup({ prefs: { networkPrinterHost: '10.0.0.5' } });
    vi.mocked(s.printer.receiptBytes).mockResolvedValue(null);
    expect(await s.printer.testNetworkPrinter(receipt)).toEqual({ ok: false, error: 'تعذّر تجهيز بيانات الإيصال للطباعة.' });
  });

  it('lists only named printers, and none in a browser or on failure', async () => {
    expect(await setup().printer.listSystemPrinters()).toEqual(['EPSON', 'Kitchen']);
    expect(await setup({ desktop: false }).printer.listSystemPrinters()).toEqual([]);
    expect(await setup({ fail: ['list_system_printers'] }).printer.listSystemPrinters()).toEqual([]);
  });
});

describe('printing a proforma from a draft', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => undefined));
  const draft = { client_id: 'cash', total: '20', lines: [{ product_name: 'شاي', quantity: 2, price: '10' }] };

  function proformaSetup(o: Setup) {
    const s = setup(o);
    const documents = TestBed.inject(DocumentPrinter);
    const printed = vi.spyOn(documents, 'proforma').mockResolvedValue(true);
    return { ...s, printed };
  }

  it('logs the draft first and prints it with the reference the server gave', async () => {
    const s = proformaSetup({});
    const printing = s.printer.printProforma(draft, 'سارة', 'd-7');
    await vi.waitFor(() => {
      const req = s.http.expectOne('/api/sales/proforma-prints/');
      expect(req.request.body).toMatchObject({ draft: 'd-7', event: 'printed', client: null, total: '20.00' });
      req.flush({ reference: 'P-12' });
    });
    expect(await printing).toBe(true);
    expect(s.printed).toHaveBeenCalledWith(expect.objectContaining({ created_by_name: 'سارة', amount: '20.00', client: null }), 'P-12');
  });

  it('offline prints with the provisional reference and keeps the record for later', async () => {
    const s = proformaSetup({ online: false });
    expect(await s.printer.printProforma(draft, 'سارة', null)).toBe(true);
    s.http.expectNone(() => true);
    expect(s.printed.mock.calls[0][1]).toMatch(/^[0-9A-F]{6}$/);
    expect(TestBed.inject(ProformaPrintLog).pendingCount()).toBe(1);
  });

  it('a document that fails answers false', async () => {
    const s = proformaSetup({ online: false });
    s.printed.mockRejectedValue(new Error('تعذّر جلب خطّ الطباعة (404)'));
    expect(await s.printer.printProforma(draft, 'سارة', null)).toBe(false);
  });
});

describe('the proforma as an HTML receipt page', () => {
  const page = (d: Record<string, unknown>, reference: string) => new DOMParser().parseFromString(
    setup().printer.proformaHtml(d as never, reference, 'سمر', [{ label: 'الرصيد المطلوب', value: '207.00', strong: true }]), 'text/html');
  const rows = (doc: Document) => [...doc.querySelectorAll('.row')].map((r) => r.textContent!.replace(/\s+/g, ' ').trim());

  it('is titled as not yet approved, numbered by its reference, with the cashier, the rounding row and the balance rows', () => {
    const doc = page({ lines: [{ product_name: 'خبز', quantity: 2, price: '2.50' }], total: '5.50', discount: 0, updated_at: '2026-03-14T07:30:00Z' }, 'مؤقتة 4');
    expect(doc.querySelector('.title')!.textContent).toBe('فاتورة مبدئية — غير معتمدة');
    expect(doc.querySelector('.no')!.textContent).toBe('مؤقتة 4');
    expect(doc.head.innerHTML).toContain('size: 80mm auto');
    expect(rows(doc)).toEqual(expect.arrayContaining(['14/03/2026 09:30الكاشير: سمر', 'المجموع:5.00', 'فرق التقريب:+0.50', 'الإجمالي:5.50 ₪', 'الرصيد المطلوب207.00']));
    expect(doc.body.textContent).not.toContain('الخصم:');
  });

  it('without a reference is "مبدئية", and leaves out a zero subtotal and a zero rounding', () => {
    const doc = page({ lines: [{ product_name: 'هدية', quantity: 1, price: '0' }], total: '0' }, '');
    expect(doc.querySelector('.no')!.textContent).toBe('مبدئية');
    expect(doc.body.textContent).not.toContain('المجموع:');
    expect(doc.body.textContent).not.toContain('فرق التقريب:');
    expect(doc.body.textContent).toContain('الإجمالي:');
  });
});
