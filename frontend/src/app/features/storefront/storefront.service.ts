import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { silent } from '../../core/session/request-options';

export type Row = Record<string, unknown>;

export interface Zone {
  id: number | string | null;
  name: string;
  fee: string;
  free_over: string | null;
  is_active: boolean;
  sort_order: number;
}

export interface ListingRow {
  id: number | string;
  display_name: string;
  product_name: string;
  web_image: string | null;
  is_active: boolean;
  is_variant_parent: boolean;
  category_name: string;
  sale_price: string;
  compare_at_price: string | null;
  images_count: number;
  quality: { score: number };
  is_listed: boolean;
  is_featured: boolean;
}

export interface Listing extends ListingRow {
  image: string | null;
  images: { id: number | string; image: string; alt_text: string }[];
  /** The variants of a product with sizes or colours, each with its till picture. */
  variants: { id: ListingRow['id']; label: string; image: string | null }[];
  title: string;
  short_description: string;
  description: string;
  highlights: string[];
  specs: { label: string; value: string }[];
  sort_order: number;
  handle: string;
  seo_title: string;
  seo_description: string;
}

/** The shop's page on the online mall. Online only. */
@Injectable({ providedIn: 'root' })
export class StorefrontService {
  private readonly http = inject(HttpClient);

  private url(path: string): string {
    return apiUrl(API_PREFIX, `storefront/${path}`);
  }
  private send<T>(method: 'POST' | 'PATCH' | 'DELETE', path: string, body: Row | FormData = {}): Promise<T> {
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body, context: silent() }));
  }

  getSettings = () => firstValueFrom(this.http.get<Row>(this.url('settings/')));
  updateSettings = (body: Row) => this.send<Row>('PATCH', 'settings/', body);
  uploadImage = (field: 'logo' | 'cover', file: File) => {
    const form = new FormData();
    form.append(field, file, file.name);
    return this.send<Row>('PATCH', 'settings/', form);
  };
  getZones = async () => {
    const r = await firstValueFrom(this.http.get<Zone[] | { results: Zone[] }>(this.url('delivery-zones/')));
    return Array.isArray(r) ? r : r.results ?? [];
  };
  saveZone = (z: Zone) => (z.id === null ? this.send<Zone>('POST', 'delivery-zones/', { ...z, id: undefined }) : this.send<Zone>('PATCH', `delivery-zones/${z.id}/`, { ...z }));
  deleteZone = (id: Zone['id']) => this.send<void>('DELETE', `delivery-zones/${id}/`);
  getListings = (f: { q: string; listed: string; needs: string; page: number }) => {
    const params: Record<string, string> = { page_size: '25' };
    if (f.q) params['q'] = f.q;
    if (f.listed) params['listed'] = f.listed;
    if (f.needs) params['needs'] = f.needs;
    if (f.page > 1) params['page'] = String(f.page);
    return firstValueFrom(this.http.get<{ count: number; results: ListingRow[] }>(this.url('listings/'), { params: new HttpParams({ fromObject: params }) }));
  };
  getListing = (id: string) => firstValueFrom(this.http.get<Listing>(this.url(`listings/${id}/`)));
  updateListing = (id: ListingRow['id'], body: Row) => this.send<Listing>('PATCH', `listings/${id}/`, body);
  bulkList = (ids: ListingRow['id'][], shown: boolean) => this.send<{ updated: number }>('POST', 'listings/bulk/', { products: ids, is_listed: shown });
  bulkListAll = (shown: boolean) => this.send<{ updated: number; total_listed: number; skipped_inactive: number }>('POST', 'listings/bulk/', { all: true, is_listed: shown });
  uploadListingImage = (product: ListingRow['id'], file: File) => {
    const form = new FormData();
    form.append('product', String(product));
    form.append('image', file, file.name);
    return this.send<Listing['images'][number]>('POST', 'listing-images/', form);
  };
  deleteListingImage = (id: number | string) => this.send<void>('DELETE', `listing-images/${id}/`);
  updateListingImage = (id: number | string, body: Row) => this.send<Listing['images'][number]>('PATCH', `listing-images/${id}/`, body);
  reorderListingImages = (product: ListingRow['id'], ids: (number | string)[]) => this.send<unknown>('POST', 'listing-images/reorder/', { product, images: ids });
  copyPosImage = (product: ListingRow['id'], from: ListingRow['id']) => this.send<Listing['images'][number]>('POST', 'listing-images/', { product, from_product: from });
}
