import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf, readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { Asset, AssetCategory, AuditSession, Maintenance } from './asset-rules';

type Body = Record<string, unknown>;
const seg = (id: unknown) => encodeURIComponent(String(id));

/** Fixed assets, their categories, maintenance and audits; online only, nothing queued. */
@Injectable({ providedIn: 'root' })
export class AssetService {
  private readonly http = inject(HttpClient);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `assets/${path}`);
  }

  private send<T>(method: 'POST' | 'PUT' | 'PATCH' | 'DELETE', path: string, body?: unknown): Promise<T> {
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body }));
  }

  getStats(): Promise<Body> {
    return firstValueFrom(this.http.get<Body>(this.url('items/stats/')));
  }

  getAssets(): Promise<Asset[]> {
    return readAllPages<Asset>(this.http, this.url('items/'));
  }

  getAsset(id: Asset['id']): Promise<Asset> {
    return firstValueFrom(this.http.get<Asset>(this.url(`items/${seg(id)}/`)));
  }

  createAsset(body: Body): Promise<Asset> {
    return this.send('POST', 'items/', body);
  }

  updateAsset(id: Asset['id'], body: Body): Promise<Asset> {
    return this.send('PUT', `items/${seg(id)}/`, body);
  }

  deleteAsset(id: Asset['id']): Promise<unknown> {
    return this.send('DELETE', `items/${seg(id)}/`);
  }

  transferAsset(id: Asset['id'], body: Body): Promise<Asset> {
    return this.send('POST', `items/${seg(id)}/transfer/`, body);
  }

  getCategories(): Promise<AssetCategory[]> {
    return readAllPages<AssetCategory>(this.http, this.url('categories/'));
  }

  saveCategory(id: AssetCategory['id'] | null, body: Body): Promise<AssetCategory> {
    return id === null ? this.send('POST', 'categories/', body) : this.send('PUT', `categories/${seg(id)}/`, body);
  }

  deleteCategory(id: AssetCategory['id']): Promise<unknown> {
    return this.send('DELETE', `categories/${seg(id)}/`);
  }

  getMaintenanceRecords(asset?: Asset['id']): Promise<Maintenance[]> {
    return readAllPages<Maintenance>(this.http, this.url('maintenance/'), asset === undefined ? {} : { asset: String(asset) });
  }

  getUpcomingMaintenance(): Promise<Maintenance[]> {
    return readAllPages<Maintenance>(this.http, this.url('maintenance/upcoming/'));
  }

  createMaintenance(body: Body): Promise<Maintenance> {
    return this.send('POST', 'maintenance/', body);
  }

  updateMaintenance(id: Maintenance['id'], body: Body): Promise<Maintenance> {
    return this.send('PATCH', `maintenance/${seg(id)}/`, body);
  }

  deleteMaintenance(id: Maintenance['id']): Promise<unknown> {
    return this.send('DELETE', `maintenance/${seg(id)}/`);
  }

  getAuditSessions(): Promise<AuditSession[]> {
    return readAllPages<AuditSession>(this.http, this.url('audits/'));
  }

  getAuditSession(id: AuditSession['id']): Promise<AuditSession> {
    return firstValueFrom(this.http.get<AuditSession>(this.url(`audits/${seg(id)}/`)));
  }

  createAuditSession(body: Body): Promise<AuditSession> {
    return this.send('POST', 'audits/', body);
  }

  scanAuditAsset(id: AuditSession['id'], code: string, scannedLocation: string): Promise<{ message?: string }> {
    return this.send('POST', `audits/${seg(id)}/scan/`, { code, scanned_location: scannedLocation });
  }

  completeAuditSession(id: AuditSession['id']): Promise<AuditSession> {
    return this.send('POST', `audits/${seg(id)}/complete/`, {});
  }

  /** Active employees to hold an asset (none when HR is not reachable). */
  async employees(): Promise<{ id: number | string; name: string }[]> {
    try {
      const rows = listOf<Body>(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'hr/employees/'), { params: new HttpParams({ fromObject: { is_active: 'true' } }) })));
      return rows.map((r) => ({ id: r['id'] as number, name: String(r['full_name'] ?? r['name'] ?? r['id']) }));
    } catch {
      return [];
    }
  }
}
