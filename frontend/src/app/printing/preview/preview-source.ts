import { HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { ReachabilityService } from '../../core/session/reachability.service';
import { AccountingService } from '../../domain/accounting/accounting.service';
import { ExpenseService } from '../../domain/expenses/expense.service';
import { VoucherService } from '../../domain/parties/voucher.service';
import { PurchaseService } from '../../domain/purchases/purchase.service';
import { SaleReprintService } from '../receipt/sale-reprint.service';
import { DocumentKind, DocumentRef } from './document-ref';

type Row = Record<string, unknown>;

/**
 * Reads one document through the service of the screen that owns it, so a
 * document the device holds (in its outbox or its copy of the shop's data)
 * opens offline too. A miss reads as the server's 404 while online, and as a
 * lost connection offline, where the server might still have it.
 */
@Injectable({ providedIn: 'root' })
export class PreviewSource {
  private readonly reprint = inject(SaleReprintService);
  private readonly purchases = inject(PurchaseService);
  private readonly vouchers = inject(VoucherService);
  private readonly expenses = inject(ExpenseService);
  private readonly accounting = inject(AccountingService);
  private readonly reach = inject(ReachabilityService);

  private readonly reads: Record<DocumentKind, (id: string) => Promise<Row | null>> = {
    sale: (id) => this.reprint.loadSale(id),
    sale_return: (id) => this.reprint.loadSaleReturn(id),
    purchase: (id) => this.purchases.getPurchase(id),
    purchase_return: (id) => this.purchases.getPurchaseReturn(id),
    client_payment: (id) => this.vouchers.getPayment(id),
    supplier_payment: (id) => this.vouchers.getSupplierPayment(id),
    expense: (id) => this.expenses.getExpense(id),
    journal_entry: async (id) => (await this.accounting.entry(id)) as unknown as Row,
  };

  async fetch(ref: DocumentRef): Promise<Row> {
    let doc: Row | null;
    try {
      doc = await this.reads[ref.kind](ref.id);
    } catch (e) {
      if (e instanceof HttpErrorResponse || typeof (e as { status?: unknown })?.status === 'number') throw e;
      doc = null;
    }
    if (!doc) throw Object.assign(new Error('document not found'), { status: this.reach.isOnline() ? 404 : 0 });
    return doc;
  }
}

/** The text shown for a failed read. */
export function previewErrorText(error: unknown): string {
  const status = error instanceof HttpErrorResponse ? error.status : (error as { status?: unknown })?.status;
  switch (status) {
    case 403: return 'لا تملك صلاحية عرض هذا المستند.';
    case 404: return 'لم يُعثر على المستند — ربما حُذف.';
    case 0: return 'تعذّر الاتصال بالخادم. تحقّق من الشبكة وحاول مجدداً.';
    default: return 'تعذّر تحميل المستند.';
  }
}
