import { HttpClient } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { listOf } from '../../core/session/all-pages';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { silent } from '../../core/session/request-options';

export interface TillSeller {
  id: string;
  name: string;
}

/** The name a user is shown by: the full name, else the user name. */
export function sellerOf(u: Record<string, unknown>): TillSeller {
  const full = String(u['full_name'] ?? '').trim();
  return { id: String(u['id'] ?? ''), name: full || String(u['username'] ?? '') };
}

/**
 * The sellers picked at the foot of the cart: the shop's active users, the
 * signed-in one always among them. The pick is shown only; a sale is the
 * signed-in user's.
 */
@Injectable({ providedIn: 'root' })
export class TillSellers {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly users = signal<TillSeller[]>([]);
  /** The picked seller's id; empty is the signed-in user. */
  readonly selectedSellerId = signal('');
  readonly sellers = computed(() => {
    const me = this.auth.currentUser();
    const mine = me ? sellerOf(me as unknown as Record<string, unknown>) : null;
    const rest = this.users().filter((u) => u.id !== mine?.id);
    return mine ? [mine, ...rest] : rest;
  });

  /**
   * A failed read leaves the list as it was, without a word: a cashier who
   * may not list the shop's users sells as themselves.
   */
  async load(): Promise<void> {
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'auth/users/'), { params: { is_active: 'true' }, context: silent() }));
      this.users.set(listOf<Record<string, unknown>>(reply).filter((u) => u['is_active'] !== false).map(sellerOf));
    } catch (error) {
      console.warn('till: the sellers could not be read', error);
    }
  }
}
