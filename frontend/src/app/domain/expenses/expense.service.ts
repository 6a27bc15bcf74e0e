import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { toText, decimal } from '../../core/money';
import { todayIn } from '../../core/regional/date-format';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { OfflineWriteService } from '../../offline/queue/offline-write.service';
import { uuidV4 } from '../../offline/queue/uuid';
import { OutboxJob } from '../../offline/store/job-row';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { isNetworkFailure, snapshotScope } from '../../shared';
import { FundService } from '../funds/fund.service';
import { ExpenseFilters, filterExpenses, localExpenses, localPage, localSummary } from './expense-local';

type Row = Record<string, unknown>;

export const NOT_FOUND_LOCALLY = 'تعذّر العثور على المصروف محلياً';

/** The query of a list or summary request: empty values left out. */
export function expenseQuery(f: ExpenseFilters & { page?: number }): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(f)) if (v !== undefined && v !== null && String(v) !== '' && !(k === 'category' && v === 'all')) out[k] = String(v);
  if (f.page !== undefined) out['page'] = String(Math.max(1, f.page));
  return out;
}

/** Expenses and their categories: the server's answers, the device's list and summary when it cannot be reached, writes through the outbox. */
@Injectable({ providedIn: 'root' })
export class ExpenseService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);
  private readonly writes = inject(OfflineWriteService);
  private readonly db = inject(LOCAL_DATABASE);
  private readonly store = inject(LOCAL_STORE);
  private readonly funds = inject(FundService);

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  private get<T>(path: string, params: Record<string, string> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }

  private zone(): string {
    return this.settings.regionalSettings().timezone || 'UTC';
  }

  today(): string {
    return todayIn(this.zone());
  }

  private async read<T>(online: () => Promise<T>, offline: () => Promise<T>): Promise<T> {
    if (!this.reach.isOnline()) return offline();
    try {
      return await online();
    } catch (e) {
      if (isNetworkFailure(e)) return offline();
      throw e;
    }
  }

  private categoriesKey(): string {
    return `kesto_expense_categories::${snapshotScope(this.store)}`;
  }

  async categories(): Promise<Row[]> {
    return this.read(async () => {
      const list = listOf<Row>(await this.get<unknown>('expenses/categories/'));
      this.store.set(this.categoriesKey(), JSON.stringify(list));
      return list;
    }, async () => {
      const mirror = await this.db.mirrorRows('SELECT * FROM "expense_categories" WHERE "is_deleted" IS NULL OR "is_deleted" = 0 ORDER BY "sort_order"').catch(() => []);
      return mirror.length ? mirror : readJson<Row[]>(this.store, this.categoriesKey(), []);
    });
  }

  private async localRows(): Promise<Row[]> {
    const [mirror, categories, funds, localFunds, jobs] = await Promise.all([
      this.db.mirrorRows('SELECT * FROM "expenses" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []),
      this.db.mirrorRows('SELECT * FROM "expense_categories" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []),
      this.db.mirrorRows('SELECT * FROM "funds" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []),
      this.funds.localFunds(),
      this.db.offlineQueue.toArray().catch(() => []) as Promise<OutboxJob[]>,
    ]);
    return localExpenses({ mirror, categories, cachedCategories: readJson<Row[]>(this.store, this.categoriesKey(), []), funds, localFunds: localFunds as Row[], jobs },
      this.settings.shopDecimals());
  }

  list(filters: ExpenseFilters, page: number): Promise<Row> {
    return this.read(() => this.get<Row>('expenses/', expenseQuery({ ...filters, page })),
      async () => localPage(filterExpenses(await this.localRows(), filters, this.zone()), page));
  }

  summary(filters: ExpenseFilters): Promise<Row> {
    return this.read(() => this.get<Row>('expenses/summary/', expenseQuery(filters)),
      async () => localSummary(await this.localRows(), filters, this.zone(), this.today(), this.settings.shopDecimals()));
  }

  async getExpense(id: string): Promise<Row> {
    const local = async () => {
      const row = (await this.localRows()).find((r) => String(r['id']) === id || String(r['client_uuid'] ?? '') === id);
      if (!row) throw new Error(NOT_FOUND_LOCALLY);
      return row;
    };
    if (id.startsWith('offline-')) return local();
    return this.read(() => this.get<Row>(`expenses/${encodeURIComponent(id)}/`), local);
  }

  /**
   * A new expense. Dated today, the server stamps the moment it receives it;
   * queued, it carries the moment it was recorded, so it stays on its day.
   * `repeat` sends a refused save again under a new mutation id.
   */
  create(body: Row, options: { clientUuid: string; repeat: boolean; autoFeed: boolean }): Promise<Row> {
    const payload: Row = { ...body, client_uuid: options.clientUuid, ...(options.autoFeed ? { auto_feed: true } : {}) };
    const queued = { ...payload, expense_date: payload['expense_date'] ?? new Date().toISOString() };
    return firstValueFrom(this.writes.executeCreate({
      url: this.url('expenses/'), payload, queuePayload: queued, jobType: 'expense', documentDate: queued['expense_date'], freshMutationId: options.repeat, silent: true,
    }));
  }

  /** An edit (PATCH online and queued) of the changed fields; a queued amount at the shop's decimals. */
  edit(id: string, changes: Row, before: Row): Promise<Row> {
    const decimals = this.settings.shopDecimals();
    const queued = changes['amount'] !== undefined ? { ...changes, amount: toText(decimal(String(changes['amount'])), decimals) } : changes;
    return firstValueFrom(this.writes.executeEdit({
      url: this.url(`expenses/${encodeURIComponent(id)}/`), payload: changes, queuePayload: queued, jobType: 'expense_edit', entityId: id,
      beforeDoc: before, afterDoc: { ...before, ...queued }, computeDiff: false, onlineHttpMethod: 'PATCH', queueHttpMethod: 'PATCH',
      expectedUpdatedAt: String(before['updated_at'] ?? '') || undefined, silent: true,
    }));
  }

  cancel(id: string, before: Row): Promise<Row> {
    return firstValueFrom(this.writes.executeCancel({ url: this.url(`expenses/${encodeURIComponent(id)}/cancel/`), jobType: 'expense_cancel', entityId: id, beforeDoc: before }));
  }

  newClientUuid(): string {
    return uuidV4();
  }

  /** The shop's postable, active expense accounts; null when they cannot be read (no right to the accounts). */
  async expenseAccounts(): Promise<Row[] | null> {
    try {
      const list = listOf<Row>(await this.get<unknown>('accounting/accounts/', { account_type: 'expense' }));
      return list.filter((a) => a['is_postable'] !== false && a['is_active'] !== false);
    } catch {
      return null;
    }
  }

  saveCategory(id: string | null, fields: Row): Promise<Row> {
    return id
      ? firstValueFrom(this.writes.executeEdit({ url: this.url(`expenses/categories/${encodeURIComponent(id)}/`), payload: fields, jobType: 'expense_category_edit', entityId: id,
        computeDiff: false, onlineHttpMethod: 'PUT', queueHttpMethod: 'PATCH', silent: true }))
      : firstValueFrom(this.writes.executeCreate({ url: this.url('expenses/categories/'), payload: { ...fields, client_uuid: uuidV4() }, jobType: 'expense_category', silent: true }));
  }

  deleteCategory(id: string): Promise<unknown> {
    return firstValueFrom(this.http.delete(this.url(`expenses/categories/${encodeURIComponent(id)}/`)));
  }

  recurring(): Promise<Row[]> {
    return this.get<unknown>('expenses/recurring/').then((r) => listOf<Row>(r));
  }

  saveRecurring(id: string | null, body: Row): Promise<Row> {
    return id ? firstValueFrom(this.http.patch<Row>(this.url(`expenses/recurring/${encodeURIComponent(id)}/`), body))
      : firstValueFrom(this.http.post<Row>(this.url('expenses/recurring/'), body));
  }

  deleteRecurring(id: string): Promise<unknown> {
    return firstValueFrom(this.http.delete(this.url(`expenses/recurring/${encodeURIComponent(id)}/`)));
  }

  installments(id: string): Promise<Row[]> {
    return this.get<unknown>(`expenses/recurring/${encodeURIComponent(id)}/installments/`).then((r) => listOf<Row>(r));
  }

  skipInstallment(id: string, reason: string, skip: boolean): Promise<Row> {
    return firstValueFrom(this.http.post<Row>(this.url(`expenses/recurring-installments/${encodeURIComponent(id)}/${skip ? 'skip' : 'unskip'}/`), skip ? { reason } : {}));
  }

  dueInstallments(): Promise<Row[]> {
    return this.get<{ installments?: Row[] }>('expenses/recurring/due/').then((r) => r.installments ?? []);
  }
}
