import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { DownloadService } from '../../shared/download/download.service';
import { filledQuery } from '../../domain/accounting/accounting.service';

type Row = Record<string, unknown>;
type Query = Record<string, string | number | undefined>;

export interface AuditEntry { id: number; action: string; action_label?: string; risk: string; user_name: string | null; entity_type: string | null; entity_id: number | null; description: string; created_at: string }

/** The audit log on the server; online only. */
@Injectable({ providedIn: 'root' })
export class AuditLogService {
  private readonly http = inject(HttpClient);
  private readonly downloads = inject(DownloadService);

  private get<T>(path: string, q: Query): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, path), { params: new HttpParams({ fromObject: filledQuery(q) }) }));
  }

  page(q: Query): Promise<{ results: AuditEntry[]; next: string | null; count: number }> {
    return this.get('activity/log/', q);
  }

  summary(q: Query): Promise<Row> {
    return this.get('activity/summary/', q);
  }

  options(): Promise<Row> {
    return this.get('activity/options/', {});
  }

  export(q: Query, name: string): Promise<boolean> {
    return this.downloads.fetch('activity/log/', { ...filledQuery(q), export: 'excel' }, name);
  }
}
