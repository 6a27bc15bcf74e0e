import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { saveFile } from './save-file';

/** Downloads of the server's files (exports, statements), one at a time per key. */
@Injectable({ providedIn: 'root' })
export class DownloadService {
  private readonly http = inject(HttpClient);
  private readonly running = new Set<string>();

  /** Fetches `path` under the API with the query and saves it as `name`; false when that download is already running. */
  async fetch(path: string, params: Record<string, string | number | boolean>, name: string, key = path): Promise<boolean> {
    if (this.running.has(key)) return false;
    this.running.add(key);
    try {
      const blob = await firstValueFrom(this.http.get(apiUrl(API_PREFIX, path), { params: new HttpParams({ fromObject: params }), responseType: 'blob' }));
      saveFile(blob, name);
      return true;
    } finally {
      this.running.delete(key);
    }
  }

  isRunning(key: string): boolean {
    return this.running.has(key);
  }
}
