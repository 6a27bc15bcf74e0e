import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { MoneyDecimals, invoiceDecimals, toThousandthsOr } from '../../core/money';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { SaleAttempts } from '../../domain/sales/sale-attempt';
import { SaleRecord, correctedNow } from '../../domain/sales/sale.service';
import { isNetworkFailure } from '../../shared/offline-read/network-failure';
import { ShiftService } from '../../domain/shifts/shift.service';
import { invoiceMatches, invoiceOfSale } from './client-invoices';
import { SoldLine, pendingReturnedBase, soldKey } from './return-limits';

type Doc = Record<string, unknown>;

export const RETURN_LOAD_TEXTS = {
  notLocal: 'تعذّر العثور على الفاتورة محلياً أوفلاين',
  localFailed: 'تعذّر تحميل بيانات الفاتورة محلياً',
  serverFailed: 'تعذّر تحميل الفاتورة',
  returnFailed: 'تعذّر تحميل المرتجع',
  cancelled: 'هذا المرتجع ملغى — لا يُعدَّل.',
  reversal: 'هذا قيدٌ عكسي لمرتجعٍ ملغى — لا يُعدَّل.',
  returnNotLocal: 'تعذّر العثور على مرتجع المبيعات محلياً',
  saleNotLocal: 'تعذّر العثور على فاتورة البيع محلياً',
} as const;

/** A sale line with what the return screens show of it. */
export interface SaleLineForReturn extends SoldLine {
  productName: string;
  unit: string | null;
  unitName: string | null;
  price: number;
}

/** A sale as the return screens read it. */
export interface SaleForReturn {
  /** The server's id as text; null while the sale waits in the outbox. */
  id: string | null;
  /** The server's id as the server gave it (what a return sends as `sale`). */
  serverId: string | number | null;
  clientUuid: string | null;
  /** The id the screens name it by (the server id, else "offline-<job>"). */
  ref: string;
  serial: string;
  client: string | null;
  clientName: string | null;
  date: string | null;
  decimals: MoneyDecimals;
  lines: SaleLineForReturn[];
  local: boolean;
  cancelled: boolean;
  record: Doc;
}

/** Fails with a text the screens show as it is. */
export class ReturnLoadError extends Error {
  override readonly name = 'ReturnLoadError';
  constructor(message: string, readonly status?: number) {
    super(message);
  }
}

const text = (v: unknown) => (v === null || v === undefined || v === '' ? null : String(v));
const factor = (v: unknown) => (Number(v) > 0 ? Number(v) : 1);

/**
 * Sale returns: reading the sale being returned (from the server, else from
 * the outbox or the mirror) with what is left of each line, and sending the
 * return through the one write path. A return of a sale still in the outbox
 * waits behind it there, named by the sale's client uuid.
 */
@Injectable({ providedIn: 'root' })
export class SaleReturnService {
  private readonly http = inject(HttpClient);
  private readonly writes = inject(OfflineWriteService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);
  private readonly shifts = inject(ShiftService);
  private readonly attempts = new SaleAttempts();

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  /** The decimals a sale's amounts are kept at: its currency's when it is not the shop's. */
  decimalsOf(sale: Doc): MoneyDecimals {
    const code = text(sale['currency_code']);
    const shop = this.settings.regionalSettings().currency_code;
    return invoiceDecimals({
      invoiceCurrency: code && code !== shop ? code : null, currencyDecimals: (c) => this.currencies.decimalsFor(c), shopDecimals: this.settings.shopDecimals(),
    });
  }

  private async jobs(): Promise<OutboxJob[]> {
    return ((await this.writes.db.offlineQueue.toArray().catch(() => [])) as OutboxJob[]);
  }

  /** The outbox's sale job a local id, payload id, client uuid or number names (failed ones aside). */
  private saleJob(jobs: readonly OutboxJob[], id: string): OutboxJob | undefined {
    return jobs.find((j) => j.type === 'sale' && j.status !== 'failed' && (
      `offline-${j.id}` === id || text(j.payload['id']) === id || j.client_uuid === id || text(j.payload['local_receipt_number']) === id));
  }

  /** A sale to return against, with what is left of each line (queued returns counted). */
  async loadSale(id: string, fallback: Doc | null = null): Promise<SaleForReturn> {
    const jobs = await this.jobs();
    const queued = this.saleJob(jobs, id);
    if (queued) return this.shape({ ...queued.payload, id: null }, `offline-${queued.id}`, true, new Map(), jobs);
    if (!id.startsWith('offline-') && this.reach.isOnline()) {
      try {
        const sale = await firstValueFrom(this.http.get<Doc>(this.url(`sales/${encodeURIComponent(id)}/`)));
        const returns = listOf<Doc>(await firstValueFrom(this.http.get<unknown>(this.url('sales/returns/'), { params: { sale: id } })));
        return this.shape(this.withPendingEdits(sale, String(sale['id'] ?? id), jobs), String(sale['id'] ?? id), false, this.returnedOf(returns), jobs);
      } catch (error) {
        if (!isNetworkFailure(error)) throw new ReturnLoadError(RETURN_LOAD_TEXTS.serverFailed, (error as { status?: number })?.status);
      }
    }
    try {
      const mirror = await this.mirrorSale(id);
      if (mirror) return mirror;
    } catch {
      throw new ReturnLoadError(RETURN_LOAD_TEXTS.localFailed);
    }
    if (fallback && Array.isArray(fallback['items'])) return this.shape(fallback, id, true, new Map(), jobs);
    throw new ReturnLoadError(RETURN_LOAD_TEXTS.notLocal);
  }

  private async mirrorSale(id: string): Promise<SaleForReturn | null> {
    const db = this.writes.db;
    const [sale] = await db.mirrorRows('SELECT * FROM "sales" WHERE CAST("id" AS TEXT) = ? OR "client_uuid" = ?', [id, id]);
    if (!sale) return null;
    const sid = String(sale['id']);
    const items = await db.mirrorRows('SELECT * FROM "sale_items" WHERE CAST("sale" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0) ORDER BY "sort_order"', [sid]);
    const returned = await db.mirrorRows(
      'SELECT i.* FROM "sale_return_items" i JOIN "sale_returns" r ON CAST(i."sale_return" AS TEXT) = CAST(r."id" AS TEXT) '
      + 'WHERE CAST(r."sale" AS TEXT) = ? AND (r."is_cancelled" IS NULL OR r."is_cancelled" = 0) AND (i."is_deleted" IS NULL OR i."is_deleted" = 0)', [sid]);
    const jobs = await this.jobs();
    return this.shape(this.withPendingEdits({ ...sale, items }, sid, jobs), sid, false, this.returnedOf([{ items: returned }]), jobs);
  }

  /** The sale as it now stands: the edits still queued for it laid over in order. */
  private withPendingEdits(sale: Doc, id: string, jobs: readonly OutboxJob[]): Doc {
    let doc = sale;
    for (const edit of jobs.filter((j) => (j.type === 'sale_edit' || j.type === 'sale_note_edit') && j.status !== 'failed' && j.entity_id === id)) {
      const { local_replacement_id: _r, ...fields } = edit.payload;
      doc = { ...doc, ...fields };
    }
    return doc;
  }

  /** Base quantity already returned per sale line (by line id, else "p:" + product), from returns that stand. */
  private returnedOf(returns: readonly Doc[]): Map<string, number> {
    const out = new Map<string, number>();
    for (const r of returns) {
      if (r['is_cancelled'] === true) continue;
      for (const l of (Array.isArray(r['items']) ? r['items'] : []) as Doc[]) {
        const key = soldKey({ id: text(l['sale_item']), product: text(l['product']) });
        const base = Number(l['quantity'] ?? 0) * factor(l['conversion_factor']);
        if (Number.isFinite(base)) out.set(key, (out.get(key) ?? 0) + base);
      }
    }
    return out;
  }

  private shape(sale: Doc, ref: string, local: boolean, returnedBase: Map<string, number>, jobs: readonly OutboxJob[]): SaleForReturn {
    const id = local ? null : text(sale['id']);
    const clientUuid = text(sale['client_uuid']);
    const pending = pendingReturnedBase(jobs, { id, clientUuid });
    const lines = ((Array.isArray(sale['items']) ? sale['items'] : []) as Doc[])
      .filter((i) => i['product'] !== null && i['product'] !== undefined && Number(i['quantity']) > 0)
      .map((i): SaleLineForReturn => {
        const f = factor(i['conversion_factor']);
        const line: SaleLineForReturn = {
          id: local ? null : text(i['id']), product: text(i['product']), quantity: Number(i['quantity']), factor: f,
          refundable: toThousandthsOr(i['refundable_unit_price'] ?? i['price']), returned: 0,
          productName: String(i['product_name'] ?? ''), unit: text(i['product_unit']), unitName: text(i['unit_name']), price: Number(i['price'] ?? 0),
        };
        const base = (returnedBase.get(soldKey(line)) ?? 0) + (pending.get(soldKey(line)) ?? 0);
        return { ...line, returned: base / f };
      });
    return {
      id, serverId: local ? null : ((sale['id'] as string | number | undefined) ?? null), clientUuid, ref, serial: String(sale['serial'] ?? sale['invoice_number'] ?? sale['local_receipt_number'] ?? ref),
      client: text(sale['client']), clientName: text(sale['client_name']), date: text(sale['sale_date'] ?? sale['created_at']),
      decimals: this.decimalsOf(sale), lines, local, cancelled: sale['is_cancelled'] === true, record: sale,
    };
  }

  /** Sales the till may return against from the device: the outbox's, newest first, then (unless only those are asked) the mirror's 30 newest. */
  async localSales(queuedOnly = false): Promise<Doc[]> {
    const jobs = (await this.jobs()).filter((j) => j.type === 'sale' && j.status !== 'failed' && j.payload['is_cancelled'] !== true);
    const queued = jobs.reverse().map((j) => ({ ...j.payload, id: `offline-${j.id}`, is_offline: true }));
    if (queuedOnly) return queued;
    const mirror = await this.writes.db.mirrorRows(
      'SELECT * FROM "sales" WHERE ("is_cancelled" IS NULL OR "is_cancelled" = 0) AND ("is_deleted" IS NULL OR "is_deleted" = 0) ORDER BY "sale_date" DESC LIMIT 30').catch(() => []);
    return [...queued, ...mirror];
  }

  /**
   * One sale as it stands, for editing: a sale still in the outbox (pending),
   * else the server's copy, else (offline or unreachable) the mirror's row and
   * lines; edits still queued for it are laid over in order. Other server
   * errors are thrown as they came.
   */
  async readSale(id: string): Promise<Doc> {
    const jobs = await this.jobs();
    const queued = this.saleJob(jobs, id);
    let doc: Doc | null = queued ? { ...queued.payload, id, is_pending_sync: true } : null;
    if (!doc && this.reach.isOnline() && !id.startsWith('offline-')) {
      try {
        doc = await firstValueFrom(this.http.get<Doc>(this.url(`sales/${encodeURIComponent(id)}/`)));
      } catch (error) {
        if (!isNetworkFailure(error)) throw error;
      }
    }
    if (!doc) {
      const [row] = await this.writes.db.mirrorRows('SELECT * FROM "sales" WHERE CAST("id" AS TEXT) = ?', [id]).catch(() => []);
      if (row) {
        const items = await this.writes.db.mirrorRows(
          'SELECT * FROM "sale_items" WHERE CAST("sale" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0) ORDER BY "sort_order"', [id]).catch(() => []);
        doc = { ...row, items };
      }
    }
    if (!doc) throw new ReturnLoadError(RETURN_LOAD_TEXTS.saleNotLocal);
    return this.withPendingEdits(doc, id, jobs);
  }

  /**
   * The client's invoices to return from, newest first, 20 a page, with what
   * is left of each line; offline (or with the server out of reach) read on
   * the device: the outbox's sales first, then the mirror's.
   */
  async clientInvoices(client: string, q: string, page = 1): Promise<{ rows: Doc[]; more: boolean }> {
    if (this.reach.isOnline()) {
      try {
        const reply = await firstValueFrom(this.http.get<Doc>(this.url('sales/returns/client-invoices/'), {
          params: { client, ...(q.trim() ? { q: q.trim() } : {}), page, page_size: 20 },
        }));
        return { rows: listOf<Doc>(reply), more: !!reply?.['next'] };
      } catch (error) {
        if (!isNetworkFailure(error)) throw error;
      }
    }
    return this.localClientInvoices(client, q, page);
  }

  private async localClientInvoices(client: string, q: string, page: number): Promise<{ rows: Doc[]; more: boolean }> {
    const jobs = await this.jobs();
    const wanted = page * 20 + 1;
    const found: Doc[] = [];
    const queued = jobs.filter((j) => j.type === 'sale' && j.status !== 'failed' && j.payload['is_cancelled'] !== true && text(j.payload['client']) === client).reverse();
    for (const j of queued) {
      const invoice = invoiceOfSale(this.shape({ ...j.payload, id: null }, `offline-${j.id}`, true, new Map(), jobs));
      if (invoiceMatches(invoice, q)) found.push(invoice);
    }
    const ids = await this.writes.db.mirrorRows(
      'SELECT "id" FROM "sales" WHERE CAST("client" AS TEXT) = ? AND ("is_cancelled" IS NULL OR "is_cancelled" = 0) AND ("is_deleted" IS NULL OR "is_deleted" = 0) '
      + 'ORDER BY "sale_date" DESC', [client]).catch(() => [] as Doc[]);
    for (const row of ids) {
      if (found.length >= wanted) break;
      const sale = await this.mirrorSale(String(row['id'])).catch(() => null);
      const invoice = sale ? invoiceOfSale(sale) : null;
      if (invoice && invoiceMatches(invoice, q)) found.push(invoice);
    }
    return { rows: found.slice((page - 1) * 20, page * 20), more: found.length > page * 20 };
  }

  /** What the client bought of these products before (20 records each). */
  async productHistory(client: string, products: readonly string[]): Promise<unknown> {
    return firstValueFrom(this.http.get<unknown>(this.url('sales/returns/client-product-history/'), { params: { client, products: products.join(','), limit: 20 } }));
  }

  /** A saved return as the printer needs it: with the client's balance. */
  async returnForPrint(id: string): Promise<Doc> {
    return firstValueFrom(this.http.get<Doc>(this.url(`sales/returns/${encodeURIComponent(id)}/`), { params: { with_balance: '1' } }));
  }

  /** One return, for editing; offline from the outbox or the mirror. */
  async loadReturn(id: string): Promise<Doc> {
    const jobs = await this.jobs();
    const queued = jobs.find((j) => j.type === 'sale_return' && (`offline-ret-${j.id}` === id || `offline-${j.id}` === id || text(j.payload['id']) === id || j.client_uuid === id));
    let doc: Doc | null = queued ? { ...queued.payload, id, is_pending_sync: true } : null;
    if (!doc && this.reach.isOnline() && !id.startsWith('offline-')) {
      try {
        doc = await firstValueFrom(this.http.get<Doc>(this.url(`sales/returns/${encodeURIComponent(id)}/`)));
      } catch (error) {
        if (!isNetworkFailure(error)) throw new ReturnLoadError(RETURN_LOAD_TEXTS.returnFailed);
      }
    }
    if (!doc) {
      const [row] = await this.writes.db.mirrorRows('SELECT * FROM "sale_returns" WHERE CAST("id" AS TEXT) = ?', [id]).catch(() => []);
      if (row) doc = { ...row, items: await this.writes.db.mirrorRows('SELECT * FROM "sale_return_items" WHERE CAST("sale_return" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0)', [id]).catch(() => []) };
    }
    if (!doc) throw new ReturnLoadError(RETURN_LOAD_TEXTS.returnNotLocal);
    for (const edit of jobs.filter((j) => j.type === 'sale_return_edit' && j.entity_id === id)) doc = { ...doc, ...edit.payload };
    if (doc['is_cancelled'] === true) throw new ReturnLoadError(RETURN_LOAD_TEXTS.cancelled);
    if (doc['reversed_return']) throw new ReturnLoadError(RETURN_LOAD_TEXTS.reversal);
    return doc;
  }

  /** Whether a return must wait behind its sale in the outbox. */
  private async waitsForSale(doc: Doc): Promise<boolean> {
    if ((doc['sale'] === null || doc['sale'] === undefined) && doc['sale_client_uuid']) return true;
    const sale = text(doc['sale']);
    return !!sale && !!this.saleJob(await this.jobs(), sale);
  }

  /**
   * Sends a new return (`createSaleReturn`): its client uuid (the same for a
   * retry of an unchanged return), date on the server-corrected clock and
   * the open shift. Answers the saved return; a queued one has the id
   * "offline-ret-<job>".
   */
  async createSaleReturn(payload: Doc, repeat = false): Promise<SaleRecord> {
    // The same return sent again (after a refusal, with a feed asked for or not) keeps its client uuid.
    const { auto_feed: _feed, ...attempt } = payload;
    const again = this.attempts.reuse(attempt);
    const clientUuid = text(payload['client_uuid']) ?? again?.clientUuid ?? uuidV4();
    const doc: Doc = {
      ...payload, client_uuid: clientUuid,
      return_date: payload['return_date'] ?? new Date(correctedNow(this.reach.clockOffsetMs())).toISOString(),
      shift: payload['shift'] ?? (this.shifts.hasOpenShift() ? (this.shifts.currentShift()?.id ?? null) : null),
    };
    try {
      const local = await this.waitsForSale(doc);
      const saved = await firstValueFrom(this.writes.executeCreate({
        url: this.url('sales/returns/'), payload: doc, queuePayload: { ...doc, recorded_on_device: true }, jobType: 'sale_return', actionKey: 'sale_return',
        documentDate: doc['return_date'], queueOnly: local, freshMutationId: repeat, silent: true,
      }));
      this.attempts.succeeded();
      return saved['is_offline'] ? { ...saved, id: await this.offlineId(clientUuid, saved), created_at: doc['return_date'] } : saved;
    } catch (error) {
      this.attempts.failed(attempt, clientUuid, null);
      throw error;
    }
  }

  private async offlineId(clientUuid: string, saved: Doc): Promise<string> {
    const job = (await this.jobs()).find((j) => j.client_uuid === clientUuid);
    return job?.id !== undefined ? `offline-ret-${job.id}` : String(saved['id']);
  }

  /** Edits a return: PUT online, PATCH when queued, stamped with the loaded return's update time. */
  async editSaleReturn(id: string, payload: Doc, before: Doc, repeat = false): Promise<SaleRecord> {
    return firstValueFrom(this.writes.executeEdit({
      freshMutationId: repeat, silent: true,
      url: this.url(`sales/returns/${encodeURIComponent(id)}/`), jobType: 'sale_return_edit', actionKey: 'sale_return_edit', entityId: id,
      payload, beforeDoc: before, computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
      expectedUpdatedAt: text(before['updated_at']) ?? undefined, documentDate: before['return_date'],
    }));
  }

  /** Links a saved return to the sale that replaced its goods. */
  async linkExchange(returnId: string, saleId: string): Promise<void> {
    await firstValueFrom(this.http.post(this.url(`sales/returns/${encodeURIComponent(returnId)}/link-exchange/`), { sale: saleId }));
  }
}
