import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { todayIn } from '../../core/regional/date-format';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { ShiftService } from '../shifts/shift.service';
import { LocalReceiptNumbers, browserCounterStore, browserLocks } from './receipt-number';
import { SaleAttempts } from './sale-attempt';
import { SalePayload } from './sale-payload';

export type SaleRecord = Record<string, unknown>;

/** The server-corrected time now. */
export function correctedNow(offsetMs: number): number {
  return Date.now() + (Number.isFinite(offsetMs) ? offsetMs : 0);
}

/**
 * The sale documents of the tills: completing a sale record and sending it
 * through the one write path (online, or to the outbox under "local_first"
 * with a local receipt number), and reading recent sales.
 */
@Injectable({ providedIn: 'root' })
export class SaleService {
  private readonly writes = inject(OfflineWriteService);
  private readonly http = inject(HttpClient);
  private readonly settings = inject(StoreSettingsService);
  private readonly reach = inject(ReachabilityService);
  private readonly numbers = new LocalReceiptNumbers(browserCounterStore(), browserLocks());
  private readonly attempts = new SaleAttempts();
  private readonly shifts = inject(ShiftService);

  /** The shop's calendar date on the server-corrected clock. */
  shopToday(): string {
    return todayIn(this.settings.regionalSettings().timezone, correctedNow(this.reach.clockOffsetMs()));
  }

  /** Completes the record (ids, mutation id, local number, date, shift) and saves it. */
  async createSale(payload: SalePayload): Promise<SaleRecord> {
    const again = this.attempts.reuse(payload);
    const clientUuid = typeof payload['client_uuid'] === 'string' && payload['client_uuid'] ? payload['client_uuid'] : (again?.clientUuid ?? uuidV4());
    const receipt = typeof payload['local_receipt_number'] === 'string' && payload['local_receipt_number']
      ? payload['local_receipt_number'] : (again?.receipt ?? (await this.numbers.next(this.shopToday().slice(0, 4))));
    const givenId = typeof payload['id'] === 'string' && payload['id'] && !payload['id'].startsWith('offline-') ? payload['id'] : null;
    const record: SaleRecord = {
      ...payload,
      id: givenId ?? clientUuid,
      items: Array.isArray(payload['items']) ? (payload['items'] as SaleRecord[]).map((i) => (i['id'] ? i : { ...i, id: uuidV4() })) : payload['items'],
      client_uuid: clientUuid,
      local_receipt_number: receipt,
      recorded_on_device: true,
      sale_date: payload['sale_date'] ?? new Date(correctedNow(this.reach.clockOffsetMs())).toISOString(),
      shift: payload['shift'] ?? (this.shifts.hasOpenShift() ? (this.shifts.currentShift()?.id ?? null) : null),
    };
    if (record['items'] === undefined) delete record['items'];
    // The clearing receipt picture travels as the sale's attachment (a queue file of its job when it waits).
    const picture = record['clearing_receipt_image'];
    delete record['clearing_receipt_image'];
    const attachments = picture instanceof Blob
      ? [{ field: 'clearing_receipt_image', file: picture, filename: (picture instanceof File && picture.name) || 'receipt' }] : undefined;
    try {
      const saved = await firstValueFrom(this.writes.executeCreate({
        url: apiUrl(API_PREFIX, 'sales/'), payload: record, jobType: 'sale', actionKey: 'sale', documentDate: record['sale_date'], attachments,
      }));
      this.attempts.succeeded();
      return saved['is_offline'] ? { ...saved, id: await this.offlineId(clientUuid, saved) } : saved;
    } catch (error) {
      this.attempts.failed(payload, clientUuid, receipt);
      throw error;
    }
  }

  private async offlineId(clientUuid: string, saved: SaleRecord): Promise<string> {
    const job = await this.writes.db.offlineQueue.where({ client_uuid: clientUuid }).first().catch(() => undefined);
    return job?.id !== undefined ? `offline-${job.id}` : String(saved['id']);
  }

  /** The 20 newest sales. */
  async recentSales(): Promise<SaleRecord[]> {
    const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'sales/'), { params: { page_size: 20, page: 1 } }));
    return listOf<SaleRecord>(reply);
  }
}
