import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { filledQuery } from '../../domain/accounting/accounting.service';

export interface TrashRow { id: number; kind: string; kind_label: string; label: string; deleted_at: string; deleted_by_name?: string }
export interface TrashPage { count: number; next: string | null; results: TrashRow[]; kinds?: { key: string; label: string }[]; retention_days?: number }

/** The recycle bin on the server; online only. */
@Injectable({ providedIn: 'root' })
export class TrashService {
  private readonly http = inject(HttpClient);

  page(page: number, kind: string, search: string): Promise<TrashPage> {
    return firstValueFrom(this.http.get<TrashPage>(apiUrl(API_PREFIX, 'trash/'), { params: new HttpParams({ fromObject: filledQuery({ page, kind, search }) }) }));
  }

  act(id: TrashRow['id'], what: 'restore' | 'purge'): Promise<{ message?: string }> {
    return firstValueFrom(this.http.post<{ message?: string }>(apiUrl(API_PREFIX, `trash/${encodeURIComponent(String(id))}/${what}/`), {}));
  }

  saveRetention(days: 15 | 30): Promise<unknown> {
    return firstValueFrom(this.http.put(apiUrl(API_PREFIX, 'store-settings/'), { trash_retention_days: days }));
  }
}
