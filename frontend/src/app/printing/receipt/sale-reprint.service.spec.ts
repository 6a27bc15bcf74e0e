import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { Observable, of, throwError } from 'rxjs';
import { describe, expect, it, vi } from 'vitest';
import { NoticeService } from '../../core/notices/notice.service';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { DocumentPrinter } from '../pdf/document-printer';
import { OperationsLogService } from '../../domain/reports/operations-log.service';
import { RETURN_REPRINT_FAILED, SALE_REPRINT_FAILED, SaleReprintService, printableDocument } from './sale-reprint.service';

type Row = Record<string, unknown>;

function setup(o: { online?: boolean; permissions?: string[]; reply?: () => Observable<Row>; local?: Row | null; a4?: boolean }) {
  const get = vi.fn((_url: string, _opts: unknown) => (o.reply ?? (() => of({ id: 7, invoice_number: 'S-7', items: [] })))());
  const printer = {
    isA4: () => o.a4 ?? false,
    printSaleDocument: vi.fn(async (_s: Row) => true),
    saleInvoice: vi.fn(async (_s: Row, _o: unknown) => true),
    saleReceipt: vi.fn(async (_s: Row, _o: unknown) => true),
    printSaleReturn: vi.fn(async (_r: Row, _o: unknown) => true),
  };
  const log = { findLocalSale: vi.fn(async () => o.local ?? null), findLocalSaleReturn: vi.fn(async () => o.local ?? null) };
  const notices = { error: vi.fn() };
  const held = new Set(o.permissions ?? ['sales.print_last']);
  TestBed.configureTestingModule({
    providers: [
      { provide: HttpClient, useValue: { get } },
      { provide: AuthService, useValue: { can: (p: string) => held.has(p) } },
      { provide: ReachabilityService, useValue: { isOnline: signal(o.online ?? true) } },
      { provide: OperationsLogService, useValue: log },
      { provide: DocumentPrinter, useValue: printer },
      { provide: NoticeService, useValue: notices },
    ],
  });
  return { service: TestBed.inject(SaleReprintService), get, printer, log, notices };
}

const local = { id: 'offline-5', local_receipt_number: 'L-5', is_pending_sync: true, items: [] };
const status = (n: number) => () => throwError(() => new HttpErrorResponse({ status: n }));

describe('sale reprint by id', () => {
  it.each([
    ['online, the server answers', { id: 7 }, {}, 'server', 'S-7', false],
    ['offline', { id: 7 }, { online: false, local }, 'device', 'L-5', true],
    ['an id still on the device', { id: 'offline-5' }, { local }, 'device', 'L-5', true],
    ['a network failure', { id: 7 }, { reply: status(0), local }, 'device', 'L-5', true],
    ['the server does not know it', { id: 7 }, { reply: status(404), local }, 'device', 'L-5', true],
  ])('%s', async (_name, req, o, from, serial, pending) => {
    const t = setup(o);
    expect(await t.service.reprintSale(req.id)).toBe(true);
    expect(t.get).toHaveBeenCalledTimes(from === 'server' ? 1 : (o as { reply?: unknown }).reply ? 1 : 0);
    if (from === 'server') expect(t.get.mock.calls[0][1]).toMatchObject({ params: { with_balance: '1' } });
    const printed = t.printer.printSaleDocument.mock.calls[0][0];
    expect(printed).toMatchObject({ serial, pendingSync: pending });
    expect(t.notices.error).not.toHaveBeenCalled();
  });

  it.each([
    ['a server refusal other than 404', { reply: status(500), local }],
    ['nothing on the device either', { online: false, local: null }],
  ])('%s tells the shop it could not prepare the invoice', async (_name, o) => {
    const t = setup(o);
    expect(await t.service.reprintSale(7)).toBe(false);
    expect(t.printer.printSaleDocument).not.toHaveBeenCalled();
    expect(t.notices.error).toHaveBeenCalledWith(SALE_REPRINT_FAILED);
    expect(t.service.printing()).toBeNull();
  });

  it('refuses without the permission and while another print runs', async () => {
    const none = setup({ permissions: [] });
    expect(await none.service.reprintSale(7)).toBe(false);
    expect(none.get).not.toHaveBeenCalled();
    TestBed.resetTestingModule();

    const t = setup({});
    let release!: (v: boolean) => void;
    t.printer.printSaleDocument.mockImplementationOnce(() => new Promise<boolean>((r) => { release = r; }));
    const first = t.service.reprintSale(7);
    await vi.waitFor(() => expect(t.service.printing()).toBe('7'));
    expect(await t.service.reprintSale(8)).toBe(false);
    release(true);
    expect(await first).toBe(true);
    expect(t.printer.printSaleDocument).toHaveBeenCalledTimes(1);
  });

  it('shares the invoice format the device prints', async () => {
    const a4 = setup({ a4: true });
    await a4.service.reprintSale(7, { share: true });
    expect(a4.printer.saleInvoice).toHaveBeenCalledWith(expect.objectContaining({ serial: 'S-7' }), { share: true });
    TestBed.resetTestingModule();
    const thermal = setup({});
    await thermal.service.reprintSale(7, { share: true });
    expect(thermal.printer.saleReceipt).toHaveBeenCalled();
    expect(thermal.printer.printSaleDocument).not.toHaveBeenCalled();
  });

  it('prints a return with the return right alone, and says so when it fails', async () => {
    const t = setup({ permissions: ['sales.return'], reply: () => of({ id: 3, return_number: 'R-3', items: [] }) });
    expect(t.service.canReprint()).toBe(false);
    expect(await t.service.reprintReturn(3)).toBe(true);
    expect(t.get.mock.calls[0][0]).toContain('sales/returns/3/');
    expect(t.printer.printSaleReturn.mock.calls[0][0]).toMatchObject({ serial: 'R-3', pendingSync: false });
    t.printer.printSaleReturn.mockRejectedValueOnce(new Error('printer'));
    expect(await t.service.reprintReturn(3)).toBe(false);
    expect(t.notices.error).toHaveBeenCalledWith(RETURN_REPRINT_FAILED);
  });

  it('numbers a document by its own number before the device receipt number', () => {
    expect(printableDocument({ invoice_number: 'S-1', local_receipt_number: 'L-1' })['serial']).toBe('S-1');
    expect(printableDocument({ id: 'offline-9', local_receipt_number: 'L-9' })).toMatchObject({ serial: 'L-9', pendingSync: true });
  });
});
