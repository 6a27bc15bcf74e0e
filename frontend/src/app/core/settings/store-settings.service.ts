import { HttpClient } from '@angular/common/http';
import { Injectable, computed, effect, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../session/api-paths';
import { AuthService } from '../session/auth.service';
import { ReachabilityService } from '../session/reachability.service';
import { silent } from '../session/request-options';
import { shopScopedKey } from '../session/shop-host';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';

export const STORE_SETTINGS_SNAPSHOT_KEY = 'store_settings_snapshot';
export const DEFAULT_SHOP_NAME = 'المتجر';

/** Keys of a reply that tells only the shop's public identity. */
const IDENTITY_KEYS = new Set(['name', 'logo', 'country_code', 'timezone', 'currency_code', 'currency_display_mode',
  'currency_symbol_position', 'currency_decimal_places', 'currency_symbol', 'calendar_type', 'hijri_offset_days',
  'date_format', 'time_format', 'numeral_system']);

export function isIdentityOnly(record: Record<string, unknown>): boolean {
  return Object.keys(record).every((k) => IDENTITY_KEYS.has(k));
}

/** The switches the frame reads (features and confirmation). */
export interface ShopSwitches {
  pos: boolean;
  inventory: boolean;
  warehouses: boolean;
  shifts: boolean;
  ledger: boolean;
  restaurant: boolean;
  pharmacy: boolean;
  radar: boolean;
  chat: boolean;
  supportChat: boolean;
  supportSession: boolean;
  confirmSensitiveWithPin: boolean;
}

/** The frame's switches from a settings record: `enable_pos` is on unless false, the others off unless true. */
export function switchesFrom(record: Record<string, unknown>, fromCache: boolean): ShopSwitches {
  const on = (k: string) => record[k] === true;
  return {
    pos: record['enable_pos'] !== false,
    inventory: on('enable_inventory'),
    warehouses: on('enable_inventory') && on('enable_warehouses'),
    shifts: on('enable_shifts'),
    ledger: on('enable_ledger'),
    restaurant: on('enable_restaurant'),
    pharmacy: on('enable_pharmacy'),
    radar: on('enable_radar'),
    chat: on('enable_chat'),
    supportChat: on('enable_support_chat'),
    supportSession: !fromCache && on('is_support_session'),
    confirmSensitiveWithPin: on('confirm_sensitive_with_pin'),
  };
}

type ReadState = 'idle' | 'loading' | 'done';

/**
 * The shop's settings as far as the application frame needs them: its name
 * and logo, the feature switches and the sensitive-action confirmation,
 * cached per shop so that the frame works offline.
 */
@Injectable({ providedIn: 'root' })
export class StoreSettingsService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly reach = inject(ReachabilityService);
  private readonly auth = inject(AuthService);

  private state: ReadState = 'idle';
  private read: Promise<boolean> | null = null;
  private due = false;
  private failed = false;
  private identityOnly = false;
  private fromNetwork = false;
  private readonly record = signal<Record<string, unknown>>({});
  private readonly cached = signal(false);

  readonly name = signal(DEFAULT_SHOP_NAME);
  readonly logo = signal<string | null>(null);
  readonly loaded = signal(false);
  readonly switches = computed(() => switchesFrom(this.record(), this.cached()));

  constructor() {
    this.restoreCache();
    effect(() => {
      if (this.reach.isOnline() && this.due && !this.read) void this.readNow();
    });
  }

  /** Waits for the settings; with `allowCached` a cached copy answers at once (never while acting for a company). */
  async whenLoaded(allowCached = true): Promise<boolean> {
    const useCache = allowCached && !this.auth.isActing();
    const hasSnapshot = this.snapshot() !== null;
    if (useCache && hasSnapshot) {
      if (this.state === 'idle' || this.due || (this.identityOnly && this.auth.isAuthenticated())) {
        if (this.reach.isOnline() && !this.read) void this.readNow();
        else this.due = true;
      }
      return true;
    }
    if (useCache && !this.reach.isOnline()) {
      this.due = true;
      this.loaded.set(true);
      return false;
    }
    if (this.read) return this.read;
    const stale = this.failed || (this.identityOnly && this.auth.isAuthenticated()) || (this.auth.isActing() && !this.fromNetwork);
    if (this.state === 'idle' || (this.state === 'done' && this.reach.isOnline() && stale)) return this.readNow();
    return true;
  }

  /** Back to defaults for a newly chosen shop, then that shop's cache. */
  resetForTenantSwitch(): void {
    this.state = 'idle';
    this.read = null;
    this.due = this.failed = this.identityOnly = this.fromNetwork = false;
    this.loaded.set(false);
    this.name.set(DEFAULT_SHOP_NAME);
    this.logo.set(null);
    this.record.set({});
    this.restoreCache();
  }

  private readNow(): Promise<boolean> {
    this.state = 'loading';
    this.read = (async () => {
      try {
        const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, 'store-settings/'), { context: silent() }));
        if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) throw new Error('malformed settings');
        const record = reply as Record<string, unknown>;
        if (isIdentityOnly(record)) {
          this.applyIdentity(record);
          this.identityOnly = true;
        } else {
          this.apply(record, false);
          this.store.set(shopScopedKey(STORE_SETTINGS_SNAPSHOT_KEY, this.store), JSON.stringify(record));
          this.identityOnly = false;
        }
        this.fromNetwork = true;
        this.failed = this.due = false;
        return true;
      } catch {
        console.warn('Failed to load store settings');
        this.restoreCache();
        this.due = this.failed = true;
        return false;
      } finally {
        this.loaded.set(true);
        this.state = 'done';
        this.read = null;
      }
    })();
    return this.read;
  }

  private snapshot(): Record<string, unknown> | null {
    const value = readJson<unknown>(this.store, shopScopedKey(STORE_SETTINGS_SNAPSHOT_KEY, this.store), null);
    return typeof value === 'object' && value !== null && !Array.isArray(value) && !isIdentityOnly(value as Record<string, unknown>)
      ? (value as Record<string, unknown>)
      : null;
  }

  private restoreCache(): void {
    const snap = this.snapshot();
    if (snap) this.apply(snap, true);
  }

  private applyIdentity(record: Record<string, unknown>): void {
    if ('name' in record) this.name.set(typeof record['name'] === 'string' && record['name'].trim() ? record['name'] : DEFAULT_SHOP_NAME);
    if ('logo' in record) this.logo.set(typeof record['logo'] === 'string' && record['logo'] ? record['logo'] : null);
  }

  private apply(record: Record<string, unknown>, fromCache: boolean): void {
    this.applyIdentity({ name: record['name'], logo: record['logo'] });
    this.cached.set(fromCache);
    this.record.set(record);
  }
}
