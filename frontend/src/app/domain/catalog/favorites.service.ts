import { Injectable, computed, inject, signal } from '@angular/core';
import { AuthService } from '../../core/session/auth.service';
import { Doc } from '../../offline/store/collection';
import { LOCAL_DATABASE } from '../../offline/store/local-database';

export interface FavoriteRow extends Doc {
  id?: number;
  user_id: string;
  product_id: string;
  sort_order?: number | null;
  created_at?: number | null;
}

const COLLECTION = 'favoriteProducts';
const NO_RANK = 999999;

/** The signed-in cashier's favourite products, in their chosen order, kept on the device. */
@Injectable({ providedIn: 'root' })
export class FavoritesService {
  private readonly db = inject(LOCAL_DATABASE);
  private readonly auth = inject(AuthService);
  private readonly rows = signal<FavoriteRow[]>([]);
  private loadedFor: string | null = null;

  /** Favourite product ids in order. */
  readonly ids = computed(() => this.rows().map((r) => r.product_id));
  readonly idSet = computed(() => new Set(this.ids()));
  /** Product id -> rank (1-based). */
  readonly order = computed(() => new Map(this.ids().map((id, i) => [id, i + 1])));
  readonly count = computed(() => this.rows().length);

  /** The user the favourites belong to: the id, else the user name, else "anonymous". */
  userKey(): string {
    const user = this.auth.currentUser();
    if (user?.id !== undefined && user?.id !== null && String(user.id) !== '') return String(user.id);
    return user?.username || 'anonymous';
  }

  async load(): Promise<void> {
    const user = this.userKey();
    let rows: FavoriteRow[] = [];
    try {
      rows = (await this.db.table<FavoriteRow>(COLLECTION).where('user_id').equals(user).toArray()) as FavoriteRow[];
    } catch {
      rows = [];
    }
    this.loadedFor = user;
    this.rows.set(sortRows(rows));
  }

  private async ensureLoaded(): Promise<void> {
    if (this.loadedFor !== this.userKey()) await this.load();
  }

  isFavorite(id: string | number): boolean {
    return this.idSet().has(String(id));
  }

  getFavoriteRank(id: string | number): number | null {
    return this.order().get(String(id)) ?? null;
  }

  /** Adds or removes; answers whether the product is a favourite now. */
  async toggleFavorite(id: string | number): Promise<boolean> {
    await this.ensureLoaded();
    if (this.isFavorite(id)) {
      await this.removeFavorite(id);
      return false;
    }
    await this.addFavorite(id);
    return true;
  }

  async addFavorite(id: string | number): Promise<void> {
    await this.ensureLoaded();
    const productId = String(id);
    if (this.isFavorite(productId)) return;
    const row: FavoriteRow = { user_id: this.userKey(), product_id: productId, sort_order: this.rows().length + 1, created_at: Date.now() };
    const key = await this.db.table<FavoriteRow>(COLLECTION).add(row);
    this.rows.set([...this.rows(), { ...row, id: Number(key) }]);
  }

  async removeFavorite(id: string | number): Promise<void> {
    await this.ensureLoaded();
    const gone = this.rows().filter((r) => r.product_id === String(id));
    for (const r of gone) if (r.id !== undefined) await this.db.table(COLLECTION).delete(r.id);
    this.rows.set(this.rows().filter((r) => r.product_id !== String(id)));
  }

  /** Rewrites the order as given (1…n); ids not given keep their order after them. */
  async reorderFavorites(ids: readonly (string | number)[]): Promise<void> {
    await this.ensureLoaded();
    const wanted = ids.map(String);
    const byId = new Map(this.rows().map((r) => [r.product_id, r]));
    const ordered = [...wanted.filter((id) => byId.has(id)), ...this.ids().filter((id) => !wanted.includes(id))];
    const next = ordered.map((id, i) => ({ ...byId.get(id)!, sort_order: i + 1 }));
    await this.db.table<FavoriteRow>(COLLECTION).bulkPut(next);
    this.rows.set(next);
  }

  moveFavoriteUp(id: string | number): Promise<void> {
    return this.moveBy(id, -1);
  }

  moveFavoriteDown(id: string | number): Promise<void> {
    return this.moveBy(id, 1);
  }

  setFavoriteTop(id: string | number): Promise<void> {
    const rest = this.ids().filter((x) => x !== String(id));
    return this.reorderFavorites([String(id), ...rest]);
  }

  setFavoriteBottom(id: string | number): Promise<void> {
    const rest = this.ids().filter((x) => x !== String(id));
    return this.reorderFavorites([...rest, String(id)]);
  }

  private moveBy(id: string | number, step: number): Promise<void> {
    const ids = [...this.ids()];
    const i = ids.indexOf(String(id));
    const j = i + step;
    if (i < 0 || j < 0 || j >= ids.length) return Promise.resolve();
    [ids[i], ids[j]] = [ids[j], ids[i]];
    return this.reorderFavorites(ids);
  }
}

function sortRows(rows: FavoriteRow[]): FavoriteRow[] {
  const rank = (r: FavoriteRow) => (typeof r.sort_order === 'number' && Number.isFinite(r.sort_order) ? r.sort_order : NO_RANK);
  return [...rows].sort((a, b) => rank(a) - rank(b) || Number(a.created_at ?? 0) - Number(b.created_at ?? 0));
}
