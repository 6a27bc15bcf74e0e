/** The dining room's records as the shop server sends them (money as decimal text). */

export type TableState = 'free' | 'occupied' | 'reserved' | 'cleaning' | 'out_of_service';
export type OrderStatus = 'open' | 'closing' | 'settled' | 'cancelled';
export type ItemStatus = 'draft' | 'sent' | 'preparing' | 'ready' | 'served' | 'void';
export type TicketStatus = 'new' | 'preparing' | 'ready' | 'served';
export type Id = number | string;

export interface Area {
  id: Id;
  name: string;
  floor: number;
  is_active: boolean;
  sort_order: number;
  tables_count: number;
}

export interface OpenOrderSummary {
  id: Id;
  order_code: string;
  status: OrderStatus;
  waiter_id: Id;
  waiter_name: string;
  guests_count: number;
  total_amount: string;
  opened_at: string;
  ready_count: number;
}

export interface DiningTable {
  id: Id;
  label: string;
  area: Id;
  area_name: string;
  seats: number;
  note: string;
  state: TableState;
  is_active: boolean;
  qr_token: string;
  open_order: OpenOrderSummary | null;
}

export interface OrderItem {
  id: Id;
  product: Id;
  product_name: string;
  quantity: number;
  modifiers: string[];
  note: string;
  status: ItemStatus;
  total_price: string;
  void_reason: string;
  served_by_name: string;
}

export interface TableOrder {
  id: Id;
  order_code: string;
  order_type: string;
  table: Id | null;
  table_label: string;
  area_name: string;
  status: OrderStatus;
  waiter: Id;
  waiter_name: string;
  guests_count: number;
  opened_at: string;
  items: OrderItem[];
  subtotal: string;
  service_charge_percent: string;
  service_charge_amount: string;
  discount_amount: string;
  total_amount: string;
}

export interface KitchenTicket {
  id: Id;
  status: TicketStatus;
  station: Id;
  station_name: string;
  table_label: string;
  order_code?: string;
  round_number: number;
  waiter_name: string;
  sent_at: string;
  items: { product_name: string; modifiers: string[]; note: string; quantity: number }[];
}

export interface KitchenStats {
  new: number;
  preparing: number;
  ready: number;
  late: number;
  late_after_minutes: number;
}

export interface Station {
  id: Id;
  name: string;
  is_active: boolean;
  categories: Id[];
  sort_order: number;
}

export interface Modifier {
  id: Id;
  group: Id;
  name: string;
  price_delta: string;
  is_default: boolean;
}

export interface ModifierGroup {
  id: Id;
  name: string;
  min_select: number;
  max_select: number;
  is_required: boolean;
  categories: Id[];
  products: Id[];
  sort_order: number;
  modifiers: Modifier[];
}

export interface RestaurantSettings {
  service_charge_percent: string;
  late_ticket_warning_minutes: number;
  takeaway_enabled: boolean;
  auto_print_kitchen_tickets: boolean;
  allow_item_edit_after_send: boolean;
  require_manager_pin_for_void: boolean;
  allow_self_order: boolean;
  self_order_requires_approval: boolean;
  prebill_footer: string;
}

export interface SelfOrderRequest {
  id: Id;
  area_name: string;
  table_label: string;
  table?: Id;
  guest_name: string;
  items: { product_name: string; quantity: number }[];
}

export interface WaiterReport {
  waiters: { waiter_id: Id; waiter_name: string; orders_count: number; guests: number; total_sales: string }[];
  avg_prep_seconds: number;
}

export interface PublicMenu {
  store: { name: string; logo: string | null };
  table: { area_name: string; label: string };
  categories: { id: Id; name: string }[];
  items: { id: Id; product_name: string; sale_price: string; unit: string; image: string | null; category_id: Id }[];
  ordering_enabled: boolean;
}
