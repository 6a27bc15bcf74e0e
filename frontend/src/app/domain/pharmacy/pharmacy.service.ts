import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { ReachabilityService } from '../../core/session/reachability.service';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { readJson } from '../../core/storage/web-storage';
import { LOCAL_DATABASE } from '../../offline/store/local-database';
import { isNetworkFailure } from '../../shared';
import { Batch, BatchTab, batchOf } from './batch-rules';
import { ClaimStatus, InsuranceClaim } from './claim-rules';

const BATCHES_KEY = 'kesto_pharmacy_batches';

type Row = Record<string, unknown>;

export interface BatchesRead {
  batches: Batch[];
  /** Read from the device (the mirror or its kept copy): the tab's filter is the caller's to apply. */
  local: boolean;
}

export interface NewBatch {
  product: number | string;
  warehouse: number | string;
  batch_number: string;
  expiry_date: string;
  quantity: string;
  notes: string;
}

/** A product's medicine data. */
export interface MedicineDetail {
  id?: number | string;
  product?: number | string;
  scientific_name: string;
  dosage_form: string;
  strength: string;
  manufacturer: string;
  is_prescription_required: boolean;
  is_controlled: boolean;
  requires_refrigeration: boolean;
  shelf_location: string;
}

/** A result of the reference drug catalogue. */
export interface DrugHit {
  name: string;
  scientific_name: string;
  dosage_form: string;
  strength: string;
  manufacturer: string;
  in_store_product_id: number | string | null;
}

export interface ControlledEntry {
  id?: number | string;
  product: number | string;
  product_name?: string;
  patient_name: string;
  patient_national_id: string;
  patient_phone: string;
  doctor_name: string;
  doctor_license: string;
  prescription_number: string;
  prescription_date: string;
  quantity: string;
  notes: string;
  created_at?: string;
}

/**
 * The pharmacy's data on the server: batches (kept on the device for
 * offline reading), medicine details, the reference drug catalogue, the
 * controlled register and insurance claims. Everything but the batches
 * needs the server.
 */
@Injectable({ providedIn: 'root' })
export class PharmacyService {
  private readonly http = inject(HttpClient);
  private readonly reach = inject(ReachabilityService);
  private readonly store = inject(LOCAL_STORE);
  private readonly db = inject(LOCAL_DATABASE);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `pharmacy/${path}`);
  }

  private get<T>(path: string, params: Record<string, string> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params }));
  }

  /**
   * A tab's batches from the server (the full list kept on the device), else
   * every batch the device has: the mirror's `product_batches`, then the
   * kept copy.
   */
  async batches(tab: BatchTab, threshold: number, warehouse: string | null): Promise<BatchesRead> {
    const filter: Record<string, string> = warehouse ? { warehouse_id: warehouse } : {};
    try {
      if (!this.reach.isOnline()) throw new Error('offline');
      const path = tab === 'near-expiry' ? 'batches/near-expiry/' : tab === 'expired' ? 'batches/expired/' : 'batches/';
      const params = tab === 'near-expiry' ? { ...filter, days: String(threshold) } : tab === 'all' ? { ...filter, page_size: '100' } : filter;
      const rows = listOf<Row>(await this.get<unknown>(path, params)).map(batchOf);
      if (tab === 'all' && !warehouse) this.store.set(shopScopedKey(BATCHES_KEY, this.store), JSON.stringify(rows));
      return { batches: rows, local: false };
    } catch (error) {
      if (this.reach.isOnline() && !isNetworkFailure(error)) throw error;
      const all = await this.localBatches();
      return { batches: warehouse ? all.filter((b) => String(b.warehouse) === warehouse) : all, local: true };
    }
  }

  private async localBatches(): Promise<Batch[]> {
    const mirror = await this.db.mirrorRows('SELECT * FROM "product_batches" WHERE "is_deleted" IS NULL OR "is_deleted" = 0').catch(() => [] as Row[]);
    const kept = readJson<Row[]>(this.store, shopScopedKey(BATCHES_KEY, this.store), []);
    // The last list the server gave wins over the mirror's rows of the same batches; the mirror adds the others.
    const byId = new Map<string, Row>(mirror.map((r) => [String(r['id']), r]));
    for (const r of Array.isArray(kept) ? kept : []) byId.set(String(r['id']), r);
    return [...byId.values()].map(batchOf).filter((b) => b.is_active);
  }

  async createBatch(batch: NewBatch): Promise<Batch> {
    return batchOf(await firstValueFrom(this.http.post<Row>(this.url('batches/'), { ...batch, is_active: true })));
  }

  /** The product's medicine detail, or null when it has none. */
  async medicineOf(product: number | string): Promise<MedicineDetail | null> {
    return listOf<MedicineDetail>(await this.get<unknown>('medicines/', { product: String(product) }))[0] ?? null;
  }

  /** Saves a product's medicine detail: PATCH when it has one, else POST. */
  async saveMedicine(product: number | string, detail: MedicineDetail): Promise<MedicineDetail> {
    const { id, product: _p, ...fields } = detail;
    const existing = id ?? (await this.medicineOf(product))?.id;
    return existing !== undefined && existing !== null
      ? firstValueFrom(this.http.patch<MedicineDetail>(this.url(`medicines/${existing}/`), fields))
      : firstValueFrom(this.http.post<MedicineDetail>(this.url('medicines/'), { ...fields, product }));
  }

  /** The products whose medicine detail is controlled. */
  async controlledProducts(): Promise<Set<string>> {
    const rows = listOf<MedicineDetail>(await this.get<unknown>('medicines/', { page_size: '500' }));
    return new Set(rows.filter((m) => m.is_controlled).map((m) => String(m.product)));
  }

  async searchDrugs(text: string): Promise<DrugHit[]> {
    return listOf<DrugHit>(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'drug-catalog/search/'), { params: { q: text, limit: '12' } })));
  }

  async controlledLog(search: string): Promise<ControlledEntry[]> {
    return listOf<ControlledEntry>(await this.get<unknown>('controlled-logs/', { page_size: '100', ...(search.trim() ? { search: search.trim() } : {}) }));
  }

  async addControlled(entry: ControlledEntry): Promise<ControlledEntry> {
    return firstValueFrom(this.http.post<ControlledEntry>(this.url('controlled-logs/'), entry));
  }

  async claims(status: string, company: string | null): Promise<InsuranceClaim[]> {
    return listOf<InsuranceClaim>(await this.get<unknown>('insurance-claims/', { page_size: '100', ...(status ? { status } : {}), ...(company ? { company_id: company } : {}) }));
  }

  async setClaimStatus(id: InsuranceClaim['id'], status: ClaimStatus, reason?: string): Promise<InsuranceClaim> {
    const body = status === 'rejected' ? { claim_status: status, rejection_reason: reason ?? '' } : { claim_status: status };
    return firstValueFrom(this.http.patch<InsuranceClaim>(this.url(`insurance-claims/${id}/`), body));
  }
}
