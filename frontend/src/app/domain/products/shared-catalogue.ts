import { CatalogProduct } from '../catalog/catalog-product';

export const CATALOGUE_TTL_MS = 300_000;
export const PATCH_LIMIT = 150;
/** How long a download started ahead of a screen waits for that screen's read (it opens within moments). */
export const AHEAD_MS = 10_000;

/** What the shared catalogue needs of its surroundings (a fake in tests). */
export interface CatalogueSource {
  now(): number;
  /** Whether the realtime channel is connected now. */
  realtime(): boolean;
  /** A counter that moves at each disconnect of the realtime channel. */
  disconnects(): number;
  downloadAll(): Promise<CatalogProduct[]>;
  downloadIds(ids: readonly string[]): Promise<CatalogProduct[]>;
}

interface Cached {
  at: number;
  products: CatalogProduct[];
}

interface Ahead {
  at: number;
  products: Promise<CatalogProduct[]>;
}

/**
 * One cached full download of the catalogue, shared by every screen for five
 * minutes. A download is kept only when the realtime channel vouches for it
 * (connected when it starts, or connected when it ends with no disconnect in
 * between): otherwise a change made meanwhile could be missing, so it serves
 * the request that made it and is dropped. Product change notices mark
 * products; the next use fetches only those (up to 150) and patches them in.
 * A download started ahead of the screen that needs it (`ahead`) is what
 * that screen's read gets, as if the read had made it.
 */
export class SharedCatalogue {
  private cached: Cached | null = null;
  private readonly changed = new Set<string>();
  private inFlight: Promise<CatalogProduct[]> | null = null;
  private early: Ahead | null = null;

  constructor(private readonly source: CatalogueSource) {}

  /** A change notice for one product; without an id, or past the patch limit, the cache goes. */
  markChanged(id: string | number | null | undefined): void {
    if (id === null || id === undefined || String(id) === '') return this.drop();
    this.early = null;
    this.changed.add(String(id));
    if (this.changed.size > PATCH_LIMIT) this.drop();
  }

  /** Whether products are marked changed since the last download (the mirror is not fresh then either). */
  hasChanges(): boolean {
    return this.changed.size > 0;
  }

  /** Any save, delete, merge, import, category change or realtime disconnect. */
  drop(): void {
    this.early = null;
    this.cached = null;
    this.changed.clear();
  }

  /** Starts the full download for a read about to come, unless a copy is kept or on its way; a notice or a write before the read discards it. */
  ahead(): void {
    if (this.early || this.inFlight || this.kept()) return;
    const products = this.get();
    products.catch(() => undefined);
    this.early = { at: this.source.now(), products };
  }

  async get(): Promise<CatalogProduct[]> {
    const early = this.early;
    this.early = null;
    if (early && this.source.now() - early.at < AHEAD_MS) return early.products;
    const c = this.kept();
    if (c) {
      if (!this.changed.size) return c.products;
      return this.patch(c);
    }
    this.inFlight ??= this.download().finally(() => (this.inFlight = null));
    return this.inFlight;
  }

  private kept(): Cached | null {
    const c = this.cached;
    return c && this.source.now() - c.at < CATALOGUE_TTL_MS ? c : null;
  }

  private async download(): Promise<CatalogProduct[]> {
    const connectedAtStart = this.source.realtime();
    const disconnectsAtStart = this.source.disconnects();
    const startedAt = this.source.now();
    this.changed.clear();
    const products = await this.source.downloadAll();
    const trusted = connectedAtStart || (this.source.realtime() && this.source.disconnects() === disconnectsAtStart);
    if (trusted && this.source.disconnects() === disconnectsAtStart) this.cached = { at: startedAt, products };
    else this.cached = null;
    return products;
  }

  private async patch(c: Cached): Promise<CatalogProduct[]> {
    const ids = [...this.changed];
    this.changed.clear();
    let fresh: CatalogProduct[];
    try {
      fresh = await this.source.downloadIds(ids);
    } catch {
      this.drop();
      return this.get();
    }
    // Changed ones replaced in place, gone ones dropped, new ones appended.
    const byId = new Map(fresh.map((p) => [String(p.id), p]));
    const asked = new Set(ids);
    const products: CatalogProduct[] = [];
    for (const p of c.products) {
      const key = String(p.id);
      if (!asked.has(key)) products.push(p);
      else if (byId.has(key)) {
        products.push(byId.get(key)!);
        byId.delete(key);
      }
    }
    products.push(...byId.values());
    if (this.cached === c) this.cached = { at: c.at, products };
    return products;
  }
}
