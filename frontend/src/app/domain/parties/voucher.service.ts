import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { Attachment } from '../../offline/queue/offline-writer';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { PartyStore } from './party-store';

type Row = Record<string, unknown>;

export const CLIENT_VOUCHER_NOT_FOUND = 'تعذّر العثور على سند الزبون محلياً';
export const SUPPLIER_VOUCHER_NOT_FOUND = 'تعذّر العثور على سند المورد محلياً';

/** Whether a queued create job is the voucher of this id ("offline-" + job id, its payload's id or client uuid). */
function isVoucherJob(job: OutboxJob, type: string, id: string): boolean {
  return job.type === type && (`offline-${job.id}` === id || String(job.payload?.['id'] ?? '') === id || String(job.payload?.['client_uuid'] ?? '') === id);
}

/**
 * Client vouchers (receipts, payments out, mixed receipts) and supplier
 * payment vouchers, through the offline write path: online when the policy
 * and the connection allow, else a job with its effect on the balances
 * applied at once. A voucher queued answers the id "offline-" + its job id.
 */
@Injectable({ providedIn: 'root' })
export class VoucherService {
  private readonly data = inject(PartyStore);
  private readonly writes = inject(OfflineWriteService);

  /** `repeat` sends a save the server refused (a fund short of money) again, under a new mutation id with the same `client_uuid`. */
  private async create(path: string, jobType: string, body: Row, attachments?: Attachment[], repeat = false): Promise<Row> {
    const givenId = typeof body['id'] === 'string' && body['id'] && !String(body['id']).startsWith('offline-') ? String(body['id']) : uuidV4();
    // A retry of the same voucher passes its first uuid, so the server keeps one.
    const clientUuid = typeof body['client_uuid'] === 'string' && body['client_uuid'] ? body['client_uuid'] : uuidV4();
    const payload: Row = { ...body, id: givenId, client_uuid: clientUuid, payment_date: body['payment_date'] ?? new Date().toISOString() };
    const saved = await firstValueFrom(this.writes.executeCreate({
      url: this.data.url(path), payload, jobType, attachments, documentDate: payload['payment_date'], freshMutationId: repeat, silent: true,
    }));
    if (!saved['is_offline']) return saved;
    const job = (await this.data.jobs()).find((j) => j.client_uuid === clientUuid);
    return { ...saved, id: job?.id !== undefined ? `offline-${job.id}` : saved['id'], local_id: givenId, is_pending_sync: true };
  }

  createPayment(body: Row, receiptImage?: File | null, repeat = false): Promise<Row> {
    return this.create('payments/', 'payment', body, receiptImage ? [{ field: 'receipt_image', file: receiptImage }] : undefined, repeat);
  }

  createMixedPayment(body: Row, receiptImage?: File | null, repeat = false): Promise<Row> {
    return this.create('payments/mixed/', 'payment_mixed', body, receiptImage ? [{ field: 'receipt_image', file: receiptImage }] : undefined, repeat);
  }

  createSupplierPayment(body: Row, receiptImage?: File | null, repeat = false): Promise<Row> {
    return this.create('payments/supplier-payments/', 'supplier_payment', body, receiptImage ? [{ field: 'receipt_image', file: receiptImage }] : undefined, repeat);
  }

  createMixedSupplierPayment(body: Row, receiptImage?: File | null, repeat = false): Promise<Row> {
    return this.create('payments/supplier-payments/mixed/', 'supplier_payment_mixed', body, receiptImage ? [{ field: 'receipt_image', file: receiptImage }] : undefined, repeat);
  }

  private async findLocal(jobType: string, table: 'client_payments' | 'supplier_payments', id: string, missing: string): Promise<Row> {
    const jobs = await this.data.jobs();
    const job = jobs.find((j) => isVoucherJob(j, jobType, id));
    if (job) return { ...job.payload, id, is_pending_sync: true };
    const rows = await this.data.db.mirrorRows(`SELECT * FROM "${table}" WHERE CAST("id" AS TEXT) = ? OR "client_uuid" = ?`, [id, id]).catch(() => []);
    if (!rows.length) throw new Error(missing);
    const edits = jobs.filter((j) => j.type === `${jobType}_edit` && j.entity_id === id).map((j) => j.payload);
    return Object.assign({}, rows[0], ...edits);
  }

  getPayment(id: string): Promise<Row> {
    if (id.startsWith('offline-')) return this.findLocal('payment', 'client_payments', id, CLIENT_VOUCHER_NOT_FOUND);
    return this.data.read(() => this.data.get(`payments/${encodeURIComponent(id)}/`), () => this.findLocal('payment', 'client_payments', id, CLIENT_VOUCHER_NOT_FOUND));
  }

  /** An edit of a supplier voucher (the voucher as it was goes with it); queued as "supplier_payment_edit". */
  /** A new notice picture goes with the edit as its file (kept with the queued job offline). */
  async updateSupplierPayment(voucher: Row, body: Row, receiptImage: File | null = null): Promise<Row> {
    const id = String(voucher['id']);
    const saved = await firstValueFrom(this.writes.executeEdit({
      url: this.data.url(`payments/supplier-payments/${encodeURIComponent(id)}/`), payload: body, jobType: 'supplier_payment_edit', entityId: id,
      beforeDoc: voucher, expectedUpdatedAt: String(voucher['updated_at'] ?? ''), computeDiff: false, onlineHttpMethod: 'PATCH', queueHttpMethod: 'PATCH',
      attachments: receiptImage ? [{ field: 'receipt_image', file: receiptImage, filename: receiptImage.name || 'receipt', type: receiptImage.type }] : undefined,
    }));
    return { ...voucher, ...body, ...saved };
  }

  /** Cancels a supplier voucher: sent at once, else queued as "supplier_payment_cancel" (a voucher still queued is folded away). */
  cancelSupplierPayment(voucher: Row): Promise<Row> {
    const id = String(voucher['id']);
    return firstValueFrom(this.writes.executeCancel({
      url: this.data.url(`payments/supplier-payments/${encodeURIComponent(id)}/cancel/`), jobType: 'supplier_payment_cancel', entityId: id, beforeDoc: voucher,
    }));
  }

  /** A cheque's status: online only. */
  setCheckStatus(id: string, status: string): Promise<Row> {
    return this.data.post(`payments/supplier-payments/${encodeURIComponent(id)}/check-status/`, { check_status: status });
  }

  getSupplierPayment(id: string): Promise<Row> {
    if (id.startsWith('offline-')) return this.findLocal('supplier_payment', 'supplier_payments', id, SUPPLIER_VOUCHER_NOT_FOUND);
    return this.data.read(() => this.data.get(`payments/supplier-payments/${encodeURIComponent(id)}/`),
      () => this.findLocal('supplier_payment', 'supplier_payments', id, SUPPLIER_VOUCHER_NOT_FOUND));
  }
}
