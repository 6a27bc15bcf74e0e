import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { InsuranceCompany, InsurancePolicy, sellableCompanies } from './insurance';

const CACHE_KEY = 'kesto_pharmacy_insurance_companies';
/** What the list adds to a company; never sent back. */
const READ_ONLY = ['id', 'policies', 'client', 'client_name', 'client_balance', 'open_claims_total'] as const;

export interface CompaniesRead {
  companies: InsuranceCompany[];
  /** Read from the device's copy: the server could not be asked. */
  local: boolean;
}

export interface Settlement {
  claims: (number | string)[];
  received_amount: string;
  fund: number | string | null;
  payment_method: string;
  reference: string;
  notes: string;
}

/** A mirror row: untyped columns, the policies as their JSON text. */
function companyOfMirror(row: Record<string, unknown>): InsuranceCompany {
  let policies: unknown = row['policies'];
  if (typeof policies === 'string') {
    try {
      policies = JSON.parse(policies);
    } catch {
      policies = [];
    }
  }
  const on = (v: unknown) => !(v === false || v === 0 || v === '0' || v === 'false');
  return {
    ...(row as unknown as InsuranceCompany), is_active: on(row['is_active']),
    policies: Array.isArray(policies) ? (policies as InsurancePolicy[]).map((p) => ({ ...p, is_active: on(p.is_active) })) : [],
  };
}

/**
 * The insurance companies with their policies: the till sells to the active
 * ones (kept on the device for offline sales), the insurance screen keeps
 * them and settles their claims.
 */
@Injectable({ providedIn: 'root' })
export class InsuranceCompaniesService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly db = inject(LOCAL_DATABASE);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `pharmacy/${path}`);
  }

  /** The sellable companies; the device's copy when the server cannot answer, and an error when there is none. */
  async load(): Promise<CompaniesRead> {
    const read = await this.loadAll().catch(() => {
      throw new Error('تعذّر تحميل شركات التأمين — تحقق من الاتصال.');
    });
    return { companies: sellableCompanies(read.companies), local: read.local };
  }

  /** Every company: the server's (kept on the device), else the mirror's, else the kept copy. */
  async loadAll(): Promise<CompaniesRead> {
    const key = shopScopedKey(CACHE_KEY, this.store);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(this.url('insurance-companies/'), { params: { pagination: 'false' } }));
      const all = listOf<InsuranceCompany>(reply);
      this.store.set(key, JSON.stringify(all));
      return { companies: all, local: false };
    } catch {
      const mirror = await this.db.mirrorRows('SELECT * FROM "insurance_companies" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => []);
      if (mirror.length) return { companies: mirror.map(companyOfMirror), local: true };
      const kept = readJson<InsuranceCompany[] | null>(this.store, key, null);
      if (!Array.isArray(kept)) throw new Error('تعذّر تحميل شركات التأمين.');
      return { companies: kept, local: true };
    }
  }

  private fieldsOf(company: Partial<InsuranceCompany>): Record<string, unknown> {
    const fields: Record<string, unknown> = { ...company };
    for (const k of READ_ONLY) delete fields[k];
    return fields;
  }

  saveCompany(company: Partial<InsuranceCompany>): Promise<InsuranceCompany> {
    const body = this.fieldsOf(company);
    return company.id === undefined || company.id === null
      ? firstValueFrom(this.http.post<InsuranceCompany>(this.url('insurance-companies/'), body))
      : firstValueFrom(this.http.patch<InsuranceCompany>(this.url(`insurance-companies/${company.id}/`), body));
  }

  setCompanyActive(id: InsuranceCompany['id'], active: boolean): Promise<InsuranceCompany> {
    return firstValueFrom(this.http.patch<InsuranceCompany>(this.url(`insurance-companies/${id}/`), { is_active: active }));
  }

  async deleteCompany(id: InsuranceCompany['id']): Promise<void> {
    await firstValueFrom(this.http.delete(this.url(`insurance-companies/${id}/`)));
  }

  /** Saves a policy; an empty maximum coverage goes as null. */
  savePolicy(policy: Partial<InsurancePolicy> & { company: number | string }): Promise<InsurancePolicy> {
    const { id, company_name: _n, ...rest } = policy;
    const cap = rest.max_coverage_amount;
    const body = { ...rest, max_coverage_amount: cap === undefined || cap === null || String(cap).trim() === '' ? null : String(cap).trim() };
    return id === undefined || id === null
      ? firstValueFrom(this.http.post<InsurancePolicy>(this.url('insurance-policies/'), body))
      : firstValueFrom(this.http.patch<InsurancePolicy>(this.url(`insurance-policies/${id}/`), body));
  }

  async deletePolicy(id: InsurancePolicy['id']): Promise<void> {
    await firstValueFrom(this.http.delete(this.url(`insurance-policies/${id}/`)));
  }

  /** Settles claims of one company; answers the company as it is now. */
  async settle(id: InsuranceCompany['id'], settlement: Settlement): Promise<InsuranceCompany> {
    const reply = await firstValueFrom(this.http.post<{ company: InsuranceCompany }>(this.url(`insurance-companies/${id}/settle/`), settlement));
    return reply.company;
  }
}
