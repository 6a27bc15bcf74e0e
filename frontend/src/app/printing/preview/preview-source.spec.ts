import { HttpErrorResponse } from '@angular/common/http';
import { TestBed } from '@angular/core/testing';
import { describe, expect, it, vi } from 'vitest';
import { ReachabilityService } from '../../core/session/reachability.service';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { ExpenseService } from '../../domain/expenses/expense.service';
import { VoucherService } from '../../domain/parties/voucher.service';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { SaleReprintService } from '../receipt/sale-reprint.service';
import { DocumentKind } from './document-ref';
import { PreviewSource, previewErrorText } from './preview-source';

type Read = (id: string) => Promise<unknown>;

function source(online: boolean, read: Read) {
  const calls: string[] = [];
  const spy = (name: string) => vi.fn((id: string) => (calls.push(`${name}:${id}`), read(id)));
  TestBed.configureTestingModule({
    providers: [
      { provide: SaleReprintService, useValue: { loadSale: spy('sale'), loadSaleReturn: spy('saleReturn') } },
      { provide: PurchaseService, useValue: { getPurchase: spy('purchase'), getPurchaseReturn: spy('purchaseReturn') } },
      { provide: VoucherService, useValue: { getPayment: spy('clientVoucher'), getSupplierPayment: spy('supplierVoucher') } },
      { provide: ExpenseService, useValue: { getExpense: spy('expense') } },
      { provide: AccountingService, useValue: { entry: spy('entry') } },
      { provide: ReachabilityService, useValue: { isOnline: () => online } },
    ],
  });
  return { src: TestBed.inject(PreviewSource), calls };
}

const failure = async (p: Promise<unknown>) => previewErrorText(await p.then(() => null, (e) => e));

describe('document preview source', () => {
  it.each<[DocumentKind, string]>([
    ['sale', 'sale'], ['sale_return', 'saleReturn'], ['purchase', 'purchase'], ['purchase_return', 'purchaseReturn'],
    ['client_payment', 'clientVoucher'], ['supplier_payment', 'supplierVoucher'], ['expense', 'expense'], ['journal_entry', 'entry'],
  ])('a %s is read through the service that owns it (and its copy on the device)', async (kind, service) => {
    const { src, calls } = source(true, async (id) => ({ id }));
    expect(await src.fetch({ kind, id: 'offline-7' })).toEqual({ id: 'offline-7' });
    expect(calls).toEqual([`${service}:offline-7`]);
  });

  it.each<[string, boolean, Read, string]>([
    ['not on the device, online', true, async () => null, 'لم يُعثر على المستند — ربما حُذف.'],
    ['not on the device, offline', false, async () => { throw new Error('لم يُعثر على السند على هذا الجهاز'); }, 'تعذّر الاتصال بالخادم. تحقّق من الشبكة وحاول مجدداً.'],
    ['refused by the server', true, async () => { throw new HttpErrorResponse({ status: 403 }); }, 'لا تملك صلاحية عرض هذا المستند.'],
    ['a server failure', true, async () => { throw new HttpErrorResponse({ status: 500 }); }, 'تعذّر تحميل المستند.'],
  ])('%s tells its text', async (_n, online, read, text) => {
    const { src } = source(online, read);
    expect(await failure(src.fetch({ kind: 'sale', id: '5' }))).toBe(text);
  });
});
