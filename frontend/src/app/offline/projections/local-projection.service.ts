import { Injectable, inject } from '@angular/core';
import { moneyToText } from '../../core/money';
import { todayIn } from '../../core/regional/date-format';
import { CurrenciesService } from '../../core/currencies/currencies.service';
import { StoreSettingsService } from '../../core/settings/store-settings.service';
import { mergePendingDocuments } from '../effects/pending-documents';
import { withPendingBalances } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import { buildLocalClientStatement } from './client-statement';
import { dashboardInShopCurrency } from './dashboard-currencies';
import { buildLocalDashboardSummary } from './dashboard-summary';
import { buildLocalFundStatement } from './fund-statement';
import { ProjectionSource } from './projection-source';
import { DateRange, Row, idOf, m } from './projection-rows';
import { buildLocalSupplierStatement } from './supplier-statement';

export interface ProjectedStatement {
  record: Row | null;
  statement: Row;
  asOf: string;
}

const isObject = (v: unknown): v is Row => !!v && typeof v === 'object' && !Array.isArray(v);

/** A pending job that names the id in one of the fields. */
function touches(jobs: readonly OutboxJob[], id: string, fields: readonly string[]): boolean {
  return jobs.some((j) => idOf(j.entity_id) === id || fields.some((f) => idOf(j.payload?.[f]) === id));
}

/**
 * Statements and the dashboard computed on the device when the server is out
 * of reach: the desktop's native commands first, else the page's builders over
 * the mirror's rows with the pending jobs laid over them.
 */
@Injectable({ providedIn: 'root' })
export class LocalProjectionService {
  private readonly src = inject(ProjectionSource);
  private readonly settings = inject(StoreSettingsService);
  private readonly currencies = inject(CurrenciesService);

  private zone(): string {
    return this.settings.regionalSettings().timezone;
  }

  private balanceText(v: unknown): string {
    return moneyToText(m(v), this.settings.shopDecimals());
  }

  /** Whether the device has anything to project from: a synced mirror (opened if need be) or a queued job. */
  async canProjectLocally(): Promise<boolean> {
    if (await this.src.ready()) return true;
    return (await this.src.jobs()).length > 0;
  }

  /** The native command's answer, or null on its failure or an empty answer. */
  private async tryNative(call: (dbName: string) => Promise<unknown>): Promise<Row | null> {
    const bridge = this.src.native();
    if (!bridge) return null;
    try {
      const answer = await call(await this.src.nativeDbName());
      return isObject(answer) && Object.keys(answer).length ? answer : null;
    } catch {
      return null;
    }
  }

  /** The party's or fund's row: the mirror's, else the device's cached record. */
  private async partyRow(table: 'clients' | 'suppliers' | 'funds', id: string, nameField: string): Promise<{ row: Row | null; cached: boolean }> {
    const mirror = (await this.src.table(table)).find((r) => idOf(r['id']) === id);
    if (mirror) return { row: mirror, cached: false };
    const cached = (await this.src.cached(table)).find((r) => idOf(r['id']) === id);
    if (!cached) return { row: null, cached: false };
    return { row: { ...cached, [nameField]: cached[nameField] ?? cached['name'] ?? '', balance: cached['balance'] ?? '0.00' }, cached: true };
  }

  async buildClientStatement(clientId: unknown, known: Row | null = null): Promise<ProjectedStatement | null> {
    if (!(await this.canProjectLocally())) return null;
    const id = idOf(clientId);
    const asOf = this.src.asOf();
    const native = await this.tryNative((dbName) => this.src.native()!.localClientStatement(dbName, id, { baseIncludesPendingCreates: false }));
    const party = await this.partyRow('clients', id, 'client_name');
    let statement = native;
    if (!statement) {
      const [t, jobs] = await Promise.all([this.src.tables(['sales', 'client_payments', 'sale_returns', 'sale_items', 'sale_payments'] as const), this.src.jobs()]);
      const any = t.sales.length || t.client_payments.length || t.sale_returns.length;
      if (!this.src.bootstrapped() && !party.row && !any && !touches(jobs, id, ['id', 'client', 'client_id'])) return null;
      statement = buildLocalClientStatement({
        client: party.row ?? known ?? { id }, clientId: id, sales: t.sales, salePayments: t.sale_payments, payments: t.client_payments,
        saleReturns: t.sale_returns, saleItems: t.sale_items, pendingJobs: jobs, overlayOptions: { excludeFailed: false },
        baseIncludesPendingCreates: party.cached, baseCurrency: this.settings.regionalSettings().currency_code, timeZone: this.zone(), nowIso: new Date().toISOString(),
      });
    }
    const balance = this.balanceText(statement['current_balance']);
    const named = statement['client_name'] ? { id, client_name: statement['client_name'], phone: statement['phone'] ?? '', balance } : null;
    const record = known
      ? { ...known, client_name: known['client_name'] || statement['client_name'], phone: known['phone'] || statement['phone'], balance }
      : party.row ? { id: party.row['id'], client_name: party.row['client_name'], phone: party.row['phone'] ?? '', balance, notes: party.row['notes'] ?? '' } : named;
    return { record, statement: clientStatementShape(statement), asOf };
  }

  async buildSupplierStatement(supplierId: unknown, known: Row | null = null, range: DateRange | null = null): Promise<ProjectedStatement | null> {
    if (!(await this.canProjectLocally())) return null;
    const id = idOf(supplierId);
    const asOf = this.src.asOf();
    const hasRange = !!(range?.start || range?.end);
    const native = await this.tryNative((dbName) => this.src.native()!.localSupplierStatement(dbName, id, {
      startDate: range?.start ?? undefined, endDate: range?.end ?? undefined, baseIncludesPendingCreates: false,
    }));
    const party = await this.partyRow('suppliers', id, 'supplier_name');
    let statement = native;
    if (!statement) {
      const [t, jobs] = await Promise.all([this.src.tables(['purchases', 'supplier_payments', 'purchase_returns'] as const), this.src.jobs()]);
      const any = t.purchases.length || t.supplier_payments.length || t.purchase_returns.length;
      if (!this.src.bootstrapped() && !party.row && !any && !touches(jobs, id, ['id', 'supplier', 'supplier_id'])) return null;
      statement = buildLocalSupplierStatement({
        supplier: party.row ?? known ?? { id }, supplierId: id, purchases: t.purchases, supplierPayments: t.supplier_payments, purchaseReturns: t.purchase_returns,
        pendingJobs: jobs, overlayOptions: { excludeFailed: false }, baseIncludesPendingCreates: party.cached, timeZone: this.zone(), range: hasRange ? range : null,
        baseCurrency: this.settings.regionalSettings().currency_code,
      });
    }
    const balance = this.balanceText(statement['current_balance']);
    const record = known
      ? { ...known, supplier_name: known['supplier_name'] || statement['supplier_name'], phone: known['phone'] || statement['phone'], balance }
      : party.row ? { id: party.row['id'], supplier_name: party.row['supplier_name'], phone: party.row['phone'] ?? '', balance, notes: party.row['notes'] ?? '' }
        : statement['supplier_name'] ? { id, supplier_name: statement['supplier_name'], phone: statement['phone'] ?? '', balance } : null;
    const s = statement;
    return {
      record, asOf,
      statement: {
        supplier_id: s['supplier_id'] ?? id, supplier_name: s['supplier_name'], contact_person: s['contact_person'] ?? '', phone: s['phone'] ?? '',
        current_balance: s['current_balance'], total_debit: s['total_debit'], total_credit: s['total_credit'],
        transactions: rowsOf(s).map((r) => pick(r, ['id', 'type', 'type_label', 'date', 'amount', 'debit', 'credit', 'balance_after', 'payment_type', 'reference_number', 'notes', 'is_affecting_balance', 'is_pending_sync', 'clearing_info'])),
      },
    };
  }

  async buildFundStatement(fundId: unknown, known: Row | null = null): Promise<ProjectedStatement | null> {
    if (!(await this.canProjectLocally())) return null;
    const id = idOf(fundId);
    const asOf = this.src.asOf();
    const native = await this.tryNative((dbName) => this.src.native()!.localFundStatement(dbName, id, { page: 1, pageSize: 200, baseIncludesPendingCreates: false }));
    const party = await this.partyRow('funds', id, 'fund_name');
    let statement = native;
    if (!statement) {
      const names = ['funds', 'sales', 'sale_payments', 'purchases', 'client_payments', 'supplier_payments', 'expenses', 'fund_transfers', 'fund_deposits', 'sale_returns', 'clients', 'suppliers'] as const;
      const [t, jobs] = await Promise.all([this.src.tables(names), this.src.jobs()]);
      const any = names.some((n) => n !== 'clients' && n !== 'suppliers' && t[n].length);
      if (!this.src.bootstrapped() && !party.row && !any && !touches(jobs, id, ['id', 'fund', 'fund_id', 'source_fund', 'dest_fund', 'from_fund', 'to_fund'])) return null;
      statement = buildLocalFundStatement({
        fund: party.row ?? known ?? { id }, fundId: id, funds: t.funds, clientPayments: t.client_payments, supplierPayments: t.supplier_payments,
        sales: t.sales, salePayments: t.sale_payments, saleReturns: t.sale_returns, purchases: t.purchases, expenses: t.expenses,
        fundTransfers: t.fund_transfers, fundDeposits: t.fund_deposits, clients: t.clients, suppliers: t.suppliers, pendingJobs: jobs,
        overlayOptions: { excludeFailed: false }, baseIncludesPendingCreates: party.cached, timeZone: this.zone(), page: 1, pageSize: 200,
      });
    }
    const balance = this.balanceText(statement['current_balance']);
    const record = known ? { ...known, balance }
      : party.row ? { ...party.row, balance }
        : { id, fund_name: statement['fund_name'] ?? '', fund_type: statement['fund_type'] === 'bank' ? 'bank' : 'cash', balance, is_active: true, is_default: false, sort_order: 0 };
    const rec = isObject(statement['reconciliation']) ? statement['reconciliation'] : null;
    const answer: Row = {
      fund_name: statement['fund_name'], current_balance: statement['current_balance'], reconciliations: [],
      transactions: rowsOf(statement).map((r) => pick(r, ['id', 'type', 'type_label', 'date', 'amount', 'signed_amount', 'balance_after', 'notes', 'is_pending_sync'])),
    };
    if (rec && rec['is_matching'] === false) {
      answer['reconciliation'] = { is_matching: false, difference: rec['difference'], stored_balance: rec['stored_balance'], calculated_balance: rec['calculated_balance'], diagnosis: 'قد توجد حركات أوفلاين معلّقة أو فرق تزامن محلي.' };
    }
    return { record, statement: answer, asOf };
  }

  /** The shop's funds as the device knows them, pending creates and balances laid on. */
  async buildLocalFundsList(serverList: Row[] | null = null): Promise<Row[]> {
    const [mirror, jobs] = await Promise.all([this.src.table('funds'), this.src.jobs()]);
    const server = (serverList ?? []).filter((f) => idOf(f['id']));
    const cached = !mirror.length && !serverList ? await this.src.cached('funds') : [];
    const fromCache = !mirror.length && !server.length && cached.length > 0;
    const base = mirror.length ? mirror : server.length ? server : cached;
    if (!base.length && !jobs.length) return serverList ?? [];
    const rows = fromCache ? base : this.overlay(base, jobs, {});
    return rows.map(fundRow);
  }

  /** The server's funds list with the jobs not being sent laid over it. */
  async overlayPendingOnFundsList(list: Row[]): Promise<Row[]> {
    const jobs = await this.src.jobs();
    const waiting = jobs.filter((j) => j.status !== 'syncing');
    if (!waiting.length) return list;
    return this.overlay(list, waiting, {});
  }

  private overlay(rows: Row[], jobs: OutboxJob[], extra: Row): Row[] {
    const merged = mergePendingDocuments(rows, jobs, 'fund', { dateField: 'created_at' });
    return withPendingBalances(merged, jobs, 'fund', { balanceFormat: 'api', decimals: this.settings.shopDecimals(), includeLastTransaction: false }).map((r) => ({ ...r, ...extra }));
  }

  /** The dashboard for a period: the native summary, else the builder; the shop's calendar date is today. */
  async buildDashboardSummary(start: string | null, end: string | null): Promise<{ data: Row; savedAt: string }> {
    const savedAt = this.src.asOf();
    const todayIso = todayIn(this.zone());
    const native = await this.tryNative((dbName) => this.src.native()!.localDashboardSummary(dbName, {
      startDate: start ?? undefined, endDate: end ?? undefined, todayIso, baseIncludesPendingCreates: false,
    }));
    if (native) return { data: this.inShopCurrency(native, (await this.src.tables(['funds'])).funds), savedAt };
    const names = ['sales', 'sale_payments', 'purchases', 'expenses', 'client_payments', 'supplier_payments', 'clients', 'suppliers', 'funds', 'products'] as const;
    const [t, jobs] = await Promise.all([this.src.tables(names), this.src.jobs()]);
    const built = buildLocalDashboardSummary({
      sales: t.sales, salePayments: t.sale_payments, purchases: t.purchases, expenses: t.expenses, clientPayments: t.client_payments,
      supplierPayments: t.supplier_payments, clients: t.clients, suppliers: t.suppliers, funds: t.funds, products: t.products,
      pendingJobs: jobs, overlayOptions: { excludeFailed: false }, startDate: start, endDate: end, todayIso, timeZone: this.zone(),
    });
    return { data: this.inShopCurrency(built, t.funds), savedAt };
  }

  private inShopCurrency(summary: Row, funds: readonly Row[]): Row {
    return dashboardInShopCurrency(summary, funds, this.currencies.baseCurrencyCode(), this.settings.shopDecimals(),
      (balance, code) => this.currencies.convertToBase(balance, code));
  }
}

const rowsOf = (s: Row) => (Array.isArray(s['transactions']) ? (s['transactions'] as Row[]) : []);

function pick(r: Row, keys: readonly string[]): Row {
  return Object.fromEntries(keys.map((k) => [k, r[k] ?? null]));
}

function clientStatementShape(s: Row): Row {
  return {
    client_id: s['client_id'], client_name: s['client_name'], phone: s['phone'] ?? '', current_balance: s['current_balance'], scope: s['scope'] ?? 'lifetime',
    reset_date: s['reset_date'] ?? null, total_sales: s['total_sales'], total_payments: s['total_payments'],
    transactions: rowsOf(s).map((r) => pick(r, ['id', 'type', 'type_label', 'transaction_type', 'date', 'amount', 'discount', 'balance_after', 'payment_type', 'purchaser', 'notes', 'items', 'invoice_discount', 'rounding', 'credit_amount', 'is_affecting_balance', 'is_pending_sync'])),
  };
}

function fundRow(f: Row): Row {
  return {
    id: f['id'], fund_name: f['fund_name'] ?? f['name'] ?? '', fund_type: f['fund_type'] === 'bank' ? 'bank' : 'cash', balance: String(f['balance'] ?? '0'),
    is_active: f['is_active'] !== false && f['is_active'] !== 0, is_default: f['is_default'] === true || f['is_default'] === 1, sort_order: Number(f['sort_order']) || 0,
    allow_negative_balance: f['allow_negative_balance'] === true || f['allow_negative_balance'] === 1,
  };
}
