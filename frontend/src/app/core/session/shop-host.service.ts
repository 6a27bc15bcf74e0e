import { HttpClient, HttpErrorResponse, HttpParams } from '@angular/common/http';
import { Injectable, computed, inject, signal } from '@angular/core';
import { firstValueFrom, timeout } from 'rxjs';
import { SHOP_DIRECTORY_ORIGIN } from '../config/build-info';
import { isDesktop } from '../platform/desktop-mode';
import { LOCAL_STORE } from '../storage/store-tokens';
import { apiUrl, isApiUrl } from './api-paths';
import { silent } from './request-options';
import { SHOP_HOST_KEY, normalizeHost, originForStoredHost, shopKeyFor, storedHostForm, wsOriginFor } from './shop-host';

/** A shop as the directory describes it. */
export interface DirectoryShop {
  host: string;
  name: string;
  logo_url?: string | null;
  is_active?: boolean;
}

const LOOKUP_TIMEOUT_MS = 20_000;

export const ShopLookupMessages = {
  unreachable: 'تعذّر الاتصال بخادم المنصّة. تحقّق من الإنترنت ثم أعد المحاولة.',
  tooMany: 'محاولات كثيرة متتالية. انتظر قليلاً ثم أعد المحاولة.',
  notFound: 'لم يُعثر على محل بهذا المعرّف.',
  unexpected: 'حدث خطأ غير متوقّع أثناء البحث عن المحل.',
  emptyHost: 'أدخل عنوان المحل.',
  hostNotFound: 'لم يُعثر على محل بهذا العنوان. تحقّق منه ثم أعد المحاولة.',
} as const;

/** The message for a failed directory look-up. */
export function directoryErrorMessage(error: unknown): string {
  if (!(error instanceof HttpErrorResponse) || error.status === 0) return ShopLookupMessages.unreachable;
  if (error.status === 429) return ShopLookupMessages.tooMany;
  const detail = (error.error as { detail?: unknown } | null)?.detail;
  if (typeof detail === 'string' && detail) return detail;
  if (error.status === 404) return ShopLookupMessages.notFound;
  return ShopLookupMessages.unexpected;
}

/** Failure of a look-up or host check, carrying the text to show. */
export class ShopLookupError extends Error {}

/**
 * The shop server this page talks to. On the desktop it is the host chosen on
 * the shop-selection screen; in a browser it is the page's own origin.
 */
@Injectable({ providedIn: 'root' })
export class ShopHostService {
  private readonly http = inject(HttpClient);
  private readonly store = inject(LOCAL_STORE);
  private readonly stored = signal(this.store.get(SHOP_HOST_KEY) ?? '');

  /** The bare host (desktop), empty when none is chosen. */
  readonly host = computed(() => normalizeHost(this.stored()));
  readonly shopKey = computed(() => shopKeyFor(this.stored()));

  isConfigured(): boolean {
    return !isDesktop() || this.host() !== '';
  }

  /** The shop's origin; on the desktop empty until a host is chosen, in a browser the page's origin. */
  apiOrigin(): string {
    return isDesktop() ? originForStoredHost(this.stored()) : globalThis.location?.origin ?? '';
  }

  /** The API base: the origin and "/api" on the desktop, "/api" in a browser. */
  apiBase(): string {
    return isDesktop() ? (this.host() ? `${this.apiOrigin()}/api` : '') : '/api';
  }

  /** The live feed's origin ("ws(s)://host"). */
  wsOrigin(): string {
    const origin = isDesktop() ? this.apiOrigin() : globalThis.location?.origin ?? '';
    return origin ? wsOriginFor(origin) : '';
  }

  /**
   * Whether a URL goes to this shop's API: a relative API path, or an absolute
   * one under the shop's origin. Tokens and session bookkeeping apply only to these.
   */
  isShopApiUrl(url: string): boolean {
    if (!isApiUrl(url)) return false;
    if (url.startsWith('/') && !url.startsWith('//')) return true;
    const origin = this.apiOrigin();
    return origin !== '' && (url === origin || url.startsWith(`${origin}/`));
  }

  /** Stores a typed address; returns whether the host changed. */
  setHost(typed: string): boolean {
    const form = storedHostForm(typed);
    const changed = normalizeHost(form) !== this.host() || originForStoredHost(form) !== this.apiOrigin();
    if (form) this.store.set(SHOP_HOST_KEY, form);
    else this.store.remove(SHOP_HOST_KEY);
    this.stored.set(form);
    return changed;
  }

  clear(): void {
    this.store.remove(SHOP_HOST_KEY);
    this.stored.set('');
  }

  /** Looks a shop's short name up in the maker's directory. */
  async resolveShopBySlug(slug: string): Promise<DirectoryShop> {
    const params = new HttpParams().set('slug', slug.trim().toLowerCase());
    try {
      return await firstValueFrom(
        this.http
          .get<DirectoryShop>(apiUrl(`${SHOP_DIRECTORY_ORIGIN}/api`, 'leads/shop/'), { params, context: silent() })
          .pipe(timeout(LOOKUP_TIMEOUT_MS)),
      );
    } catch (error) {
      throw new ShopLookupError(directoryErrorMessage(error));
    }
  }

  /** Checks that a typed address answers as a shop; resolves to the shop's name. */
  async verifyHost(typed: string): Promise<string> {
    const form = storedHostForm(typed);
    if (!form) throw new ShopLookupError(ShopLookupMessages.emptyHost);
    try {
      const reply = await firstValueFrom(
        this.http
          .get<{ name?: unknown }>(apiUrl(`${originForStoredHost(form)}/api`, 'store-settings/'), { context: silent() })
          .pipe(timeout(LOOKUP_TIMEOUT_MS)),
      );
      const name = typeof reply?.name === 'string' ? reply.name.trim() : '';
      return name || normalizeHost(form);
    } catch {
      throw new ShopLookupError(ShopLookupMessages.hostNotFound);
    }
  }
}
