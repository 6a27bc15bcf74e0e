import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { silent } from '../../core/session/request-options';
import { FeedEvent } from '../../core/session/live-feed-rules';
import {
  Bundle, CustomerLookup, Driver, DriverReconciliation, Id, NotificationLog, NotificationSettings, OnlineOrder, OnlineOrderItem, OrderStats, PickList,
} from './online-order-types';

type Body = Record<string, unknown>;

function listOf<T>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  const results = (reply as { results?: unknown } | null)?.results;
  return Array.isArray(results) ? (results as T[]) : [];
}

const nonEmpty = (filters: Record<string, string | null | undefined>) =>
  Object.fromEntries(Object.entries(filters).filter((e): e is [string, string] => typeof e[1] === 'string' && e[1] !== ''));

/** Delivery orders, packages, drivers and notifications on the shop server. Online only: nothing is queued. */
@Injectable({ providedIn: 'root' })
export class OnlineOrdersService {
  private readonly http = inject(HttpClient);
  readonly changes$: Observable<FeedEvent> = inject(LiveFeedService).onlineOrders$;

  private url(path: string): string {
    return apiUrl(API_PREFIX, `online-orders/${path}`);
  }
  private get<T>(path: string, params: Record<string, string> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }
  private send<T>(method: 'POST' | 'PUT' | 'DELETE', path: string, body: Body = {}): Promise<T> {
    // The screens tell each refusal in their own words.
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body, context: silent() }));
  }

  getOrders = async (filters: Record<string, string | null | undefined> = {}) => listOf<OnlineOrder>(await this.get('orders/', nonEmpty(filters)));
  createOrder = (body: Body) => this.send<OnlineOrder>('POST', 'orders/', body);
  loadStats = () => this.get<OrderStats>('orders/stats/');
  assignDriver = (id: Id, driverId: Id) => this.send<OnlineOrder>('POST', `orders/${id}/assign-driver/`, { driver_id: driverId });
  bulkAssign = (ids: Id[], driverId: Id) => this.send<{ updated_count: number }>('POST', 'orders/bulk-assign/', { order_ids: ids, driver_id: driverId });
  convertToSale = (id: Id, body: Body) => this.send<{ sale_serial: string }>('POST', `orders/${id}/convert-to-sale/`, body);
  cancelOrder = (id: Id, reason: string) => this.send<OnlineOrder>('POST', `orders/${id}/cancel-return/`, { reason });
  markReady = (id: Id) => this.send<OnlineOrder>('POST', `orders/${id}/mark-ready/`);
  postponeOrder = (id: Id, reason: string, until: string | null) => this.send<OnlineOrder>('POST', `orders/${id}/postpone/`, { reason, postpone_until: until });
  customerLookup = (phone: string) => this.get<CustomerLookup>('orders/customer-lookup/', { phone });
  getBatchPickList = (ids: Id[]) => this.send<PickList>('POST', 'orders/batch-pick-list/', { order_ids: ids });
  getPackingSlip = (id: Id) => this.get<Body>(`orders/${id}/packing-slip/`);

  getBundles = async (tag?: string) => listOf<Bundle>(await this.get('bundles/', nonEmpty({ category_tag: tag })));
  createBundle = (body: Body) => this.send<Bundle>('POST', 'bundles/', body);
  updateBundle = (id: Id, body: Body) => this.send<Bundle>('PUT', `bundles/${id}/`, body);
  deleteBundle = (id: Id) => this.send<void>('DELETE', `bundles/${id}/`);
  getBundleLines = async (id: Id, sets = 1) => (await this.get<{ items: Partial<OnlineOrderItem>[] }>(`bundles/${id}/lines/`, { sets: String(sets) })).items ?? [];

  getDrivers = async (filters: { is_active?: string } = {}) => listOf<Driver>(await this.get('drivers/', nonEmpty(filters)));
  createDriver = (body: Body) => this.send<Driver>('POST', 'drivers/', body);
  updateDriver = (id: Id, body: Body) => this.send<Driver>('PUT', `drivers/${id}/`, body);
  deleteDriver = (id: Id) => this.send<void>('DELETE', `drivers/${id}/`);
  getDriverReconciliation = (id: Id) => this.get<DriverReconciliation>(`drivers/${id}/reconciliation/`);

  getSettings = () => this.get<NotificationSettings>('settings/');
  updateSettings = (body: NotificationSettings) => this.send<NotificationSettings>('PUT', 'settings/', body as unknown as Body);
  getNotifications = async (page = 1) => listOf<NotificationLog>(await this.get('notifications/', { page: String(page) }));
}
