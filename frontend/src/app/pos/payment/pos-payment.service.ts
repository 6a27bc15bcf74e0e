import { HttpClient } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { readJson } from '../../core/storage/web-storage';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { FundService } from '../../features/funds/fund.service';

export interface Fund {
  id: string | number;
  name: string;
  fund_type?: string;
  currency_code?: string | null;
  is_active?: boolean;
  balance?: string;
}

/** The till's payment form: the type, notes and recipient, and the funds in the cashier's order. */
@Injectable({ providedIn: 'root' })
export class PosPaymentService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly store = inject(LOCAL_STORE);
  private readonly fundService = inject(FundService);

  readonly salePaymentType = signal('cash');
  readonly saleNote = signal('');
  readonly saleInternalNote = signal('');
  readonly salePurchaser = signal('');
  readonly funds = signal<Fund[]>([]);
  readonly fundPrefs = signal<(string | number)[]>([]);

  /** Active funds, the cashier's order first. */
  readonly posFunds = computed(() => {
    const order = this.fundPrefs().map(String);
    const rank = (f: Fund) => (order.indexOf(String(f.id)) + 1 || order.length + 1);
    return this.funds().filter((f) => f.is_active !== false).sort((a, b) => rank(a) - rank(b));
  });
  readonly cashFunds = computed(() => this.posFunds().filter((f) => (f.fund_type ?? 'cash') === 'cash'));
  readonly bankFunds = computed(() => this.posFunds().filter((f) => f.fund_type === 'bank'));

  private prefsKey(): string {
    const id = this.auth.currentUser()?.id;
    return `pos_fund_prefs:${id === undefined || id === null ? 'anon' : id}`;
  }

  /** Loads the funds and the cashier's order; offline the last list stays. */
  async load(): Promise<void> {
    this.fundPrefs.set(readJson<(string | number)[]>(this.store, this.prefsKey(), []));
    try {
      // The sale names its fund as the server gave it: a numeric id stays a number.
      this.funds.set((await this.fundService.getFunds()).map((f) => ({ ...f, id: /^\d+$/.test(f.id) ? Number(f.id) : f.id, name: f.fund_name })));
    } catch {
      /* neither the server nor the device has funds: the list stays */
    }
    try {
      const prefs = await firstValueFrom(this.http.get<{ fund_order?: (string | number)[] }>(apiUrl(API_PREFIX, 'funds/pos-preferences/')));
      if (Array.isArray(prefs?.fund_order)) {
        this.fundPrefs.set(prefs.fund_order);
        this.store.set(this.prefsKey(), JSON.stringify(prefs.fund_order));
      }
    } catch {
      /* the stored order stays */
    }
  }

  /** The first fund of the kind in that currency (a fund without one holds the base currency), else the first of the kind. */
  fundFor(kind: 'cash' | 'bank', currency: string, base: string): Fund | null {
    const list = kind === 'cash' ? this.cashFunds() : this.bankFunds();
    return list.find((f) => (f.currency_code || base).toUpperCase() === currency) ?? list[0] ?? null;
  }

  resetPaymentForm(): void {
    this.salePaymentType.set('cash');
    this.saleNote.set('');
    this.saleInternalNote.set('');
    this.salePurchaser.set('');
  }
}
