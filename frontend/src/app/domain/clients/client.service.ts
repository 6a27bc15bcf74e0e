import { DestroyRef, Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { withPendingBalances } from '../../offline/effects/pending-overlays';
import { snapshotScope } from '../../shared/offline-read/screen-snapshot';
import { LocalProjectionService } from '../../offline/projections/local-projection.service';
import { PartyFilter, filterToParams } from '../parties/party-filter';
import { ClientDirectory, ClientSelection, PartyPage, localClients, localPage } from '../parties/local-directory';
import { PartyStore } from '../parties/party-store';
import { SavedStatement, StatementRead, statementWithoutServer } from '../parties/statement-read';
import { priceDeletePlan, pricesWithPending } from './client-prices';

type Row = Record<string, unknown>;

export const PAGE_SIZE = 50;
export const CLIENT_NOT_FOUND_LOCALLY = 'Client not found locally';

export interface ClientSummary {
  count: number;
  total_debt: string;
  total_credit: string;
}

export interface PriceList {
  policy: Row | null;
  results: Row[];
  offline: boolean;
}

export type { StatementRead } from '../parties/statement-read';

/** The local document kept of a client. */
export function clientDocument(c: Row): Row {
  return {
    id: c['id'], name: c['client_name'] ?? c['name'] ?? '', client_name: c['client_name'] ?? c['name'] ?? '', phone: c['phone'] ?? '',
    balance: c['balance'] ?? '0', balance_by_currency: c['balance_by_currency'] ?? null, debt_limit: c['debt_limit'] ?? '0',
    notes: c['notes'] ?? '', client_number_display: c['client_number_display'] ?? '', updated_at: c['updated_at'] ?? null,
  };
}

/**
 * Client records, the directory and its summary, the statement: from the
 * server when it answers, else from the device (the mirror on the desktop,
 * the local documents, the outbox's pending balances); writes through the
 * offline write path.
 */
@Injectable({ providedIn: 'root' })
export class ClientService {
  private readonly data = inject(PartyStore);
  private readonly writes = inject(OfflineWriteService);
  private readonly native = inject(NativeSearchService);
  private readonly store = inject(LOCAL_STORE);
  private readonly projection = inject(LocalProjectionService);
  /** The device's directory as last built, until the store, the mirror or the queue changes. */
  private directory: { key: string; built: Promise<ClientDirectory> } | null = null;

  constructor() {
    const changes = this.data.deviceChanged$.subscribe(() => this.forget());
    inject(DestroyRef).onDestroy(() => changes.unsubscribe());
  }

  private forget(): void {
    this.directory = null;
  }

  /** The clients this device knows, with pending balances (the debt analysis built offline). */
  deviceClients(): Promise<Row[]> {
    return this.offlineRows(false);
  }

  /** The client as the server has it now (no fall-back: a balance check must reach the server). */
  fetchClient(id: string): Promise<Row> {
    return this.data.get<Row>(`clients/${encodeURIComponent(id)}/`);
  }

  private async offlineRows(showDeleted: boolean): Promise<Row[]> {
    const [mirror, local, jobs] = await Promise.all([this.data.mirror('clients', showDeleted), showDeleted ? [] : this.data.local('clients'), this.data.jobs()]);
    return localClients(mirror, local, jobs, this.data.decimals());
  }

  /** The directory built on the device once, and filtered per keystroke until something it was built from changes. */
  private offlineSelection(showDeleted: boolean, params: Record<string, string>): Promise<ClientSelection> {
    const decimals = this.data.decimals();
    const key = `${this.data.db.tenantKey}|${showDeleted}|${decimals}`;
    if (this.directory?.key !== key) {
      const entry = { key, built: this.offlineRows(showDeleted).then((rows) => new ClientDirectory(rows)) };
      entry.built.catch(() => { if (this.directory === entry) this.forget(); });
      this.directory = entry;
    }
    return this.directory.built.then((d) => d.select(params, decimals));
  }

  private async overlay(rows: Row[], showDeleted: boolean): Promise<Row[]> {
    if (showDeleted) return rows;
    const jobs = await this.data.jobs();
    if (!jobs.length) return rows;
    const sending = new Set(jobs.filter((j) => j.status === 'syncing' && j.id !== undefined).map((j) => j.id!));
    return withPendingBalances(rows, jobs, 'client', { decimals: this.data.decimals(), balanceFormat: 'api', skipJobIds: sending, excludeFailed: true });
  }

  async getClientsPage(filter: PartyFilter, page = 1, pageSize = PAGE_SIZE, showDeleted = false): Promise<PartyPage> {
    const params = filterToParams(filter, 'client');
    return this.data.read(async () => {
      const reply = await this.data.get<PartyPage>('clients/', { ...params, page, page_size: pageSize, ...(showDeleted ? { show_deleted: 'true' } : {}) });
      await this.data.keep('clients', reply.results, clientDocument);
      return { ...reply, results: await this.overlay(reply.results, showDeleted) };
    }, async () => localPage((await this.offlineSelection(showDeleted, params)).rows, page, pageSize));
  }

  async getFilterSummary(filter: PartyFilter, showDeleted = false): Promise<ClientSummary & { offline?: boolean }> {
    const params = filterToParams(filter, 'client');
    return this.data.read(
      () => this.data.get<ClientSummary>('clients/filter-summary/', { ...params, ...(showDeleted ? { show_deleted: 'true' } : {}) }),
      async () => {
        const s = (await this.offlineSelection(showDeleted, params)).summary;
        return { count: s.count, total_debt: s.positive, total_credit: s.negative, offline: true };
      },
    );
  }

  /** The server's answer for a typed search (50 at most); no device fall-back: a failed read is no results. */
  async searchClients(text: string): Promise<Row[]> {
    const reply = await this.data.get<PartyPage | Row[]>('clients/', { search: text, page_size: PAGE_SIZE });
    return Array.isArray(reply) ? reply : (reply.results ?? []);
  }

  /** A typed search on the desktop's native index once the mirror is loaded (at most 200), else null. */
  searchClientsNative(text: string, limit = 50, offset = 0): Promise<Row[] | null> {
    return this.native.searchClientsNative(text, Math.min(limit, 200), offset);
  }

  async getClient(id: string): Promise<Row> {
    return this.data.read(() => this.data.get<Row>(`clients/${encodeURIComponent(id)}/`), async () => {
      const mirror = (await this.data.mirror('clients')).filter((r) => String(r['id']) === id);
      if (mirror.length) return (await this.overlay(mirror, false))[0];
      // A server client is kept under its number, a client made here under its text id; the address gives text.
      const table = this.data.db.table('clients');
      const local = (await table.get(id)) ?? (/^\d+$/.test(id) ? await table.get(Number(id)) : undefined);
      if (local) return { ...local, client_name: local['client_name'] ?? local['name'] };
      throw new Error(CLIENT_NOT_FOUND_LOCALLY);
    });
  }

  async createClient(fields: Row): Promise<Row> {
    const id = String(fields['id'] ?? '') || uuidV4();
    const payload = { ...fields, id, client_uuid: uuidV4() };
    const saved = await firstValueFrom(this.writes.executeCreate({ url: this.data.url('clients/'), payload, jobType: 'client', localEntityId: id, entityId: id }));
    const record = saved['is_offline'] ? { ...payload, ...saved, balance: String(fields['opening_balance'] ?? '0') } : saved;
    await this.data.db.table('clients').put(clientDocument(record)).catch(() => undefined);
    this.forget();
    return record;
  }

  async updateClient(id: string, fields: Row, before: Row, expectedUpdatedAt?: string): Promise<Row> {
    const saved = await firstValueFrom(this.writes.executeEdit({
      url: this.data.url(`clients/${encodeURIComponent(id)}/`), payload: fields, jobType: 'client_edit', entityId: id, beforeDoc: before,
      expectedUpdatedAt: expectedUpdatedAt ?? String(before['updated_at'] ?? ''), computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
    }));
    const record = { ...before, ...fields, ...saved };
    await this.data.db.table('clients').put(clientDocument(record)).catch(() => undefined);
    this.forget();
    return record;
  }

  async deleteClient(id: string): Promise<void> {
    await this.data.delete(`clients/${encodeURIComponent(id)}/`);
    await this.data.db.table('clients').delete(id).catch(() => undefined);
    this.forget();
  }

  restoreClient(id: string): Promise<Row> {
    return this.data.post(`clients/${encodeURIComponent(id)}/restore/`, {});
  }

  syncClientBalance(id: string): Promise<Row> {
    return this.data.post(`clients/${encodeURIComponent(id)}/sync_balance/`, {});
  }

  /** Renames a receiver name on every invoice of the client that names it. Online only. */
  renamePurchaser(id: string, from: string, to: string): Promise<Row> {
    return this.data.post(`clients/${encodeURIComponent(id)}/rename_purchaser/`, { old_purchaser: from, new_purchaser: to });
  }

  /** Removes a receiver name from the client's invoices; the amounts stay. Online only. */
  deletePurchaser(id: string, name: string): Promise<Row> {
    return this.data.post(`clients/${encodeURIComponent(id)}/delete_purchaser/`, { purchaser: name });
  }

  private snapshotKey(id: string, scope: string, currency?: string): string {
    return `kesto_client_statement::${snapshotScope(this.store)}::${id}::${scope}::${currency ? currency.toUpperCase() : 'ALL'}`;
  }

  /** The statement from the server (kept as a snapshot), else built on the device, else the snapshot, else the gate. */
  async getClientStatement(id: string, scope: 'reset' | 'lifetime' = 'reset', currency?: string): Promise<StatementRead> {
    const key = this.snapshotKey(id, scope, currency);
    const fromDevice = (): Promise<StatementRead> =>
      statementWithoutServer(currency ? null : () => this.projection.buildClientStatement(id), readJson<SavedStatement | null>(this.store, key, null));
    return this.data.read<StatementRead>(async () => {
      const statement = await this.data.get<Row>(`clients/${encodeURIComponent(id)}/statement/`, { scope, ...(currency ? { currency_code: currency.toUpperCase() } : {}) });
      this.store.set(key, JSON.stringify({ at: Date.now(), statement }));
      if (!currency) await this.keepBalance(id, statement['current_balance']);
      return { statement, source: 'server' as const };
    }, fromDevice);
  }

  private pricesKey(id: string): string {
    return `client_prices::${snapshotScope(this.store)}::${id}`;
  }

  /** A client's special prices: the server's list (kept on the device), else the mirror's rows or that list with the pending jobs applied. */
  async getClientPrices(id: string): Promise<PriceList> {
    const key = this.pricesKey(id);
    return this.data.read<PriceList>(async () => {
      const reply = await this.data.get<Row>(`clients/${encodeURIComponent(id)}/prices/`);
      const results = (reply['results'] as Row[]) ?? [];
      this.store.set(key, JSON.stringify({ policy: reply['policy'] ?? null, results }));
      return { policy: (reply['policy'] as Row) ?? null, results: pricesWithPending(results, await this.data.jobs(), id), offline: false };
    }, async () => {
      const cached = readJson<{ policy: Row | null; results: Row[] }>(this.store, key, { policy: null, results: [] });
      const mirror = await this.data.db.mirrorRows('SELECT * FROM "client_prices" WHERE CAST("client" AS TEXT) = ?', [id]).catch(() => []);
      return { policy: cached.policy, results: pricesWithPending(mirror.length ? mirror : cached.results, await this.data.jobs(), id), offline: true };
    });
  }

  setClientPrice(id: string, product: unknown, unit: unknown, price: string): Promise<Row> {
    return firstValueFrom(this.writes.executeCreate({
      url: this.data.url(`clients/${encodeURIComponent(id)}/prices/set/`), jobType: 'client_price_set', entityId: id, omitClientUuidInBody: true,
      payload: { product, product_unit: unit ?? null, price },
    }));
  }

  /**
   * Deletes a special price. Offline, a pending set of the same line is
   * removed; when the server also holds the price its delete is queued too.
   */
  async deleteClientPrice(id: string, price: Row): Promise<void> {
    const url = this.data.url(`clients/${encodeURIComponent(id)}/prices/delete/`);
    if (this.data.online() && !String(price['id'] ?? '').startsWith('offline-') && price['is_pending_sync'] !== true) {
      await firstValueFrom(this.writes.executeCreate({ url, jobType: 'client_price_delete', entityId: id, payload: { id: price['id'] }, omitClientUuidInBody: true }));
      return;
    }
    const jobs = await this.data.jobs();
    const stored = readJson<{ results: Row[] }>(this.store, this.pricesKey(id), { results: [] }).results;
    const mirror = await this.data.db.mirrorRows('SELECT * FROM "client_prices" WHERE CAST("client" AS TEXT) = ?', [id]).catch(() => []);
    const plan = priceDeletePlan(price, mirror.length ? mirror : stored, jobs, id);
    for (const jobId of plan.dropJobIds) await this.data.db.deleteJobIfPending(jobId);
    if (plan.dropJobIds.length) this.data.db.announceChange('offlineQueue');
    if (plan.queueDeleteOf !== null) {
      await firstValueFrom(this.writes.executeCreate({ url, jobType: 'client_price_delete', entityId: id, payload: { id: plan.queueDeleteOf }, omitClientUuidInBody: true }));
    }
  }

  private async keepBalance(id: string, balance: unknown): Promise<void> {
    if (balance === undefined || balance === null) return;
    const jobs = await this.data.jobs();
    if (jobs.some((j) => j.entity_id === id || String(j.payload?.['client'] ?? '') === id)) return;
    const doc = await this.data.db.table('clients').get(id).catch(() => undefined);
    if (!doc) return;
    await this.data.db.table('clients').put({ ...doc, balance: String(balance) }).catch(() => undefined);
    this.forget();
  }
}
