import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { moneyToText, toThousandthsOr } from '../../core/money';
import { listOf } from '../../core/session/all-pages';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { mergePendingDocuments } from '../../offline/effects/pending-documents';
import { Attachment } from '../../offline/queue/offline-writer';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { FundRow } from '../funds/fund-row';
import { FundService } from '../funds/fund.service';
import { Warehouse, WarehouseService } from '../inventory/warehouse.service';
import { PartyStore } from '../parties/party-store';
import { supplierDocument } from '../suppliers/supplier.service';
import { HeldPurchase, HeldPurchaseStore, LOCAL_HELD_PREFIX, isLocalHeld } from './held-purchases';
import { ListFilter, normaliseRow, offlinePage, offlineSummary } from './purchase-rows';
import { returnRowState } from './return-rules';

type Row = Record<string, unknown>;

export const PURCHASE_NOT_FOUND = 'تعذّر العثور على فاتورة الشراء محلياً';
export const RETURN_NOT_FOUND = 'تعذّر العثور على مرتجع الشراء محلياً';

/** A fund as the purchase screens choose one. */
export interface PurchaseFund {
  id: string;
  name: string;
  kind: 'cash' | 'bank';
  currency: string;
  /** Thousandths. */
  balance: number;
  isDefault: boolean;
  sortOrder: number;
  allowNegative: boolean;
}

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

export function purchaseFundsOf(rows: readonly FundRow[]): PurchaseFund[] {
  return rows.filter((f) => f.is_active !== false).map((f) => ({
    id: f.id, name: f.fund_name, kind: f.fund_type, currency: (f.currency_code ?? '').toUpperCase(), balance: toThousandthsOr(f.balance, 0),
    isDefault: f.is_default === true, sortOrder: Number(f.sort_order ?? 0) || 0, allowNegative: f.allow_negative_balance === true,
  }));
}

export interface ReturnFilter {
  start_date: string;
  end_date: string;
  supplier: string;
  search: string;
  status: 'all' | 'active' | 'cancelled' | 'reversal';
}

/**
 * Purchase invoices, held purchases and purchase returns: the server's
 * answers (each invoice or return read kept as the snapshot its edit
 * carries), the device's when the server cannot be reached, and the writes
 * through the one write path (queued offline, a photo as the job's
 * attachment).
 */
@Injectable({ providedIn: 'root' })
export class PurchaseService {
  private readonly data = inject(PartyStore);
  private readonly http = inject(HttpClient);
  private readonly writes = inject(OfflineWriteService);
  private readonly store = inject(LOCAL_STORE);
  private readonly fundService = inject(FundService);
  private readonly warehouseService = inject(WarehouseService);
  readonly held = new HeldPurchaseStore(this.store, typeof location === 'undefined' ? '' : location.host);
  /** The documents as last read, by "pur:" or "pr:" and the id. */
  private readonly snapshots = new Map<string, Row>();

  snapshot(key: string): Row | undefined {
    return this.snapshots.get(key);
  }

  /** The server's answer, else the device's (offline, a lost network, 502-504); ids of queued documents are the device's. */
  private read<T>(online: () => Promise<T>, offline: () => Promise<T>, id = ''): Promise<T> {
    return id.startsWith('offline-') ? offline() : this.data.read(online, offline);
  }

  private params(f: object, page?: number): Record<string, string | number> {
    const out: Record<string, string | number> = {};
    for (const [k, v] of Object.entries(f)) if (v !== '' && v !== undefined && v !== null) out[k] = v as string;
    if (page !== undefined) out['page'] = Math.max(1, page);
    return out;
  }

  // ---- master data ----

  /** The active funds with their currency and balance (the fund service's, the device's copy offline). */
  async funds(): Promise<PurchaseFund[]> {
    return purchaseFundsOf(await this.fundService.getFunds().catch(() => [] as FundRow[]));
  }

  /** The suppliers with their balances: the server's (kept as local documents), else the device's. */
  async suppliers(): Promise<Row[]> {
    return this.read(async () => {
      const list = listOf<Row>(await this.data.get<unknown>('suppliers/'));
      await this.data.keep('suppliers', list, supplierDocument);
      return list;
    }, async () => {
      const mirror = await this.data.mirror('suppliers');
      return mirror.length ? mirror : this.data.local('suppliers');
    }).catch(() => []);
  }

  async warehouses(): Promise<Warehouse[]> {
    return this.warehouseService.list(true).catch(() => [] as Warehouse[]);
  }

  // ---- invoices ----

  private async localRows(): Promise<Row[]> {
    const [mirror, docs, suppliers, funds, warehouses, jobs] = await Promise.all([
      this.data.db.mirrorRows('SELECT * FROM "purchases" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []),
      this.data.db.table('purchases').toArray().catch(() => []), this.suppliers(), this.funds(), this.warehouses(), this.data.jobs(),
    ]);
    const uuidOf = (d: Row) => text(d['client_uuid']) || (text(d['id']).startsWith('offline-p-') ? text(d['id']).slice(10) : '');
    const known = new Set(mirror.flatMap((m) => [text(m['id']), text(m['client_uuid'])]).filter(Boolean));
    // The mirror's row is the newer, but it lacks what its table has no column for (the serial): the last answer fills that in.
    const answered = new Map(docs.map((d) => [text(d['id']), d]));
    const base = [...mirror.map((m) => ({ ...answered.get(text(m['id'])), ...m })), ...docs.filter((d) => !known.has(text(d['id'])) && !known.has(uuidOf(d)))];
    const names = {
      suppliers: new Map(suppliers.map((s) => [text(s['id']), text(s['supplier_name'] ?? s['name'])])),
      funds: new Map(funds.map((f) => [f.id, f.name])),
      warehouses: new Map(warehouses.map((w) => [text(w.id), w.name])),
    };
    const d = this.data.decimals();
    return mergePendingDocuments(base, jobs, 'purchase', { dateField: 'purchase_date' }).map((r) => normaliseRow(r, names, d));
  }

  getPurchases(f: ListFilter, page: number): Promise<Row> {
    return this.read(async () => {
      const reply = await this.data.get<Row>('purchases/', this.params(f, page));
      // Kept on the device for the offline list, except those still waiting in the outbox.
      const rows = ((reply['results'] as Row[]) ?? []).filter((r) => !text(r['id']).startsWith('offline-'));
      if (rows.length) await this.data.db.table('purchases').bulkPut(rows).catch(() => undefined);
      return reply;
    }, async () => offlinePage(await this.localRows(), f, page));
  }

  getPurchasesSummary(f: ListFilter): Promise<Row> {
    return this.read(() => this.data.get<Row>('purchases/summary/', this.params(f)), async () => offlineSummary(await this.localRows(), this.data.decimals()));
  }

  async getPurchase(id: string): Promise<Row> {
    const doc = await this.read(() => this.data.get<Row>(`purchases/${encodeURIComponent(id)}/`), () => this.localPurchase(id), id);
    this.snapshots.set(`pur:${id}`, doc);
    return doc;
  }

  private async localPurchase(id: string): Promise<Row> {
    const bare = id.startsWith('offline-p-') ? id.slice(10) : id;
    const found = (await this.localRows()).find((r) => [id, bare].includes(text(r['id'])) || text(r['client_uuid']) === bare);
    if (!found) throw new Error(PURCHASE_NOT_FOUND);
    if (Array.isArray(found['items']) && (found['items'] as unknown[]).length) return found;
    const items = await this.data.db.mirrorRows('SELECT * FROM "purchase_items" WHERE CAST("purchase" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0) ORDER BY "sort_order"', [text(found['id'])]).catch(() => []);
    return { ...found, items: items.map((i) => ({ ...i, product_name: i['product_name'] || 'صنف' })) };
  }

  getPurchaseTimeline(id: string): Promise<Row> {
    return this.data.get(`purchases/${encodeURIComponent(id)}/timeline/`);
  }

  /** A new invoice: sent now, or queued with its photo as the job's attachment; a queued one answers "offline-p-" + its uuid. */
  async createPurchase(body: Row, photo: File | null, clientUuid = uuidV4(), repeat = false): Promise<Row> {
    const attachments: Attachment[] | undefined = photo ? [{ field: 'invoice_image', file: photo, filename: photo.name, type: photo.type }] : undefined;
    const payload = { ...body, client_uuid: clientUuid };
    const saved = await firstValueFrom(this.writes.executeCreate({ url: this.data.url('purchases/'), payload, jobType: 'purchase', actionKey: 'purchase', attachments, documentDate: body['purchase_date'], freshMutationId: repeat }));
    if (!saved['is_offline']) return saved;
    const m = (v: unknown) => toThousandthsOr(v, 0);
    const amount = m(body['amount']);
    const paid = body['payment_type'] === 'credit' ? m(body['paid_cash']) + m(body['paid_bank']) : amount;
    const doc: Row = { ...payload, id: `offline-p-${clientUuid}`, paid_amount: moneyToText(paid, 3), remaining_amount: moneyToText(Math.max(0, amount - paid), 3),
      created_at: new Date().toISOString(), is_offline: true, is_pending_sync: true };
    await this.data.db.table('purchases').put(doc).catch(() => undefined);
    return doc;
  }

  updatePurchase(id: string, body: Row, photo: File | null, before: Row): Promise<Row> {
    return firstValueFrom(this.writes.executeEdit({
      url: this.data.url(`purchases/${encodeURIComponent(id)}/`), payload: body, jobType: 'purchase_edit', actionKey: 'purchase_edit', entityId: id, beforeDoc: before,
      expectedUpdatedAt: text(before['updated_at']), computeDiff: false, attachments: photo ? [{ field: 'invoice_image', file: photo, filename: photo.name, type: photo.type }] : undefined,
    }));
  }

  cancelPurchase(id: string, before: Row): Promise<Row> {
    return firstValueFrom(this.writes.executeCancel({ url: this.data.url(`purchases/${encodeURIComponent(id)}/cancel/`), jobType: 'purchase_cancel', entityId: id, beforeDoc: before }));
  }

  toggleItemCheck(purchaseId: string, itemId: string, checked: boolean): Promise<Row> {
    return this.data.post(`purchases/${encodeURIComponent(purchaseId)}/toggle-item-check/`, { item_id: itemId, is_checked: checked });
  }

  getExpiryReport(status = 'attention', product?: string): Promise<Row[]> {
    return this.data.get<Row[]>('purchases/expiry/', { status, ...(product ? { product } : {}) });
  }

  // ---- held purchases ----

  /** The device's held purchases, then the server's not already listed. */
  async getDraftPurchases(): Promise<HeldPurchase[]> {
    const local = this.held.list();
    if (!this.data.online()) return local;
    const server = await this.data.get<unknown>('purchases/drafts/').then((r) => listOf<HeldPurchase>(r)).catch(() => [] as HeldPurchase[]);
    const seen = new Set(local.flatMap((h) => [text(h.id), h.client_uuid]));
    return [...local, ...server.filter((s) => !seen.has(text(s.id)) && !seen.has(text(s.client_uuid)))];
  }

  async getDraftPurchase(id: string): Promise<HeldPurchase> {
    if (isLocalHeld(id)) {
      const found = this.held.get(id);
      if (!found) throw new Error('held purchase not found');
      return found;
    }
    return this.data.get<HeldPurchase>(`purchases/drafts/${encodeURIComponent(id)}/`);
  }

  /** Saves on the server; offline, for a local id or on a network failure, on the device. */
  async saveDraftPurchase(body: Omit<HeldPurchase, 'id' | 'number' | 'client_uuid' | 'created_at' | 'updated_at' | 'is_offline'>, id: string | null): Promise<HeldPurchase> {
    const now = new Date().toISOString();
    const local = () => {
      const old = id ? this.held.get(id) : null;
      const uuid = old?.client_uuid ?? uuidV4();
      return this.held.save({ ...body, id: old?.id ?? `${LOCAL_HELD_PREFIX}${uuid}`, client_uuid: uuid, created_at: old?.created_at ?? now, updated_at: now, is_offline: true });
    };
    if (!this.data.online() || (id && isLocalHeld(id))) return local();
    try {
      return id
        ? await firstValueFrom(this.http.patch<HeldPurchase>(this.data.url(`purchases/drafts/${encodeURIComponent(id)}/`), body))
        : await this.data.post<HeldPurchase>('purchases/drafts/', { ...body, client_uuid: uuidV4() });
    } catch (e) {
      const status = (e as { status?: number })?.status ?? 0;
      if (status === 0 || status >= 502) return local();
      throw e;
    }
  }

  async deleteDraftPurchase(id: string): Promise<void> {
    this.held.remove(id);
    if (this.data.online() && !isLocalHeld(id)) await this.data.delete(`purchases/drafts/${encodeURIComponent(id)}/`);
  }

  // ---- returns ----

  private async localReturns(): Promise<Row[]> {
    const [mirror, docs, purchases, suppliers, jobs] = await Promise.all([
      this.data.db.mirrorRows('SELECT * FROM "purchase_returns" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []),
      this.data.db.table('purchaseReturns').toArray().catch(() => []),
      this.data.db.mirrorRows('SELECT "id", "serial" FROM "purchases"').catch(() => []), this.suppliers(), this.data.jobs(),
    ]);
    const supplierNames = new Map(suppliers.map((s) => [text(s['id']), text(s['supplier_name'] ?? s['name'])]));
    const serials = new Map(purchases.map((p) => [text(p['id']), text(p['serial'])]));
    const edits = new Map(jobs.filter((j) => j.type === 'purchase_return_edit' && j.status !== 'failed').map((j) => [text(j.entity_id), j.payload]));
    const base = [...mirror, ...docs].map((r) => (edits.has(text(r['id'])) ? { ...r, ...edits.get(text(r['id'])), is_pending_sync: true } : r));
    return mergePendingDocuments(base, jobs, 'purchase_return', { dateField: 'return_date' }).map((r) => ({
      ...r, serial: text(r['serial']) || text(r['return_serial']) || (text(r['return_number']) ? `PRET-${text(r['return_number'])}` : ''),
      total_amount: Number(r['total_amount'] ?? 0).toFixed(2), supplier_name: text(r['supplier_name']) || supplierNames.get(text(r['supplier'])) || 'مورّد',
      purchase_serial: text(r['purchase_serial']) || serials.get(text(r['purchase'])) || null,
    }));
  }

  private filterReturns(rows: Row[], f: ReturnFilter, withStatus: boolean): Row[] {
    const q = f.search.trim().toLowerCase();
    const when = (r: Row) => text(r['return_date']) || text(r['created_at']);
    return rows.filter((r) => (!f.start_date || when(r).slice(0, 10) >= f.start_date) && (!f.end_date || when(r).slice(0, 10) <= f.end_date)
      && (!f.supplier || text(r['supplier']) === f.supplier) && (!withStatus || f.status === 'all' || returnRowState(r) === f.status)
      && (!q || ['serial', 'return_serial', 'return_number', 'supplier_name', 'purchase_serial', 'reason', 'note'].some((k) => text(r[k]).toLowerCase().includes(q))))
      .sort((a, b) => when(b).localeCompare(when(a)) || Number(!!b['is_pending_sync']) - Number(!!a['is_pending_sync']));
  }

  getPurchaseReturns(f: ReturnFilter, page: number): Promise<Row> {
    const { status, ...rest } = f;
    return this.read(() => this.data.get<Row>('purchases/returns/', this.params(status === 'all' ? rest : f, page)), async () => {
      const rows = this.filterReturns(await this.localReturns(), f, true);
      const n = Math.max(1, page);
      const pages = Math.max(1, Math.ceil(rows.length / 50));
      return { count: rows.length, next: n < pages ? `?page=${n + 1}` : null, previous: n > 1 ? `?page=${n - 1}` : null, page: n, page_size: 50, total_pages: pages,
        results: rows.slice((n - 1) * 50, n * 50), is_offline: true };
    });
  }

  getPurchaseReturnsSummary(f: ReturnFilter): Promise<Row> {
    const { status: _s, ...rest } = f;
    return this.read(() => this.data.get<Row>('purchases/returns/summary/', this.params(rest)), async () => {
      const rows = this.filterReturns(await this.localReturns(), f, false);
      const part = (state: string) => {
        const of = rows.filter((r) => returnRowState(r) === state);
        return { count: of.length, total: of.reduce((s, r) => s + Number(r['total_amount']), 0).toFixed(2) };
      };
      return { active: part('active'), cancelled: part('cancelled'), is_offline: true };
    });
  }

  async getPurchaseReturn(id: string): Promise<Row> {
    const doc = await this.read(() => this.data.get<Row>(`purchases/returns/${encodeURIComponent(id)}/`), async () => {
      const jobs = await this.data.jobs();
      const job = jobs.find((j) => j.type === 'purchase_return' && [`offline-pr-${j.id}`, `offline-${j.id}`, text(j.payload['id']), text(j.payload['client_uuid']), text(j.client_uuid)].includes(id));
      if (job) return { ...job.payload, id, is_pending_sync: true };
      const found = (await this.localReturns()).find((r) => text(r['id']) === id || text(r['client_uuid']) === id);
      if (!found) throw new Error(RETURN_NOT_FOUND);
      if (Array.isArray(found['items']) && (found['items'] as unknown[]).length) return found;
      const items = await this.data.db.mirrorRows('SELECT * FROM "purchase_return_items" WHERE CAST("purchase_return" AS TEXT) = ? AND ("is_deleted" IS NULL OR "is_deleted" = 0)', [text(found['id'])]).catch(() => []);
      return { ...found, items };
    }, id);
    this.snapshots.set(`pr:${id}`, doc);
    return doc;
  }

  async createPurchaseReturn(body: Row): Promise<Row> {
    const saved = await firstValueFrom(this.writes.executeCreate({ url: this.data.url('purchases/returns/'), payload: body, jobType: 'purchase_return', actionKey: 'purchase_return', documentDate: body['return_date'] }));
    if (!saved['is_offline']) return saved;
    const job = (await this.data.jobs()).find((j) => j.client_uuid === saved['client_uuid']);
    return { ...saved, id: job?.id !== undefined ? `offline-pr-${job.id}` : saved['id'], is_pending_sync: true };
  }

  updatePurchaseReturn(id: string, body: Row): Promise<Row> {
    const before = this.snapshots.get(`pr:${id}`) ?? {};
    return firstValueFrom(this.writes.executeEdit({
      url: this.data.url(`purchases/returns/${encodeURIComponent(id)}/`), payload: body, jobType: 'purchase_return_edit', entityId: id, beforeDoc: before,
      expectedUpdatedAt: text(before['updated_at']), computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
    }));
  }

  cancelPurchaseReturn(id: string): Promise<Row> {
    return firstValueFrom(this.writes.executeCancel({ url: this.data.url(`purchases/returns/${encodeURIComponent(id)}/cancel/`), jobType: 'purchase_return_cancel', entityId: id,
      beforeDoc: this.snapshots.get(`pr:${id}`) }));
  }
}
