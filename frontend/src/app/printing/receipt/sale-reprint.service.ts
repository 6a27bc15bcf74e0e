import { HttpClient, HttpErrorResponse } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { NoticeService } from '../../core/notices/notice.service';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { ReachabilityService } from '../../core/session/reachability.service';
import { silent } from '../../core/session/request-options';
import { DocumentPrinter } from '../pdf/document-printer';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { OperationsLogService } from '../../domain/reports/operations-log.service';

type Row = Record<string, unknown>;

export const SALE_REPRINT_FAILED = 'تعذّر تجهيز الفاتورة — تحقّق من الاتصال';
export const RETURN_REPRINT_FAILED = 'تعذّر تجهيز المرتجع — تحقّق من الاتصال';

export interface ReprintOptions {
  /** Share the same document as a PDF instead of printing it. */
  share?: boolean;
}

const text = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** A sale or return as its printed document reads it: its number, and the mark of a copy still waiting on the device. */
export function printableDocument(record: Row): Row {
  const serial = text(record['serial']) || text(record['invoice_number']) || text(record['return_number']) || text(record['local_receipt_number']);
  const pending = record['is_pending_sync'] === true || record['is_offline'] === true || record['pending_sync'] === true || text(record['id']).startsWith('offline-');
  return { ...record, serial, pendingSync: pending };
}

/**
 * Prints a saved sale or sale return again, by its id: from the server, or
 * from the device's copy when the server is out of reach, offline, or does
 * not know the id (a sale still in the queue). One print at a time.
 */
@Injectable({ providedIn: 'root' })
export class SaleReprintService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly reach = inject(ReachabilityService);
  private readonly log = inject(OperationsLogService);
  private readonly printer = inject(DocumentPrinter);
  private readonly notices = inject(NoticeService);

  /** The id being printed, while a print runs. */
  readonly printing = signal<string | null>(null);

  canReprint(): boolean {
    return this.auth.can('sales.print_last');
  }

  canPrintReturn(): boolean {
    return this.auth.can('sales.print_last') || this.auth.can('sales.return');
  }

  /** The sale with its lines and the client's balance; the device's copy when the server cannot answer. */
  loadSale(id: unknown): Promise<Row | null> {
    return this.read(`sales/${encodeURIComponent(text(id))}/`, id, () => this.log.findLocalSale(id));
  }

  loadSaleReturn(id: unknown): Promise<Row | null> {
    return this.read(`sales/returns/${encodeURIComponent(text(id))}/`, id, () => this.log.findLocalSaleReturn(id));
  }

  /** Prints (or shares) a sale; false when refused, not found or failed, with the failure told. */
  reprintSale(id: unknown, options: ReprintOptions = {}): Promise<boolean> {
    return this.run(id, this.canReprint(), SALE_REPRINT_FAILED, () => this.loadSale(id), (sale) => this.printSale(sale, options));
  }

  reprintReturn(id: unknown, options: ReprintOptions = {}): Promise<boolean> {
    return this.run(id, this.canPrintReturn(), RETURN_REPRINT_FAILED, () => this.loadSaleReturn(id), (ret) => this.printer.printSaleReturn(ret, options));
  }

  private printSale(sale: Row, options: ReprintOptions): Promise<boolean> {
    if (!options.share) return this.printer.printSaleDocument(sale);
    return this.printer.isA4() ? this.printer.saleInvoice(sale, { share: true }) : this.printer.saleReceipt(sale, { share: true });
  }

  private async read(path: string, id: unknown, local: () => Promise<Row | null>): Promise<Row | null> {
    if (!this.reach.isOnline() || text(id).startsWith('offline-')) return local();
    try {
      return await firstValueFrom(this.http.get<Row>(apiUrl(API_PREFIX, path), { params: { with_balance: '1' }, context: silent() }));
    } catch (e) {
      if (isNetworkFailure(e) || !this.reach.isOnline() || (e instanceof HttpErrorResponse && e.status === 404)) return local();
      throw e;
    }
  }

  private async run(id: unknown, allowed: boolean, failure: string, load: () => Promise<Row | null>, print: (doc: Row) => Promise<boolean>): Promise<boolean> {
    if (!allowed || this.printing() !== null) return false;
    this.printing.set(text(id));
    try {
      const doc = await load();
      if (!doc) throw new Error('not found');
      return await print(printableDocument(doc));
    } catch (e) {
      console.warn(failure, e);
      this.notices.error(failure);
      return false;
    } finally {
      this.printing.set(null);
    }
  }
}
