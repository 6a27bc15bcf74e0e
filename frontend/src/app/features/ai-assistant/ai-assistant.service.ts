import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { filledQuery } from '../../domain/accounting/accounting.service';

type Row = Record<string, unknown>;
type Page = { count: number; next: string | null; results: Row[] };

/** Connections of outside assistants to the user's account; online only. */
@Injectable({ providedIn: 'root' })
export class AiAssistantService {
  private readonly http = inject(HttpClient);

  private get<T>(path: string, q: Record<string, string | number> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(apiUrl(API_PREFIX, `ai-assistant/${path}`), { params: new HttpParams({ fromObject: filledQuery(q) }) }));
  }

  info(): Promise<Row> {
    return this.get('info/');
  }

  connections(scope: 'mine' | 'all', status: string, page = 1): Promise<Page> {
    return this.get('connections/', { scope, status: status === 'all' ? '' : status, page });
  }

  revoke(id: unknown): Promise<Row> {
    return firstValueFrom(this.http.post<Row>(apiUrl(API_PREFIX, `ai-assistant/connections/${encodeURIComponent(String(id))}/revoke/`), {}));
  }

  logs(scope: 'mine' | 'all', status: string, search: string, page = 1): Promise<Page> {
    return this.get('logs/', { scope, status: status === 'all' ? '' : status, search, page });
  }
}
