import { HttpClient } from '@angular/common/http';
import { Injectable, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { shopScopedKey } from '../../core/session/shop-host';
import { readJson } from '../../core/storage/web-storage';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { ClearingTarget } from './clearing-fields';

const TARGETS_KEY = 'kesto_clearing_targets';

/** The suppliers a till's clearing payment may go to; offline the last list serves. */
@Injectable({ providedIn: 'root' })
export class ClearingTargetsService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  readonly targets = signal<ClearingTarget[]>(readJson<ClearingTarget[]>(this.store, shopScopedKey(TARGETS_KEY, this.store), []));

  async load(): Promise<void> {
    try {
      const rows = listOf<ClearingTarget>(await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'suppliers/clearing-targets/'))));
      this.targets.set(rows);
      this.store.set(shopScopedKey(TARGETS_KEY, this.store), JSON.stringify(rows));
    } catch (error) {
      console.warn('تعذّر تحميل موردي المقاصة', error);
    }
  }
}
