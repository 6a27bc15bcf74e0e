import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { NativeSearchService } from '../../offline/search/native-search.service';
import { SavedStatement, StatementRead, statementWithoutServer } from '../parties/statement-read';
import { snapshotScope } from '../../shared/offline-read/screen-snapshot';
import { LocalProjectionService } from '../../offline/projections/local-projection.service';
import { PartyPage, filterLocalSuppliers, localPage, localSummary, localSuppliers } from '../parties/local-directory';
import { PartyFilter, filterToParams } from '../parties/party-filter';
import { PartyStore } from '../parties/party-store';
import { archiveOffline } from './voucher-archive';

type Row = Record<string, unknown>;

export const SUPPLIER_NOT_FOUND_LOCALLY = 'Supplier not found locally';

/** The local document kept of a supplier. */
export function supplierDocument(s: Row): Row {
  return {
    id: s['id'], name: s['supplier_name'] ?? s['name'] ?? '', supplier_name: s['supplier_name'] ?? s['name'] ?? '', phone: s['phone'] ?? '',
    balance: s['balance'] ?? '0', serial: s['serial'] ?? null, contact_person: s['contact_person'] ?? '', email: s['email'] ?? '',
    address: s['address'] ?? '', notes: s['notes'] ?? '', is_active: s['is_active'] !== false, allow_clearing: s['allow_clearing'] === true,
    bank_accounts: Array.isArray(s['bank_accounts']) ? s['bank_accounts'] : [], default_bank_account: s['default_bank_account'] ?? null,
    balance_by_currency: s['balance_by_currency'] ?? null, linked_client: s['linked_client'] ?? null, updated_at: s['updated_at'] ?? null,
  };
}

export interface StatementQuery {
  from: string;
  to: string;
  combined: boolean;
  currency?: string;
}

/**
 * Supplier records, the directory (online, else built on the device: the
 * native search for a plain typed search, else the mirror and local
 * documents), statements with snapshots, open invoices, and the server-only
 * reports (aging, daily settlement, statement import).
 */
@Injectable({ providedIn: 'root' })
export class SupplierService {
  private readonly data = inject(PartyStore);
  private readonly writes = inject(OfflineWriteService);
  private readonly native = inject(NativeSearchService);
  private readonly store = inject(LOCAL_STORE);
  private readonly projection = inject(LocalProjectionService);

  private async deviceRows(showDeleted: boolean): Promise<Row[]> {
    const [mirror, local] = await Promise.all([this.data.mirror('suppliers', showDeleted), showDeleted ? [] : this.data.local('suppliers')]);
    return localSuppliers(mirror, local);
  }

  private async offlinePage(filter: PartyFilter, params: Record<string, string>, page: number, pageSize: number, showDeleted: boolean): Promise<PartyPage> {
    const plain = filter.status === 'all' && !filter.bank && filter.ordering === 'debt-desc' && !showDeleted;
    if (plain) {
      const found = await this.native.searchSuppliersNative(filter.q.trim(), 500, 0, filter.active !== '1' && filter.active !== 'true');
      if (found) {
        const rows = filterLocalSuppliers(found, params);
        const start = (page - 1) * pageSize;
        return { count: rows.length, next: start + pageSize < rows.length ? 'offline-next' : null, previous: page > 1 ? 'offline-prev' : null,
          results: rows.slice(start, start + pageSize), is_offline_snapshot: true };
      }
    }
    return localPage(filterLocalSuppliers(await this.deviceRows(showDeleted), params), page, pageSize);
  }

  getSuppliersPage(filter: PartyFilter, page = 1, pageSize = 50, showDeleted = false): Promise<PartyPage> {
    const params = filterToParams(filter, 'supplier');
    return this.data.read(async () => {
      const reply = await this.data.get<PartyPage>('suppliers/', { ...params, page, page_size: pageSize, ...(showDeleted ? { show_deleted: 'true' } : {}) });
      await this.data.keep('suppliers', reply.results, supplierDocument);
      return reply;
    }, () => this.offlinePage(filter, params, page, pageSize, showDeleted));
  }

  getFilterSummary(filter: PartyFilter, showDeleted = false): Promise<Row> {
    const params = filterToParams(filter, 'supplier');
    return this.data.read(() => this.data.get('suppliers/filter-summary/', { ...params, ...(showDeleted ? { show_deleted: 'true' } : {}) }), async () => {
      const s = localSummary(filterLocalSuppliers(await this.deviceRows(showDeleted), params), this.data.decimals());
      return { count: s.count, total_payable: s.positive, total_receivable: s.negative, offline: true };
    });
  }

  getSupplierKpis(): Promise<Row | null> {
    return this.data.read(() => this.data.get<Row | null>('suppliers/kpis/'), async () => null);
  }

  async getSupplier(id: string): Promise<Row> {
    return this.data.read(() => this.data.get<Row>(`suppliers/${encodeURIComponent(id)}/`), async () => {
      const local = await this.data.db.table('suppliers').get(id).catch(() => undefined)
        ?? (/^\d+$/.test(id) ? await this.data.db.table('suppliers').get(Number(id)).catch(() => undefined) : undefined);
      if (local) return { ...local, supplier_name: local['supplier_name'] ?? local['name'] };
      const mirror = (await this.data.mirror('suppliers')).find((r) => String(r['id']) === id);
      if (mirror) return mirror;
      throw new Error(SUPPLIER_NOT_FOUND_LOCALLY);
    });
  }

  async createSupplier(fields: Row): Promise<Row> {
    const id = String(fields['id'] ?? '') || uuidV4();
    const payload = { ...fields, id };
    const saved = await firstValueFrom(this.writes.executeCreate({ url: this.data.url('suppliers/'), payload, jobType: 'supplier', localEntityId: id, entityId: id }));
    const record = saved['is_offline'] ? { ...payload, ...saved, balance: String(fields['opening_balance'] ?? '0') } : saved;
    await this.data.db.table('suppliers').put(supplierDocument(record)).catch(() => undefined);
    return record;
  }

  async updateSupplier(id: string, fields: Row, before: Row): Promise<Row> {
    const saved = await firstValueFrom(this.writes.executeEdit({
      url: this.data.url(`suppliers/${encodeURIComponent(id)}/`), payload: fields, jobType: 'supplier_edit', entityId: id, beforeDoc: before,
      expectedUpdatedAt: String(before['updated_at'] ?? ''), computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH',
    }));
    const record = { ...before, ...fields, ...saved };
    await this.data.db.table('suppliers').put(supplierDocument(record)).catch(() => undefined);
    return record;
  }

  deleteSupplier(id: string): Promise<Row> {
    return this.data.delete(`suppliers/${encodeURIComponent(id)}/`);
  }

  restoreSupplier(id: string): Promise<Row> {
    return this.data.post(`suppliers/${encodeURIComponent(id)}/restore/`, {});
  }

  /** Sets the opening balance; the server computes the balance again. Online only. */
  setOpeningBalance(id: string, body: { amount: string; opening_balance_type: 'credit' | 'debit'; opening_balance_date: string }): Promise<Row> {
    return this.data.post(`suppliers/${encodeURIComponent(id)}/set-opening-balance/`, body);
  }

  /** Deletes the supplier with every invoice, voucher and return of theirs. Online only. */
  safeWipeSupplier(id: string): Promise<Row> {
    return this.data.post(`suppliers/${encodeURIComponent(id)}/safe-wipe/`, {});
  }

  private snapshotKey(id: string, q: StatementQuery): string {
    return `kesto_supplier_statement::${snapshotScope(this.store)}::${id}::${q.combined ? 'combined' : 'supplier'}::${q.from || 'all'}::${q.to || 'all'}::${q.currency ? q.currency.toUpperCase() : 'ALL'}`;
  }

  /** The statement from the server (kept as a snapshot), else built on the device (supplier only), else the snapshot, else the gate. */
  async getSupplierStatement(id: string, q: StatementQuery): Promise<StatementRead> {
    const key = this.snapshotKey(id, q);
    return this.data.read<StatementRead>(async () => {
      const params: Record<string, string> = {};
      if (q.from) params['start_date'] = q.from;
      if (q.to) params['end_date'] = q.to;
      if (q.combined) params['include_linked'] = '1';
      if (q.currency) params['currency_code'] = q.currency.toUpperCase();
      const statement = await this.data.get<Row>(`suppliers/${encodeURIComponent(id)}/statement/`, params);
      this.store.set(key, JSON.stringify({ at: Date.now(), statement }));
      return { statement, source: 'server' as const };
    }, () => statementWithoutServer(
      q.currency || q.combined ? null : () => this.projection.buildSupplierStatement(id, null, { start: q.from ?? null, end: q.to ?? null }),
      readJson<SavedStatement | null>(this.store, key, null),
    ));
  }

  async getOpenInvoices(id: string): Promise<Row[]> {
    const reply = await this.data.read(() => this.data.get<Row>(`suppliers/${encodeURIComponent(id)}/open-invoices/`), async () => ({ invoices: [] }));
    return ((reply['invoices'] as Row[]) ?? []).filter((i) => (i['kind'] ?? 'purchase') === 'purchase');
  }

  getAging(asOf?: string): Promise<Row> {
    return this.data.get('suppliers/aging/', asOf ? { as_of: asOf } : {});
  }

  getDailySettlement(date: string): Promise<Row> {
    return this.data.get('suppliers/daily-settlement/', { date });
  }

  executeDailySettlement(fundId: string, payments: Row[]): Promise<Row> {
    return this.data.post('suppliers/execute-daily-settlement/', { fund_id: fundId, payments });
  }

  importStatement(body: Row): Promise<Row> {
    return this.data.post('suppliers/import-statement/', body);
  }

  getBankAccounts(id: string): Promise<Row[]> {
    return this.data.get<Row[]>(`suppliers/${encodeURIComponent(id)}/bank_accounts/`);
  }

  addBankAccount(id: string, account: Row): Promise<Row> {
    return this.data.post(`suppliers/${encodeURIComponent(id)}/bank_accounts/`, account);
  }

  /**
   * Supplier vouchers: the server's page (kept as the device's last copy),
   * else the mirror's vouchers (or that copy) with pending edits laid over and
   * pending new vouchers first, filtered and sorted newest first.
   */
  getPaymentsArchive(params: Record<string, string>): Promise<Row> {
    const key = `kesto_supplier_payments_cache::${snapshotScope(this.store)}`;
    return this.data.read(async () => {
      const reply = await this.data.get<Row>('payments/supplier-payments/', { exclude_reversals: '1', ...params });
      this.store.set(key, JSON.stringify((reply['results'] as Row[]) ?? []));
      return reply;
    }, async () => {
      const mirror = await this.data.db.mirrorRows('SELECT * FROM "supplier_payments" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []);
      const base = mirror.length ? mirror : readJson<Row[]>(this.store, key, []);
      const results = archiveOffline(base, await this.data.jobs(), params);
      return { count: results.length, next: null, previous: null, results, is_offline_snapshot: true };
    });
  }

  /** The supplier's full profile: record and balance, totals, purchases, payments and returns. */
  getSupplier360(id: string): Promise<Row> {
    return this.data.get<Row>(`suppliers/${encodeURIComponent(id)}/summary_360/`);
  }

  /** Attaches the payment's notice picture; the answer is the voucher as it is now. */
  uploadReceiptImage(paymentId: string, file: File): Promise<Row> {
    const form = new FormData();
    form.append('receipt_image', file, file.name || 'receipt');
    return this.data.post<Row>(`payments/supplier-payments/${encodeURIComponent(paymentId)}/receipt-image/`, form);
  }

  /** The payment's notice picture as the server keeps it. */
  receiptImage(paymentId: string): Promise<Blob> {
    return this.data.getBlob(`payments/supplier-payments/${encodeURIComponent(paymentId)}/receipt-image/`);
  }

  linkedAccount(party: 'clients' | 'suppliers', id: string): Promise<Row> {
    return this.data.get(`${party}/${encodeURIComponent(id)}/linked-account/`);
  }

  /** Links the party to one of the other kind (`{ supplier }` / `{ client }`), or to a new one made from it (`{ create: true }`). */
  link(party: 'clients' | 'suppliers', id: string, body: Row): Promise<Row> {
    return this.data.post(`${party}/${encodeURIComponent(id)}/${party === 'clients' ? 'link-supplier' : 'link-client'}/`, body);
  }

  unlink(party: 'clients' | 'suppliers', id: string): Promise<Row> {
    return this.data.post(`${party}/${encodeURIComponent(id)}/${party === 'clients' ? 'unlink-supplier' : 'unlink-client'}/`, {});
  }

  /** The first 8 parties of the other kind matching a text. */
  async searchOther(party: 'clients' | 'suppliers', text: string): Promise<Row[]> {
    const reply = await this.data.get<Row>(party === 'clients' ? 'suppliers/' : 'clients/', { q: text, page: 1, page_size: 8 });
    return ((reply['results'] as Row[]) ?? []).slice(0, 8);
  }

  offset(party: 'clients' | 'suppliers', id: string, body: Row): Promise<Row> {
    return this.data.post(`${party}/${encodeURIComponent(id)}/offset/`, { ...body, client_uuid: uuidV4() });
  }
}
