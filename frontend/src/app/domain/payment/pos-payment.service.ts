import { HttpClient } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { readJson } from '../../core/storage/web-storage';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { FundService } from '../funds/fund.service';

export interface Fund {
  id: string | number;
  name: string;
  fund_type?: string;
  currency_code?: string | null;
  is_active?: boolean;
  balance?: string;
  is_default?: boolean;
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
  /** The bank-transfer reference the cashier took from a bank notification, offered by the transfer dialog. */
  readonly transferReference = signal('');
  readonly funds = signal<Fund[]>([]);
  readonly fundPrefs = signal<(string | number)[]>([]);
  /** Funds the cashier hid from the till (never the default one). */
  readonly hiddenFunds = signal<(string | number)[]>([]);

  /** Active funds in the cashier's order, whatever they hid included. */
  readonly orderedFunds = computed(() => {
    const order = this.fundPrefs().map(String);
    const rank = (f: Fund) => (order.indexOf(String(f.id)) + 1 || order.length + 1);
    return this.funds().filter((f) => f.is_active !== false).sort((a, b) => rank(a) - rank(b));
  });
  /** Active funds, the cashier's order first, without the ones they hid. */
  readonly posFunds = computed(() => {
    const hidden = new Set(this.hiddenFunds().map(String));
    return this.orderedFunds().filter((f) => f.is_default === true || !hidden.has(String(f.id)));
  });
  readonly cashFunds = computed(() => this.posFunds().filter((f) => (f.fund_type ?? 'cash') === 'cash'));
  readonly bankFunds = computed(() => this.posFunds().filter((f) => f.fund_type === 'bank'));

  private prefsKey(): string {
    const id = this.auth.currentUser()?.id;
    return `pos_fund_prefs:${id === undefined || id === null ? 'anon' : id}`;
  }

  private hiddenKey(): string {
    return this.prefsKey().replace('pos_fund_prefs:', 'pos_fund_hidden:');
  }

  /** Saves the cashier's order and hidden funds (online only); kept on the device as the server answers. */
  async saveFundPrefs(order: (string | number)[], hidden: (string | number)[]): Promise<void> {
    const reply = await firstValueFrom(this.http.put<{ fund_order?: (string | number)[]; hidden_fund_ids?: (string | number)[] }>(
      apiUrl(API_PREFIX, 'funds/pos-preferences/'), { fund_order: order, hidden_fund_ids: hidden }));
    this.keepPrefs(Array.isArray(reply?.fund_order) ? reply.fund_order : order, Array.isArray(reply?.hidden_fund_ids) ? reply.hidden_fund_ids : hidden);
  }

  private keepPrefs(order: (string | number)[], hidden: (string | number)[]): void {
    this.fundPrefs.set(order);
    this.hiddenFunds.set(hidden);
    this.store.set(this.prefsKey(), JSON.stringify(order));
    this.store.set(this.hiddenKey(), JSON.stringify(hidden));
  }

  /** Loads the funds and the cashier's order; offline the last list stays. */
  async load(): Promise<void> {
    this.fundPrefs.set(readJson<(string | number)[]>(this.store, this.prefsKey(), []));
    this.hiddenFunds.set(readJson<(string | number)[]>(this.store, this.hiddenKey(), []));
    try {
      // A server fund keeps its numeric id, as the sale payloads have always named it.
      this.funds.set((await this.fundService.getFunds()).map((f) => ({ ...f, id: /^\d+$/.test(f.id) ? Number(f.id) : f.id, name: f.fund_name })));
    } catch {
      /* neither the server nor the device has funds: the list stays */
    }
    try {
      const prefs = await firstValueFrom(this.http.get<{ fund_order?: (string | number)[]; hidden_fund_ids?: (string | number)[] }>(apiUrl(API_PREFIX, 'funds/pos-preferences/')));
      if (Array.isArray(prefs?.fund_order)) this.keepPrefs(prefs.fund_order, Array.isArray(prefs.hidden_fund_ids) ? prefs.hidden_fund_ids : []);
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
    this.transferReference.set('');
  }
}
