import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { readAllPages } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';

export interface LedgerBlocker {
  title: string;
  message: string;
  action: string;
  action_label: string;
}

export interface LedgerStatus {
  enabled: boolean;
  can_enable: boolean;
  chart_seeded: boolean;
  entries: number;
  opening_entry?: { entry_number: string | number; entry_date: string; total: string | number } | null;
  blockers?: LedgerBlocker[];
}

export interface VariantTemplate {
  key: string;
  label: string;
  description: string;
  settings: Record<string, unknown>;
}

export interface BackupJob {
  id: number | string;
  file_name: string;
  created_at: string;
  status: string;
  is_cloud_synced: boolean;
}

export interface RestorePreview {
  upload_id?: string;
  timestamp?: string;
  tables_count?: number;
  database_version?: string;
}

function listOf<T>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  const results = (reply as { results?: unknown } | null)?.results;
  return Array.isArray(results) ? (results as T[]) : [];
}

/** The settings screen's own server calls. */
@Injectable({ providedIn: 'root' })
export class SettingsApiService {
  private readonly http = inject(HttpClient);
  private url(path: string): string {
    return apiUrl(API_PREFIX, path);
  }

  ledgerStatus(): Promise<LedgerStatus> {
    return firstValueFrom(this.http.get<LedgerStatus>(this.url('ledger/status/'), { context: silent() }));
  }

  setupChart(): Promise<{ status: LedgerStatus }> {
    return firstValueFrom(this.http.post<{ status: LedgerStatus }>(this.url('ledger/setup/chart/'), {}, { context: silent() }));
  }

  /** The opening entry, dated the shop's today. */
  openingEntry(asOf: string): Promise<{ status: LedgerStatus }> {
    return firstValueFrom(this.http.post<{ status: LedgerStatus }>(this.url('ledger/setup/opening-entry/'), { as_of: asOf }, { context: silent() }));
  }

  backfillClientPrices(): Promise<{ created: number; updated: number; scanned: number }> {
    return firstValueFrom(this.http.post<{ created: number; updated: number; scanned: number }>(this.url('clients/prices/backfill/'), {}, { context: silent() }));
  }

  async variantTemplates(): Promise<VariantTemplate[]> {
    try {
      return listOf<VariantTemplate>(await firstValueFrom(this.http.get<unknown>(this.url('products/variant-templates/'), { context: silent() })));
    } catch {
      return [];
    }
  }

  /** The shop's role names; none when the read fails. */
  async roleNames(): Promise<string[]> {
    try {
      const roles = listOf<{ name?: unknown }>(await firstValueFrom(this.http.get<unknown>(this.url('auth/roles/'), { context: silent() })));
      return roles.map((r) => r?.name).filter((n): n is string => typeof n === 'string' && n.trim() !== '');
    } catch {
      return [];
    }
  }

  backups(): Promise<BackupJob[]> {
    return readAllPages<BackupJob>(this.http, this.url('backups/'));
  }

  createBackup(): Promise<unknown> {
    return firstValueFrom(this.http.post(this.url('backups/create/'), {}, { context: silent() }));
  }

  downloadBackup(id: number | string): Promise<Blob> {
    return firstValueFrom(this.http.get(this.url(`backups/${encodeURIComponent(String(id))}/download/`), { responseType: 'blob', context: silent() }));
  }

  restorePreview(file: File): Promise<RestorePreview> {
    const body = new FormData();
    body.append('backup_file', file, file.name);
    return firstValueFrom(this.http.post<RestorePreview>(this.url('backups/restore/'), body, { context: silent() }));
  }

  restoreConfirm(uploadId: string): Promise<unknown> {
    return firstValueFrom(this.http.post(this.url(`backups/restore/${encodeURIComponent(uploadId)}/confirm/`), {}, { context: silent() }));
  }

  driveStatus(): Promise<{ is_linked: boolean; email?: string }> {
    return firstValueFrom(this.http.get<{ is_linked: boolean; email?: string }>(this.url('backups/drive/'), { context: silent() }));
  }

  driveAuthorize(returnPath: string): Promise<{ authorization_url?: string }> {
    return firstValueFrom(this.http.post<{ authorization_url?: string }>(this.url('backups/drive/authorize/'),
      { return_path: returnPath, return_surface: 'web' }, { context: silent() }));
  }

  driveUnlink(): Promise<unknown> {
    return firstValueFrom(this.http.delete(this.url('backups/drive/'), { context: silent() }));
  }
}
