import { HttpClient, HttpParams } from '@angular/common/http';
import { Injectable, inject } from '@angular/core';
import { Observable, firstValueFrom } from 'rxjs';
import { API_PREFIX, apiUrl } from '../../core/session/api-paths';
import { LiveFeedService } from '../../core/session/live-feed.service';
import { silent } from '../../core/session/request-options';
import {
  Area, DiningTable, Id, KitchenStats, KitchenTicket, ModifierGroup, PublicMenu, RestaurantSettings, SelfOrderRequest, Station, TableOrder, TableState,
  WaiterReport,
} from './restaurant-types';

type Body = Record<string, unknown>;

function listOf<T>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  const results = (reply as { results?: unknown } | null)?.results;
  return Array.isArray(results) ? (results as T[]) : [];
}

/**
 * The dining room on the shop server. Online only: these screens queue
 * nothing, since one table is shared by several waiters.
 */
@Injectable({ providedIn: 'root' })
export class RestaurantService {
  private readonly http = inject(HttpClient);
  private readonly feed = inject(LiveFeedService);

  /** Changes others make to tables, orders, items, tickets and guests' orders. */
  readonly changes$: Observable<unknown> = this.feed.restaurant$;

  private url(path: string): string {
    return apiUrl(API_PREFIX, `restaurant/${path}`);
  }
  private get<T>(path: string, params: Record<string, string> = {}): Promise<T> {
    return firstValueFrom(this.http.get<T>(this.url(path), { params: new HttpParams({ fromObject: params }) }));
  }
  private send<T>(method: 'POST' | 'PATCH' | 'PUT' | 'DELETE', path: string, body: Body = {}): Promise<T> {
    // The screens tell each refusal in their own words.
    return firstValueFrom(this.http.request<T>(method, this.url(path), { body, context: silent() }));
  }

  getAreas = async () => listOf<Area>(await this.get('areas/'));
  createArea = (body: Body) => this.send<Area>('POST', 'areas/', body);
  updateArea = (id: Id, body: Body) => this.send<Area>('PATCH', `areas/${id}/`, body);
  deleteArea = (id: Id) => this.send<void>('DELETE', `areas/${id}/`);
  getTables = async (filter: { area?: string; state?: string } = {}) => listOf<DiningTable>(await this.get('tables/', filter as Record<string, string>));
  createTable = (body: Body) => this.send<DiningTable>('POST', 'tables/', body);
  updateTable = (id: Id, body: Body) => this.send<DiningTable>('PATCH', `tables/${id}/`, body);
  deleteTable = (id: Id) => this.send<void>('DELETE', `tables/${id}/`);
  setTableState = (id: Id, state: TableState) => this.send<DiningTable>('POST', `tables/${id}/state/`, { state });
  getTableQr = (id: Id) => this.get<{ qr_token: string }>(`tables/${id}/qr/`);
  rotateTableQr = (id: Id) => this.send<{ qr_token: string }>('POST', `tables/${id}/rotate-qr/`);

  getOrders = async (filter: { status?: string; table?: string } = {}) => listOf<TableOrder>(await this.get('orders/', filter as Record<string, string>));
  getOrder = (id: Id) => this.get<TableOrder>(`orders/${id}/`);
  updateOrder = (id: Id, body: { guests_count: number }) => this.send<TableOrder>('PATCH', `orders/${id}/`, body);
  getMyOrders = async () => listOf<TableOrder>(await this.get('orders/my/'));
  openOrder = (body: { table: Id; guests_count: number } | { order_type: 'takeaway'; guests_count: 1 }) => this.send<TableOrder>('POST', 'orders/', body);
  addItem = (order: Id, body: { product: Id; quantity: number; modifier_ids: Id[] }) => this.send<TableOrder>('POST', `orders/${order}/items/`, body);
  updateItem = (order: Id, item: Id, body: { quantity: number } | { note: string }) => this.send<TableOrder>('PATCH', `orders/${order}/items/${item}/`, body);
  removeItem = (order: Id, item: Id, reason?: string) => this.send<TableOrder>('DELETE', `orders/${order}/items/${item}/`, reason ? { reason } : {});
  markItemServed = (order: Id, item: Id) => this.send<TableOrder>('POST', `orders/${order}/items/${item}/served/`);
  voidItem = (order: Id, item: Id, reason: string, managerCode?: string) =>
    this.send<TableOrder>('POST', `orders/${order}/void-item/`, { item, reason, ...(managerCode ? { manager_pin: managerCode } : {}) });
  sendToKitchen = (order: Id) => this.send<{ order: TableOrder; tickets: KitchenTicket[] }>('POST', `orders/${order}/send-to-kitchen/`);
  prebill = (order: Id) => this.get<{ order: TableOrder; footer: string }>(`orders/${order}/prebill/`);
  setDiscount = (order: Id, discount: string) => this.send<TableOrder>('POST', `orders/${order}/discount/`, { discount });
  requestBill = (order: Id) => this.send<TableOrder>('POST', `orders/${order}/request-bill/`);
  settle = (order: Id, body: Body) => this.send<{ sale: Body }>('POST', `orders/${order}/settle/`, body);
  cancelOrder = (order: Id, reason: string) => this.send<TableOrder>('DELETE', `orders/${order}/`, { reason });
  transferOrder = (order: Id, to: { table: Id } | { waiter: Id }) => this.send<TableOrder>('POST', `orders/${order}/transfer/`, to);
  getWaiters = async () => listOf<{ id: Id; full_name: string }>(await this.get('orders/waiters/'));
  mergeOrders = (order: Id, source: Id) => this.send<TableOrder>('POST', `orders/${order}/merge/`, { source });
  splitOrder = (order: Id, items: Id[]) => this.send<TableOrder>('POST', `orders/${order}/split/`, { items });

  getStations = async () => listOf<Station>(await this.get('stations/'));
  createStation = (body: Body) => this.send<Station>('POST', 'stations/', body);
  updateStation = (id: Id, body: Body) => this.send<Station>('PATCH', `stations/${id}/`, body);
  deleteStation = (id: Id) => this.send<void>('DELETE', `stations/${id}/`);
  seedDefaultStations = () => this.send<{ message?: string }>('POST', 'stations/seed-defaults/');
  getModifierGroups = async () => listOf<ModifierGroup>(await this.get('modifier-groups/'));
  createModifierGroup = (body: Body) => this.send<ModifierGroup>('POST', 'modifier-groups/', body);
  createModifier = (body: Body) => this.send<unknown>('POST', 'modifiers/', body);
  deleteModifier = (id: Id) => this.send<void>('DELETE', `modifiers/${id}/`);
  getSettings = () => this.get<RestaurantSettings>('settings/');
  saveSettings = (body: RestaurantSettings) => this.send<RestaurantSettings>('PUT', 'settings/', body as unknown as Body);

  getSelfOrders = async () => listOf<SelfOrderRequest>(await this.get('self-orders/'));
  acceptSelfOrder = (id: Id) => this.send<{ table: Id }>('POST', `self-orders/${id}/accept/`);
  rejectSelfOrder = (id: Id, reason: string) => this.send<unknown>('POST', `self-orders/${id}/reject/`, { reason });
  getWaiterReport = (start: string, end: string) => this.get<WaiterReport>('reports/waiters/', { start_date: start, end_date: end });

  getTickets = async (statuses: string[], station?: Id) =>
    listOf<KitchenTicket>(await this.get('tickets/', { status: statuses.join(','), ...(station !== undefined ? { station: String(station) } : {}) }));
  moveTicket = (id: Id, step: 'start' | 'ready' | 'served' | 'reprint') => this.send<KitchenTicket>('POST', `tickets/${id}/${step}/`);
  getTicketStats = () => this.get<KitchenStats>('tickets/stats/');

  getPublicMenu = (token: string) => this.get<PublicMenu>(`public/menu/${encodeURIComponent(token)}/`);
  sendPublicOrder = (token: string, body: { items: { product: Id; quantity: number }[]; guest_name: string }) =>
    this.send<{ message?: string }>('POST', `public/order/${encodeURIComponent(token)}/`, body);
}
