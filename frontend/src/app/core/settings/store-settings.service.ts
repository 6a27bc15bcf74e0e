import { HttpClient } from '@angular/common/http';
import { Injectable, Signal, computed, effect, inject, signal } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { MoneyDecimals } from '../money/money';
import { REGIONAL_KEYS, RegionalSettings } from '../regional/regional-settings';
import { API_PREFIX, apiUrl } from '../session/api-paths';
import { AuthService } from '../session/auth.service';
import { ReachabilityService } from '../session/reachability.service';
import { silent } from '../session/request-options';
import { shopScopedKey } from '../session/shop-host';
import { LOCAL_STORE } from '../storage/store-tokens';
import { readJson } from '../storage/web-storage';
import { HeldPolicy, normaliseHeldPolicy } from './held-policy';
import { OfflineMode, OfflinePolicy, isWorkingPolicy, normaliseOfflinePolicy, resolveOfflineMode, serialiseOfflinePolicy } from './offline-policy';
import { EMPTY_PRINT_ASSETS, PrintAssets, ShopSettings, defaultShopSettings, readClientPricePolicy, readShopSettings } from './shop-settings';
import { SettingsForm, settingsFormData } from './settings-form';

export { DEFAULT_SHOP_NAME } from './shop-settings';

export const STORE_SETTINGS_SNAPSHOT_KEY = 'store_settings_snapshot';
export const STORE_REGIONAL_KEY = 'store_regional_settings';
export const STORE_PAYMENT_METHODS_KEY = 'store_allowed_payment_methods';
export const STORE_PRINT_ASSETS_KEY = 'store_print_assets';
const BELOW_COST_KEY = 'store_below_cost_policy';
const COSTING_KEY = 'store_costing_method';
const CLIENT_PRICE_KEY = 'store_client_price_policy';
const IMAGE_KEYS = { allow_product_images: 'store_allow_product_images', allow_invoice_images: 'store_allow_invoice_images',
  allow_receipt_images: 'store_allow_receipt_images' } as const;

const SETTINGS_PATH = 'store-settings/';
const PRINT_ASSETS_PATH = 'store-settings/print-assets/';

/** Keys of a reply that tells only the shop's public identity. */
const IDENTITY_KEYS = new Set(['name', 'logo', 'country_code', 'timezone', 'currency_code', 'currency_display_mode',
  'currency_symbol_position', 'currency_decimal_places', 'currency_symbol', 'calendar_type', 'hijri_offset_days',
  'date_format', 'time_format', 'numeral_system']);

type Rec = Record<string, unknown>;

export function isIdentityOnly(record: Rec): boolean {
  return Object.keys(record).every((k) => IDENTITY_KEYS.has(k));
}

function isRecord(value: unknown): value is Rec {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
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

function switchesOf(s: ShopSettings): ShopSwitches {
  return {
    pos: s.enablePos, inventory: s.enableInventory, warehouses: s.enableWarehouses, shifts: s.enableShifts, ledger: s.enableLedger,
    restaurant: s.enableRestaurant, pharmacy: s.enablePharmacy, radar: s.enableRadar, chat: s.enableChat,
    supportChat: s.enableSupportChat, supportSession: s.isSupportSession, confirmSensitiveWithPin: s.confirmSensitiveWithPin,
  };
}

/** The frame's switches from a settings record. */
export function switchesFrom(record: Rec, fromCache: boolean): ShopSwitches {
  return switchesOf(readShopSettings(record, null, fromCache));
}

export type Feature = 'inventory' | 'warehouses' | 'shifts' | 'ledger' | 'restaurant' | 'pharmacy' | 'pos' | 'radar' | 'chat' | 'support_chat';

/** Whether the shop's switches turn a feature on. */
export function featureOn(feature: Feature, s: ShopSwitches): boolean {
  switch (feature) {
    case 'radar': return s.radar || s.supportSession;
    case 'chat': return s.chat || s.supportSession;
    case 'support_chat': return s.supportChat || s.supportSession;
    default: return s[feature];
  }
}

type ReadState = 'idle' | 'loading' | 'done';

/** One signal per setting, named after its key in camel case. */
type SettingFields = { readonly [K in keyof ShopSettings]: Signal<ShopSettings[K]> };

// The class carries one read-only signal per setting (added in the constructor).
export interface StoreSettingsService extends SettingFields {}

/**
 * The shop's settings: read from the shop server, cached per shop so that
 * the application starts and works offline, and written back by the
 * settings screen.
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
  private readonly values = signal<ShopSettings>(defaultShopSettings());

  /** Every setting at once. */
  readonly settings = this.values.asReadonly();
  readonly loaded = signal(false);
  readonly settingsLoaded = this.loaded.asReadonly();
  readonly switches = computed(() => switchesOf(this.values()));
  readonly regionalSettings: Signal<RegionalSettings> = computed(() => this.values().regional);
  /** The shop currency's decimals (0, 2 or 3). */
  readonly shopDecimals: Signal<MoneyDecimals> = computed(() => this.values().regional.currency_decimal_places);
  readonly warehousesReady = computed(() => this.values().enableWarehouses);
  readonly radarAccessible = computed(() => this.values().enableRadar || this.values().isSupportSession);
  readonly chatAccessible = computed(() => this.values().enableChat || this.values().isSupportSession);
  readonly supportChatAccessible = computed(() => this.values().enableSupportChat || this.values().isSupportSession);

  constructor() {
    const fields = this as unknown as Record<string, Signal<unknown>>;
    for (const key of Object.keys(this.values()) as (keyof ShopSettings)[]) {
      if (!(key in fields)) fields[key] = computed(() => this.values()[key]);
    }
    this.seedFromStorage();
    this.restoreCache();
    effect(() => {
      if (this.reach.isOnline() && this.due && !this.read) void this.readNow();
    });
  }

  /** Waits for the settings; with `allowCached` a cached copy answers at once (never while acting for a company). */
  async whenLoaded(allowCached: boolean | { allowCached?: boolean } = true): Promise<boolean> {
    const cachedAllowed = typeof allowCached === 'boolean' ? allowCached : allowCached.allowCached !== false;
    const useCache = cachedAllowed && !this.auth.isActing();
    if (useCache && this.snapshot() !== null) {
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

  /** One read now, whatever the read state. */
  loadSettings(): Promise<boolean> {
    return this.read ?? this.readNow();
  }

  /** Back to defaults for a newly chosen shop, then that shop's cache. */
  resetForTenantSwitch(): void {
    this.state = 'idle';
    this.read = null;
    this.due = this.failed = this.identityOnly = this.fromNetwork = false;
    this.loaded.set(false);
    this.values.set(defaultShopSettings());
    this.seedFromStorage();
    this.restoreCache();
  }

  // ---- reads -------------------------------------------------------------

  private readNow(): Promise<boolean> {
    this.state = 'loading';
    this.read = (async () => {
      try {
        const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, SETTINGS_PATH), { context: silent() }));
        if (!isRecord(reply)) throw new Error('settings reply is not an object');
        if (isIdentityOnly(reply)) {
          this.applyIdentity(reply);
          this.identityOnly = true;
        } else {
          this.applyFull(reply, false);
          this.writeSnapshot(reply);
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

  private key(name: string): string {
    return shopScopedKey(name, this.store);
  }

  private snapshot(): Rec | null {
    const value = readJson<unknown>(this.store, this.key(STORE_SETTINGS_SNAPSHOT_KEY), null);
    return isRecord(value) && !isIdentityOnly(value) ? value : null;
  }

  private writeSnapshot(record: Rec): void {
    this.store.set(this.key(STORE_SETTINGS_SNAPSHOT_KEY), JSON.stringify(record));
  }

  /** The values this device keeps under their own keys, so that they hold offline from the first screen. */
  private seedFromStorage(): void {
    const methods = readJson<unknown>(this.store, this.key(STORE_PAYMENT_METHODS_KEY), null);
    const pricePolicy = readJson<unknown>(this.store, this.key(CLIENT_PRICE_KEY), null);
    const assets = readJson<unknown>(this.store, this.key(STORE_PRINT_ASSETS_KEY), null);
    const below = this.store.get(this.key(BELOW_COST_KEY));
    const costing = this.store.get(this.key(COSTING_KEY));
    const image = (k: keyof typeof IMAGE_KEYS, fallback: boolean) => {
      const v = this.store.get(this.key(IMAGE_KEYS[k]));
      return v === 'true' ? true : v === 'false' ? false : fallback;
    };
    this.values.update((s) => ({
      ...s,
      allowedPaymentMethods: Array.isArray(methods) && methods.length && methods.every((m) => typeof m === 'string') ? methods : s.allowedPaymentMethods,
      belowCostPolicy: below === 'block' || below === 'warn' ? below : s.belowCostPolicy,
      costingMethod: costing === 'fifo' || costing === 'weighted_average' ? costing : s.costingMethod,
      clientPricePolicy: isRecord(pricePolicy) ? readClientPricePolicy(pricePolicy) : s.clientPricePolicy,
      mediaPermissions: {
        allow_product_images: image('allow_product_images', s.mediaPermissions.allow_product_images),
        allow_invoice_images: image('allow_invoice_images', s.mediaPermissions.allow_invoice_images),
        allow_receipt_images: image('allow_receipt_images', s.mediaPermissions.allow_receipt_images),
      },
      printAssets: isRecord(assets) ? (assets as unknown as PrintAssets) : null,
    }));
  }

  private restoreCache(): void {
    const regional = readJson<unknown>(this.store, this.key(STORE_REGIONAL_KEY), null);
    if (isRecord(regional)) {
      const r = readShopSettings(regional, this.values(), true);
      this.values.update((s) => ({
        ...s, regional: r.regional, saleRoundingStep: r.saleRoundingStep, isCurrencyLocked: r.isCurrencyLocked,
        printShowTaxDisclaimer: r.printShowTaxDisclaimer, printTaxDisclaimerText: r.printTaxDisclaimerText, taxNumber: r.taxNumber,
      }));
    }
    const snap = this.snapshot();
    if (snap) this.applyFull(snap, true);
  }

  private applyIdentity(record: Rec): void {
    const read = readShopSettings(record, this.values(), false);
    this.values.update((s) => ({
      ...s,
      name: 'name' in record ? read.name : s.name,
      logo: 'logo' in record ? read.logo : s.logo,
      regional: 'country_code' in record || 'currency_code' in record || 'timezone' in record ? read.regional : s.regional,
    }));
  }

  /** Applies a full record; one read from the network also stores the values kept under their own keys. */
  private applyFull(record: Rec, fromCache: boolean): void {
    const next = readShopSettings(record, this.values(), fromCache);
    this.values.set(next);
    if (fromCache) return;
    this.storeRegional(next);
    this.store.set(this.key(BELOW_COST_KEY), next.belowCostPolicy);
    this.store.set(this.key(COSTING_KEY), next.costingMethod);
    this.store.set(this.key(CLIENT_PRICE_KEY), JSON.stringify(next.clientPricePolicy));
    if (Array.isArray(record['enabled_payment_methods']) && record['enabled_payment_methods'].length) {
      this.store.set(this.key(STORE_PAYMENT_METHODS_KEY), JSON.stringify(next.allowedPaymentMethods));
    }
    if (isRecord(record['media_permissions'])) {
      for (const [k, storageKey] of Object.entries(IMAGE_KEYS)) {
        this.store.set(this.key(storageKey), String(next.mediaPermissions[k as keyof typeof IMAGE_KEYS]));
      }
    }
    if (typeof record['tenant_slug'] === 'string' && record['tenant_slug']) void this.refreshPrintAssets({ logoUrl: next.logo ?? '' });
  }

  private storeRegional(s: ShopSettings): void {
    this.store.set(this.key(STORE_REGIONAL_KEY), JSON.stringify({
      ...s.regional, is_currency_locked: s.isCurrencyLocked, print_show_tax_disclaimer: s.printShowTaxDisclaimer,
      print_tax_disclaimer_text: s.printTaxDisclaimerText, tax_number: s.taxNumber, sale_rounding_step: s.saleRoundingStep,
    }));
  }

  // ---- writes ------------------------------------------------------------

  /** The settings form of the settings screen: a multipart PUT of only the fields that were set. */
  async updateSettings(form: SettingsForm): Promise<Rec> {
    const reply = await firstValueFrom(this.http.put<unknown>(apiUrl(API_PREFIX, SETTINGS_PATH), settingsFormData(form)));
    const saved = isRecord(reply) ? reply : {};
    // The device's payment buttons follow the list only once the server accepted it.
    const methods = Array.isArray(saved['enabled_payment_methods']) ? saved['enabled_payment_methods'] : form.enabled_payment_methods;
    this.mergeAndApply({ ...this.formRecord(form), ...this.withoutWarning(saved) });
    if (Array.isArray(methods) && methods.length) {
      this.values.update((s) => ({ ...s, allowedPaymentMethods: [...methods] }));
      this.store.set(this.key(STORE_PAYMENT_METHODS_KEY), JSON.stringify(methods));
    }
    return saved;
  }

  /** Regional keys (and the tax and rounding fields beside them) as a JSON PUT. */
  updateRegionalSettings(keys: Rec): Promise<Rec> {
    return this.putJson(keys);
  }

  /** Saves the offline policy (working or stored form). */
  async updateOfflinePolicy(policy: unknown): Promise<Rec> {
    const working: OfflinePolicy = isWorkingPolicy(policy) ? policy : normaliseOfflinePolicy(policy);
    const sent = serialiseOfflinePolicy(working);
    const reply = await this.put({ offline_policy: sent });
    const saved = isRecord(reply['offline_policy']) ? reply['offline_policy'] : sent;
    this.values.update((s) => ({ ...s, offlinePolicy: normaliseOfflinePolicy(saved) }));
    const snap = this.snapshot();
    if (snap) this.writeSnapshot({ ...snap, offline_policy: saved });
    return reply;
  }

  /** Saves the held-invoice policy; the field follows the server's normalised reply (what was sent when it has none). */
  async updateHeldPolicy(policy: HeldPolicy | Rec): Promise<Rec> {
    const sent = normaliseHeldPolicy(policy);
    const reply = await this.put({ held_policy: sent });
    const saved = isRecord(reply['held_policy']) ? reply['held_policy'] : sent;
    this.values.update((s) => ({ ...s, heldPolicy: normaliseHeldPolicy(saved) }));
    const snap = this.snapshot();
    if (snap) this.writeSnapshot({ ...snap, held_policy: saved });
    return reply;
  }

  updateScanSettings(keys: { pos_scan_asks_quantity: boolean }): Promise<Rec> {
    return this.putJson(keys);
  }

  /**
   * The till's "ask for the quantity on a scan" switch: flipped at once, so
   * that the next scan follows it, and flipped back when the save fails.
   */
  async flipScanAsksQuantity(): Promise<boolean> {
    const next = !this.values().posScanAsksQuantity;
    this.values.update((s) => ({ ...s, posScanAsksQuantity: next }));
    try {
      await this.updateScanSettings({ pos_scan_asks_quantity: next });
      return next;
    } catch (e) {
      this.values.update((s) => ({ ...s, posScanAsksQuantity: !next }));
      throw e;
    }
  }

  updateCountSettings(keys: Rec): Promise<Rec> {
    return this.putJson(keys);
  }

  updateGroupSettings(keys: Rec): Promise<Rec> {
    return this.putJson(keys);
  }

  updatePrintSettings(keys: Rec): Promise<Rec> {
    return this.putJson(keys);
  }

  /** Re-reads the print-ready logos when the logo changed (or when forced). */
  async refreshPrintAssets(options: { logoUrl?: string; force?: boolean } = {}): Promise<void> {
    const key = this.key(STORE_PRINT_ASSETS_KEY);
    if (options.logoUrl !== undefined && options.logoUrl === '') {
      this.setPrintAssets(key, EMPTY_PRINT_ASSETS);
      return;
    }
    const source = options.logoUrl ?? this.values().logo;
    const current = this.values().printAssets;
    if (!options.force && current?.version && current.source_logo === source) return;
    if (!this.reach.isOnline()) return;
    try {
      const reply = await firstValueFrom(this.http.get<unknown>(apiUrl(API_PREFIX, PRINT_ASSETS_PATH), { context: silent() }));
      if (isRecord(reply)) this.setPrintAssets(key, { ...EMPTY_PRINT_ASSETS, ...(reply as Partial<PrintAssets>), source_logo: source ?? null });
    } catch {
      /* print assets are optional */
    }
  }

  private setPrintAssets(key: string, assets: PrintAssets): void {
    this.store.set(key, JSON.stringify(assets));
    this.values.update((s) => ({ ...s, printAssets: assets }));
  }

  // ---- queries -----------------------------------------------------------

  /** The brand QR address for a document reference. */
  brandQrUrl(reference: string): string {
    const brand = this.values().printTemplate['brand'];
    const template = isRecord(brand) && typeof brand['qr_url_template'] === 'string' ? brand['qr_url_template'] : '';
    return template.replace(/\{doc\}/g, () => encodeURIComponent(reference));
  }

  isFieldRequired(field: string): boolean {
    const s = this.values();
    return field === 'recipient' ? s.requireInvoiceRecipient : field === 'notes' ? s.requireInvoiceNotes : field === 'phone' ? s.requireClientPhone : false;
  }

  isPaymentMethodAllowed(method: string): boolean {
    const list = this.values().allowedPaymentMethods;
    return list.length === 0 || list.includes(method);
  }

  /** The mode of a write under the shop's offline policy. */
  offlineMode(actionOrJobType: string): OfflineMode {
    return resolveOfflineMode(this.values().offlinePolicy, actionOrJobType);
  }

  // ---- helpers -----------------------------------------------------------

  private async put(body: Rec): Promise<Rec> {
    const reply = await firstValueFrom(this.http.put<unknown>(apiUrl(API_PREFIX, SETTINGS_PATH), body));
    return isRecord(reply) ? reply : {};
  }

  /** A JSON PUT whose sent keys, overlaid by the reply, are applied and written into the cached copy. */
  private async putJson(body: Rec): Promise<Rec> {
    const reply = await this.put(body);
    this.mergeAndApply({ ...body, ...this.withoutWarning(reply) });
    return reply;
  }

  private withoutWarning(reply: Rec): Rec {
    const { open_shifts_warning: _warning, ...rest } = reply;
    return rest;
  }

  private formRecord(form: SettingsForm): Rec {
    const { logo: _logo, client_price_policy: policy, enabled_payment_methods: _methods, ...rest } = form;
    const out: Rec = { ...rest };
    if (policy) for (const [k, v] of Object.entries(policy)) out['client_prices_' + k] = v;
    return out;
  }

  private mergeAndApply(changes: Rec): void {
    const snap = this.snapshot();
    const merged = { ...(snap ?? this.currentRecord()), ...changes };
    this.applyFull(merged, false);
    if (snap) this.writeSnapshot(merged);
  }

  /** The values in force written back as a record, for a write made before any full read. */
  private currentRecord(): Rec {
    const s = this.values();
    const regional: Rec = {};
    for (const k of REGIONAL_KEYS) regional[k] = s.regional[k];
    return {
      ...regional,
      name: s.name, logo: s.logo, sale_rounding_step: s.saleRoundingStep, is_currency_locked: s.isCurrencyLocked,
      print_show_tax_disclaimer: s.printShowTaxDisclaimer, print_tax_disclaimer_text: s.printTaxDisclaimerText, tax_number: s.taxNumber,
      enabled_payment_methods: s.allowedPaymentMethods, below_cost_policy: s.belowCostPolicy, costing_method: s.costingMethod,
      offline_policy: serialiseOfflinePolicy(s.offlinePolicy), ...s.groupSettings,
    };
  }
}
