import { HttpClient } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { CatalogProduct } from '../../domain/catalog/catalog-product';
import { ProductService } from '../../domain/products/product.service';
import { variantsOf } from './variant-group-rules';

type Row = Record<string, unknown>;

/** What the grouping wizard posts. */
export interface GroupingRequest {
  product_ids: (string | number)[];
  parent_name: string;
  axis_name: string;
  labels: Record<string, string>;
  sort_order: (string | number)[];
  category: string | number | null;
  image_from: string | number | null;
  config: Row;
  unify_price: boolean;
  dry_run: boolean;
}

export interface GroupingPreview {
  parent: Row;
  variants: { id: string | number; product_name: string; variant_label: string; variant_sort_order: number; sale_price: string }[];
  warnings: string[];
  /** What stops the grouping (prices that differ under one price for the group). */
  blockers?: string[];
}

export interface GroupSuggestion {
  key: string;
  parent_name: string;
  axis_name: string;
  products: { id: string | number; product_name: string; label: string }[];
}

export interface Reallocation {
  id: number;
  from_label: string;
  to_label: string;
  quantity: string;
  note: string;
  user: string;
  created_at: string;
}

/** A variant group as its page shows it. */
export interface VariantGroup {
  parent: CatalogProduct;
  variants: CatalogProduct[];
}

/**
 * Variant groups on the server: grouping, new variants, detaching,
 * dissolving, moving stock between variants, suggestions. Each write is
 * online only; the catalogue is read anew after it.
 */
@Injectable({ providedIn: 'root' })
export class VariantGroupService {
  private readonly http = inject(HttpClient);
  private readonly products = inject(ProductService);

  private post<T>(path: string, body: Row | GroupingRequest): Promise<T> {
    return firstValueFrom(this.http.post<T>(this.products.url(path), body));
  }

  private byId(id: string | number, action: string): string {
    return `products/${encodeURIComponent(String(id))}/${action}/`;
  }

  /** The parent and its variants from the catalogue (the device's when offline). */
  async group(id: string | number): Promise<VariantGroup> {
    const [parent, catalogue] = await Promise.all([this.products.getProduct(id), this.products.getCatalogue()]);
    return { parent, variants: variantsOf(parent, catalogue) };
  }

  preview(request: GroupingRequest): Promise<GroupingPreview> {
    return this.post<GroupingPreview>('products/group/', { ...request, dry_run: true });
  }

  async create(request: GroupingRequest): Promise<CatalogProduct> {
    return this.changed(await this.post<CatalogProduct>('products/group/', { ...request, dry_run: false }));
  }

  async addVariants(parent: CatalogProduct, axis: string, values: string[]): Promise<CatalogProduct[]> {
    const reply = await this.post<{ created: CatalogProduct[] }>(this.byId(parent.id!, 'generate-variants'), { axes: [{ name: axis, values }] });
    this.changed();
    return reply.created;
  }

  async detach(variant: CatalogProduct, force = false): Promise<void> {
    await this.post(this.byId(variant.id!, 'detach'), { force });
    this.changed();
  }

  async dissolve(parent: CatalogProduct, force = false): Promise<void> {
    await this.post(this.byId(parent.id!, 'ungroup'), { force });
    this.changed();
    this.products.deleted$.next(String(parent.id));
  }

  async reallocate(from: string | number, to: string | number, quantity: number, note: string): Promise<Reallocation> {
    const done = await this.post<Reallocation>(this.byId(from, 'reallocate'), { to, quantity, note });
    this.changed();
    return done;
  }

  reallocations(id: string | number): Promise<Reallocation[]> {
    return firstValueFrom(this.http.get<Reallocation[]>(this.products.url(this.byId(id, 'reallocations'))));
  }

  /** A parent's own settings, or one variant's order or exclusion. */
  patch(id: string | number, fields: Row): Promise<CatalogProduct> {
    return this.products.patchProduct(id, fields);
  }

  suggestions(): Promise<GroupSuggestion[]> {
    return firstValueFrom(this.http.get<GroupSuggestion[]>(this.products.url('products/group-suggestions/')));
  }

  async dismiss(key: string): Promise<void> {
    await this.post('products/group-suggestions/dismiss/', { key });
  }

  async teachWord(word: string): Promise<void> {
    await this.post('products/variant-words/', { word });
  }

  private changed<T>(value?: T): T {
    this.products.invalidate();
    if (value && typeof value === 'object') this.products.saved$.next(value as CatalogProduct);
    return value as T;
  }
}
