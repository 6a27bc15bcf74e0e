import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { InsuranceCompany, sellableCompanies } from './insurance';

const CACHE_KEY = 'kesto_pharmacy_insurance_companies';

export interface CompaniesRead {
  companies: InsuranceCompany[];
  /** Read from the device's copy: the server could not be asked. */
  local: boolean;
}

/** The insurance companies (with their policies) the till sells to, kept on the device for offline sales. */
@Injectable({ providedIn: 'root' })
export class InsuranceCompaniesService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);

  /** The sellable companies; the device's copy when the server cannot answer, and an error when there is none. */
  async load(): Promise<CompaniesRead> {
    const key = shopScopedKey(CACHE_KEY, this.store);
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'pharmacy/insurance-companies/'), { params: { pagination: 'false' } }));
      const all = listOf<InsuranceCompany>(reply);
      this.store.set(key, JSON.stringify(all));
      return { companies: sellableCompanies(all), local: false };
    } catch {
      const kept = readJson<InsuranceCompany[] | null>(this.store, key, null);
      if (!Array.isArray(kept)) throw new Error('تعذّر تحميل شركات التأمين — تحقق من الاتصال.');
      return { companies: sellableCompanies(kept), local: true };
    }
  }
}
