import { HttpErrorResponse } from '@angular/common/http';
import { signal } from '@angular/core';
import { TestBed } from '@angular/core/testing';
import { provideRouter } from '@angular/router';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { AuthService } from '../core/session/auth.service';
import { defaultShopSettings } from '../core/settings/shop-settings';
import { StoreSettingsService } from '../core/settings/store-settings.service';
import { DocumentHosts } from './document-hosts.component';
import { DocumentPrinter } from './pdf/document-printer';
import { DocumentRef } from './preview/document-ref';
import { DocumentPreviewService } from './preview/document-preview.service';
import { PreviewSource } from './preview/preview-source';
import { ReceiptPrinter } from './receipt/receipt-printer';
import { InvoiceTimelineService } from './timeline/invoice-timeline.service';
import { TimelineSource } from './timeline/timeline-source';

const DOCS: Record<string, Record<string, unknown>> = {
  'sale:41': { id: 41, serial: 'S-41', client: 3, client_name: 'سارة', amount: '10', items: [], print_count: 2, created_at: '2026-03-14T07:00:00Z' },
  'sale:7': { id: 7, serial: 'S-7', amount: '5', items: [{ product_name: 'شاي', quantity: 1, price: '5', total_price: '5' }] },
  'sale_return:9': { id: 9, serial: 'R-9', total_amount: '8', items: [{ product_name: 'شاي', sale_serial: 'S-7', sale_id: 7 }, { product_name: 'سكر', sale_serial: 'S-8', sale_id: 8 }] },
  'sale_return:10': { id: 10, serial: 'R-10', total_amount: '5', items: [{ product_name: 'شاي', sale_serial: 'S-7', sale_id: 7 }] },
  'client_payment:5': { id: 5, fund: 2, fund_name: 'الصندوق', amount: '40' },
  'journal_entry:3': { id: 3, entry_number: 'JE-3', source_type: 'sales.QuickSale', source_id: 41, reference_number: 'S-41', lines: [{ account: 11, account_code: '1101', account_name: 'الصندوق', debit: '10', credit: '0' }] },
};

function setup(perms: string[] = ['sales.view', 'clients.view', 'funds.view', 'reports.view', 'accounting.view', 'accounting.reports']) {
  const printVoucher = vi.fn(async () => true);
  const timelineFetch = vi.fn();
  TestBed.resetTestingModule();
  TestBed.configureTestingModule({
    providers: [
      provideRouter([]),
      { provide: AuthService, useValue: { can: (p: string | readonly string[]) => [p].flat().some((x) => perms.includes(x)) } },
      { provide: StoreSettingsService, useValue: { settings: signal(defaultShopSettings()), regionalSettings: signal(defaultShopSettings().regional) } },
      { provide: PreviewSource, useValue: { fetch: async (ref: DocumentRef) => {
        const doc = DOCS[`${ref.kind}:${ref.id}`];
        if (!doc) throw new HttpErrorResponse({ status: 404 });
        return doc;
      } } },
      { provide: ReceiptPrinter, useValue: { printSale: vi.fn(async () => true) } },
      { provide: DocumentPrinter, useValue: { printVoucher, printSaleReturn: vi.fn(async () => true) } },
      { provide: TimelineSource, useValue: { plan: async (id: string, fallback: unknown) => ({ server: id, fallback }), fetch: timelineFetch } },
    ],
  });
  const fixture = TestBed.createComponent(DocumentHosts);
  fixture.detectChanges();
  const preview = TestBed.inject(DocumentPreviewService);
  const overlay = () => document.querySelector('.cdk-overlay-container') as HTMLElement;
  const q = (id: string) => overlay()?.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
  // Two rounds: the dialog's module loads, then its read answers.
  const settle = async () => {
    for (let round = 0; round < 2; round++) {
      fixture.detectChanges();
      await fixture.whenStable();
      TestBed.tick();
      await new Promise((r) => setTimeout(r, 0));
    }
    fixture.detectChanges();
  };
  return { fixture, preview, q, settle, printVoucher, timelineFetch, timeline: TestBed.inject(InvoiceTimelineService) };
}

describe('the frame\'s document preview', () => {
  // The hosts load their dialogs on first use; load them once here so each test's settle is enough.
  beforeAll(() => Promise.all([
    import('../shared/dialog/kit-dialog.service'), import('./preview/document-preview-modal.component'), import('./timeline/invoice-timeline-modal.component'),
  ]));
  afterEach(() => document.querySelector('.cdk-overlay-container')?.replaceChildren());

  it('opens a sale: no items text, the party link, and a journal entry switching to its sale in place', async () => {
    const s = setup();
    s.preview.open('journal_entry', '3');
    await s.settle();
    expect(s.q('preview-reference')?.textContent).toBe('JE-3');
    expect(s.q('preview-entry-lines')?.textContent).toContain('1101 — الصندوق');
    (s.q('fact-رقم المرجع')?.querySelector('button') as HTMLButtonElement).click();
    await s.settle();
    expect(s.q('preview-reference')?.textContent).toBe('S-41');
    expect(s.q('preview-no-items')?.textContent).toBe('مستندٌ بمبلغٍ إجمالي بلا بنود أصناف.');
    expect(s.q('preview-link-كشف الزبون')).not.toBeNull();
    expect(s.q('preview-timeline')).not.toBeNull();
  });

  it('a return of two sales lists both without a link; of one sale it links the sale', async () => {
    const s = setup();
    s.preview.open('sale_return', '9');
    await s.settle();
    expect(s.q('fact-فواتير البيع')?.textContent?.trim()).toBe('S-7، S-8');
    expect(s.q('fact-فواتير البيع')?.querySelector('button')).toBeNull();
    s.preview.open('sale_return', '10');
    await s.settle();
    (s.q('fact-فاتورة البيع')?.querySelector('button') as HTMLButtonElement).click();
    await s.settle();
    expect(s.q('preview-reference')?.textContent).toBe('S-7');
  });

  it('a voucher with only a fund offers the fund statement and prints with the pending number', async () => {
    const s = setup();
    s.preview.open('client_payment', 5);
    await s.settle();
    expect(s.q('preview-link-كشف الصندوق')).not.toBeNull();
    s.q('preview-print')!.click();
    await s.settle();
    expect(s.printVoucher).toHaveBeenCalledWith(expect.objectContaining({ serial: 'بانتظار الترقيم', type: 'receipt', party: 'client' }));
  });

  it('shows the read error, and without "reports.view" no operations link', async () => {
    const s = setup(['sales.view']);
    s.preview.open('sale', '404');
    await s.settle();
    expect(s.q('preview-error')?.textContent).toBe('لم يُعثر على المستند — ربما حُذف.');
    s.preview.open('sale', '41');
    await s.settle();
    expect(s.q('preview-operations')).toBeNull();
    expect(s.q('preview-link-كشف الزبون')).toBeNull();
  });

  it('the timeline falls back to the sale\'s own copy when the server cannot be reached', async () => {
    const s = setup();
    s.timelineFetch.mockRejectedValue(new HttpErrorResponse({ status: 0 }));
    s.timeline.openSale('41', DOCS['sale:41']);
    await s.settle();
    expect(s.q('timeline-offline')).not.toBeNull();
    expect(s.q('timeline-event-printed')?.textContent).toContain('طُبعت (2 مرّة)');
    expect(s.q('timeline-filter-prints')?.textContent).toContain('(1)');
  });

  it('the timeline shows the server\'s error text when it refuses', async () => {
    const s = setup();
    s.timelineFetch.mockRejectedValue(new HttpErrorResponse({ status: 403 }));
    s.timeline.openSale('41', null);
    await s.settle();
    expect(s.q('timeline-error')?.textContent).toBe('لا تملك صلاحية عرض السجل الزمني لهذه الفاتورة.');
  });
});
