/** Delivery orders as the shop server sends them (money as decimal text). */

export type OrderStatus = 'pending' | 'ready' | 'with_driver' | 'postponed' | 'sold' | 'partially_delivered' | 'returned';
export type Id = number | string;

export interface OnlineOrderItem {
  id: Id;
  product: Id | null;
  bundle: Id | null;
  product_name: string;
  variant_or_size: string;
  quantity: number;
  unit_price: string;
  total_price: string;
}

export interface OnlineOrder {
  id: Id;
  order_code: string;
  order_number: number;
  status: OrderStatus;
  status_display: string;
  customer_name: string;
  primary_phone: string;
  secondary_phone: string;
  category_tag: string;
  sub_tag: string;
  delivery_zone: string;
  delivery_address: string;
  delivery_notes: string;
  delivery_fee: string;
  discount_amount: string;
  subtotal: string;
  total_amount: string;
  driver: Id | null;
  driver_name: string;
  items: OnlineOrderItem[];
  payment_status: string;
  payment_status_display: string;
  source_display: string;
  external_ref: string;
  customer_notes: string;
  admin_notes: string;
  activity_logs: { at: string; text: string }[];
  postponed_reason: string;
  cancellation_reason: string;
  created_at: string;
}

export interface OrderStats {
  total_orders: number;
  today_orders: number;
  pending_count: number;
  ready_count: number;
  with_driver_count: number;
  sold_count: number;
  pending_collection: string;
}

export interface Driver {
  id: Id;
  name: string;
  phone: string;
  alt_phone: string;
  vehicle_info: string;
  zone_coverage: string;
  notes: string;
  is_active: boolean;
  active_orders_count: number;
  delivered_orders_count: number;
}

export interface DriverReconciliation {
  with_driver_count: number;
  delivered_count: number;
  returned_count: number;
  total_with_driver_cash: string;
  total_cash_delivered: string;
  total_bank_delivered: string;
  total_revenue_collected: string;
}

export interface Bundle {
  id: Id;
  name: string;
  code: string;
  category_tag: string;
  target_audience: string;
  package_price: string;
  description: string;
  is_active: boolean;
  items: { product: Id; product_name: string; default_quantity: number; is_required: boolean }[];
}

export interface CustomerLookup {
  found: boolean;
  customer_name?: string;
  secondary_phone?: string;
  delivery_zone?: string;
  delivery_address?: string;
  category_tag?: string;
  sub_tag?: string;
  delivery_fee?: string;
  total_previous_orders?: number;
}

export interface NotificationSettings {
  default_delivery_fee: string;
  auto_reserve_stock: boolean;
  webhook_secret_key: string;
  whatsapp_api_url: string;
  whatsapp_api_token: string;
  notify_on_new_order: boolean;
  notify_on_dispatch: boolean;
  notify_on_delivery: boolean;
  template_order_created: string;
  template_out_for_delivery: string;
  template_delivered: string;
}

export interface NotificationLog {
  id: Id;
  direction: 'inbound' | 'outbound';
  channel: string;
  recipient: string;
  order_code: string;
  payload: string;
  status: string;
  error_message?: string;
  created_at: string;
}

export interface PickList {
  total_orders: number;
  unique_items_count: number;
  items: { product_name: string; variant_or_size: string; total_quantity: number; order_codes: string[] }[];
}
