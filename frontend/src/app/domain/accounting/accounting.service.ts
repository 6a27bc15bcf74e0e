import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf, readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { todayIn } from '../../core/regional/date-format';
import { DownloadService } from '../../shared/download/download.service';
import { Account, EntriesPage, EntryFilters, JournalEntry, LedgerStatement, ManualEntryBody, Period } from './accounting-types';

type Row = Record<string, unknown>;
type Query = Record<string, string | number | boolean | null | undefined>;

/** The query a request is sent: empty values left out. */
export function filledQuery(q: Query): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(q)) {
    const t = v === undefined || v === null ? '' : String(v).trim();
    if (t !== '') out[k] = t;
  }
  return out;
}

/** The financial reports the server computes, by their tab. */
export const REPORT_PATHS = {
  'trial-balance': 'accounting/reports/trial-balance/',
  'income-statement': 'accounting/reports/income-statement/',
  'balance-sheet': 'accounting/reports/balance-sheet/',
  'cash-flow': 'accounting/reports/cash-flow/',
  'aged-receivables': 'accounting/reports/aged-receivables/',
  'aged-payables': 'accounting/reports/aged-payables/',
  'branch-profitability': 'accounting/reports/branch-profitability/',
  capital: 'accounting/reports/capital/',
} as const;
export type ReportKind = keyof typeof REPORT_PATHS;

/**
 * The shop's general ledger as the server keeps it: accounts, entries,
 * periods, reports and integrity checks. Online only: every call goes to the
 * server and nothing is queued; a failure reaches the caller as it came.
 */
@Injectable({ providedIn: 'root' })
export class AccountingService {
  private readonly http = inject(HttpClient);
  private readonly downloads = inject(DownloadService);
  private readonly reach = inject(ReachabilityService);
  private readonly settings = inject(StoreSettingsService);

  /** The shop's day on the server-corrected clock ("YYYY-MM-DD"). */
  shopToday(): string {
    return todayIn(this.settings.regionalSettings().timezone || 'UTC', Date.now() + (this.reach.clockOffsetMs() ?? 0));
  }

  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  private get<T>(path: string, q: Query = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: filledQuery(q) }) }));
  }

  private post<T>(path: string, body: unknown): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.url(path), body));
  }

  // ---- accounts ----

  /** Every account (all pages); `postableOnly` and `isActive` filter on the server. */
  accounts(f: { postableOnly?: boolean; isActive?: boolean; accountType?: string } = {}): Promise<Account[]> {
    return readAllPages<Account>(this.http, this.url('accounting/accounts/'), filledQuery({
      postable_only: f.postableOnly ? 'true' : undefined, is_active: f.isActive === undefined ? undefined : String(f.isActive), account_type: f.accountType,
    }) as Record<string, string>);
  }

  /** Detail accounts that entries may post to, active ones only. */
  postableAccounts(): Promise<Account[]> {
    return this.accounts({ postableOnly: true, isActive: true });
  }

  /** The shop's active expense accounts that entries may post to. */
  async expenseAccounts(): Promise<Account[]> {
    return (await this.accounts({ postableOnly: true, isActive: true, accountType: 'expense' })).filter((a) => a.account_type === 'expense');
  }

  async accountTree(): Promise<Account[]> {
    return listOf<Account>(await this.get<unknown>('accounting/accounts/tree/'));
  }

  account(id: string | number): Promise<Account> {
    return this.get<Account>(`accounting/accounts/${encodeURIComponent(String(id))}/`);
  }

  createAccount(body: { code: string; name: string; account_type: string; parent: string | number | null; is_postable: boolean }): Promise<Account> {
    return this.post<Account>('accounting/accounts/', body);
  }

  /** One account's general-ledger statement (`account` is its id or code; dates "YYYY-MM-DD"). */
  accountLedger(account: string | number, from?: string, to?: string): Promise<LedgerStatement> {
    return this.get<LedgerStatement>('accounting/reports/general-ledger/', { account, from_date: from, to_date: to });
  }

  // ---- entries ----

  entriesPage(f: EntryFilters, page: number): Promise<EntriesPage> {
    return this.get<EntriesPage>('accounting/entries/', { ...f, page: Math.max(1, page) });
  }

  entry(id: string | number): Promise<JournalEntry> {
    return this.get<JournalEntry>(`accounting/entries/${encodeURIComponent(String(id))}/`);
  }

  createManualEntry(body: ManualEntryBody): Promise<JournalEntry> {
    return this.post<JournalEntry>('accounting/entries/', body);
  }

  reverseEntry(id: string | number, reason: string): Promise<JournalEntry> {
    return this.post<JournalEntry>(`accounting/entries/${encodeURIComponent(String(id))}/reverse/`, { reason });
  }

  // ---- periods ----

  periods(): Promise<Period[]> {
    return readAllPages<Period>(this.http, this.url('accounting/periods/'));
  }

  createPeriod(start_date: string, end_date: string): Promise<Period> {
    return this.post<Period>('accounting/periods/', { start_date, end_date });
  }

  editPeriod(id: string | number, start_date: string, end_date: string): Promise<Period> {
    return firstValueFrom(this.http.patch<Period>(this.url(`accounting/periods/${encodeURIComponent(String(id))}/`), { start_date, end_date }));
  }

  closePeriod(id: string | number, final: boolean): Promise<Period> {
    return this.post<Period>(`accounting/periods/${encodeURIComponent(String(id))}/close/`, final ? { final: true } : {});
  }

  reopenPeriod(id: string | number, reason: string): Promise<Period> {
    const r = reason.trim();
    return this.post<Period>(`accounting/periods/${encodeURIComponent(String(id))}/reopen/`, r ? { reason: r } : {});
  }

  // ---- reports and checks ----

  report<T = Row>(kind: ReportKind, q: Query): Promise<T> {
    return this.get<T>(REPORT_PATHS[kind], q);
  }

  audit(): Promise<Row> {
    return this.get<Row>('accounting/audit/');
  }

  fxPreview(asOf: string): Promise<Row> {
    return this.get<Row>('ledger/fx-revaluation/preview/', { as_of: asOf });
  }

  fxPost(asOf: string, note: string): Promise<Row> {
    return this.post<Row>('ledger/fx-revaluation/', filledQuery({ as_of: asOf, note }));
  }

  ledgerStatus(): Promise<Row> {
    return this.get<Row>('ledger/status/');
  }

  reconciliation(skipUnposted: boolean): Promise<Row> {
    return this.get<Row>('ledger/reconciliation/', { skip_unposted: skipUnposted ? '1' : undefined });
  }

  balanceCheck(): Promise<Row> {
    return this.get<Row>('audit/balance-check/');
  }

  auditSummary(): Promise<Row> {
    return this.get<Row>('audit/summary/');
  }

  /** Saves a server file under `name`; false when the same download is already running. */
  download(path: string, q: Query, name: string): Promise<boolean> {
    return this.downloads.fetch(path, filledQuery(q), name);
  }
}
