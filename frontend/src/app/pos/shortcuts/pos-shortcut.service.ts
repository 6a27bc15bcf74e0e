import { HttpClient } from '@angular/common/http';
import { Injectable, computed, effect, inject, signal, untracked } from '@angular/core';
import { Subject, firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { AuthService } from '../../core/session/auth.service';
import { shopScopedKey } from '../../core/session/shop-host';
import { LOCAL_STORE } from '../../core/storage/store-tokens';
import { ACTION_BY_ID, SHORTCUT_ACTIONS } from './shortcut-catalogue';
import { comboOf, displayCombo } from './key-combo';
import {
  Bindings, KeyFacts, Overrides, assign as assignIn, exportJson as exportText, importJson as importText, layerOf, matchCombo,
  resetAction as resetIn, sanitizeOverrides, setCombos as setIn,
} from './shortcut-layers';

export type ShortcutLayer = 'user' | 'store';

export const SHOP_SAVE_FAILED = 'تعذّر حفظ افتراضيات المحل — تحقق من الاتصال والصلاحية';

const STORE_KEY = 'pos_shortcuts:store';
const userKey = (id: string) => `pos_shortcuts:${id}`;

interface CacheEntry {
  v: 1;
  overrides: Overrides;
  dirty?: boolean;
}

/**
 * The tills' keys: the catalogue's defaults, the shop's layer of overrides
 * and the signed-in user's own, each kept on the device and on the server.
 * The user's saves are serialised, the newest map superseding an older one
 * still waiting; a save that fails stays marked dirty and is sent again on
 * the next load.
 */
@Injectable({ providedIn: 'root' })
export class PosShortcutService {
  private readonly http = inject(HttpClient);
  private readonly auth = inject(AuthService);
  private readonly store = inject(LOCAL_STORE);
  readonly storeOverrides = signal<Overrides>({});
  readonly userOverrides = signal<Overrides>({});
  /** Actions run by a key (the bank bar listens for its own). */
  readonly triggered = new Subject<string>();
  private readonly storeLayer = computed(() => layerOf(this.storeOverrides()));
  private readonly userLayer = computed(() => layerOf(this.storeOverrides(), this.userOverrides()));
  private userId: string | null = null;
  private saving: Promise<void> = Promise.resolve();
  private latest: Overrides | null = null;

  constructor() {
    this.storeOverrides.set(this.readCache(STORE_KEY).overrides);
    effect(() => {
      const id = this.auth.currentUser()?.id;
      untracked(() => void this.loadFor(id === undefined || id === null ? null : String(id)));
    });
  }

  private key(raw: string): string {
    return shopScopedKey(raw, this.store);
  }

  private readCache(raw: string): CacheEntry {
    try {
      const parsed = JSON.parse(this.store.get(this.key(raw)) ?? 'null') as Partial<CacheEntry> | null;
      return { v: 1, overrides: sanitizeOverrides(parsed?.overrides), dirty: parsed?.dirty === true };
    } catch {
      return { v: 1, overrides: {} };
    }
  }

  private writeCache(raw: string, overrides: Overrides, dirty = false): void {
    this.store.set(this.key(raw), JSON.stringify({ v: 1, overrides, ...(dirty ? { dirty: true } : {}) }));
  }

  /** The cached layers at once, then the server's; a dirty user cache is sent again rather than read. */
  async loadFor(userId: string | null): Promise<void> {
    this.userId = userId;
    this.storeOverrides.set(this.readCache(STORE_KEY).overrides);
    const cached = userId ? this.readCache(userKey(userId)) : { v: 1 as const, overrides: {} };
    this.userOverrides.set(cached.overrides);
    if (!userId) return;
    try {
      const shop = await firstValueFrom(this.http.get<{ overrides?: unknown }>(apiUrl(API_PREFIX, 'store-settings/pos-shortcuts/')));
      this.storeOverrides.set(sanitizeOverrides(shop?.overrides));
      this.writeCache(STORE_KEY, this.storeOverrides());
    } catch {
      /* the cached shop layer stays */
    }
    if (cached.dirty) return void this.queueUserSave(cached.overrides);
    try {
      const mine = await firstValueFrom(this.http.get<{ overrides?: unknown }>(apiUrl(API_PREFIX, 'auth/me/pos-shortcuts/')));
      if (this.userId !== userId || this.readCache(userKey(userId)).dirty) return;
      this.userOverrides.set(sanitizeOverrides(mine?.overrides));
      this.writeCache(userKey(userId), this.userOverrides());
    } catch {
      /* the cached user layer stays */
    }
  }

  bindings(layer: ShortcutLayer = 'user'): Bindings {
    return layer === 'store' ? this.storeLayer() : this.userLayer();
  }

  private overridesOf(layer: ShortcutLayer): Overrides {
    return layer === 'store' ? this.storeOverrides() : this.userOverrides();
  }

  /** For the user layer the shop's override when it has one, else the catalogue's defaults. */
  baselineFor(id: string, layer: ShortcutLayer = 'user'): readonly string[] {
    if (layer === 'user' && this.storeOverrides()[id]) return this.storeOverrides()[id];
    return ACTION_BY_ID.get(id)?.defaults ?? [];
  }

  combosFor(id: string, layer: ShortcutLayer = 'user'): readonly string[] {
    return this.bindings(layer).get(id) ?? [];
  }

  /** The action a key press runs; null when none (the key keeps its default). */
  match(e: KeyboardEvent, facts: KeyFacts): string | null {
    const id = matchCombo(this.userLayer(), comboOf(e), facts);
    if (id) this.triggered.next(id);
    return id;
  }

  label(id: string): string {
    const first = this.combosFor(id)[0];
    return first ? displayCombo(first) : '';
  }

  withLabel(text: string, id: string): string {
    const l = this.label(id);
    return l ? `${text} (${l})` : text;
  }

  isCustomized(id: string, layer: ShortcutLayer = 'user'): boolean {
    return Object.hasOwn(this.overridesOf(layer), id);
  }

  dynamicIds(layer: ShortcutLayer = 'user'): string[] {
    return [...this.bindings(layer).keys()].filter((id) => !ACTION_BY_ID.has(id));
  }

  findConflict(combo: string, skip: string | null, layer: ShortcutLayer = 'user'): string | null {
    for (const [id, combos] of this.bindings(layer)) if (id !== skip && combos.includes(combo)) return id;
    return null;
  }

  /** Gives the combination to the action; answers the action that lost it. */
  async assign(id: string, slot: number, combo: string, layer: ShortcutLayer = 'user'): Promise<string | null> {
    const { overrides, lost } = assignIn(this.bindings(layer), this.overridesOf(layer), (x) => this.baselineFor(x, layer), id, slot, combo);
    await this.save(layer, overrides);
    return lost;
  }

  async setCombos(id: string, combos: readonly string[], layer: ShortcutLayer = 'user'): Promise<void> {
    await this.save(layer, setIn(this.overridesOf(layer), (x) => this.baselineFor(x, layer), id, combos));
  }

  async removeCombo(id: string, combo: string, layer: ShortcutLayer = 'user'): Promise<void> {
    await this.setCombos(id, this.combosFor(id, layer).filter((c) => c !== combo), layer);
  }

  async resetAction(id: string, layer: ShortcutLayer = 'user'): Promise<void> {
    await this.save(layer, resetIn(this.bindings(layer), this.overridesOf(layer), (x) => this.baselineFor(x, layer), id));
  }

  async resetAll(layer: ShortcutLayer = 'user'): Promise<void> {
    await this.save(layer, {});
  }

  exportJson(layer: ShortcutLayer = 'user'): string {
    return exportText(this.overridesOf(layer));
  }

  /** False when the text is not a shortcut file (nothing changes then). */
  async importJson(text: string, layer: ShortcutLayer = 'user'): Promise<boolean> {
    const overrides = importText(text);
    if (!overrides) return false;
    await this.save(layer, overrides);
    return true;
  }

  /**
   * The shop's layer is sent at once and comes back on failure (which
   * rejects with the shop's error text); the user's is kept at once, marked
   * dirty, and sent behind any save still running.
   */
  private async save(layer: ShortcutLayer, overrides: Overrides): Promise<void> {
    if (layer === 'store') {
      const before = this.storeOverrides();
      this.storeOverrides.set(overrides);
      try {
        await firstValueFrom(this.http.put(apiUrl(API_PREFIX, 'store-settings/pos-shortcuts/'), { overrides }));
        this.writeCache(STORE_KEY, overrides);
      } catch {
        this.storeOverrides.set(before);
        throw new Error(SHOP_SAVE_FAILED);
      }
      return;
    }
    this.userOverrides.set(overrides);
    if (this.userId) this.writeCache(userKey(this.userId), overrides, true);
    this.queueUserSave(overrides);
    await this.saving;
  }

  private queueUserSave(overrides: Overrides): void {
    const userId = this.userId;
    if (!userId) return;
    this.latest = overrides;
    this.saving = this.saving.then(async () => {
      // A newer map supersedes this one: only the latest goes out.
      if (this.latest !== overrides) return;
      try {
        await firstValueFrom(this.http.put(apiUrl(API_PREFIX, 'auth/me/pos-shortcuts/'), { overrides }));
        if (this.userId === userId && this.latest === overrides) this.writeCache(userKey(userId), overrides);
      } catch {
        /* stays dirty in the cache: sent again on the next load */
      }
    });
  }

  /** Every action with its label, for the guide and the settings page. */
  readonly actions = SHORTCUT_ACTIONS;
}
