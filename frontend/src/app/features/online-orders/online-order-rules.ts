import { MoneyDecimals, Thousandths, addMoney, multiplyByQuantity, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { ShareCard } from '../../domain/chat/chat-types';
import { OnlineOrder, OnlineOrderItem, OrderStatus } from './online-order-types';

export const STATUS_LABELS: Record<OrderStatus, string> = {
  pending: 'قيد التجهيز (محجوز)', ready: 'جاهز للشحن', with_driver: 'مع السائق', postponed: 'مؤجل', sold: 'تم التسليم والبيع', partially_delivered: 'تسليم جزئي', returned: 'مرتجع / ملغي',
};

export const BOARD_COLUMNS: { title: string; statuses: OrderStatus[]; empty: string }[] = [
  { title: '1. قيد التجهيز (محجوز)', statuses: ['pending'], empty: 'لا طلبات قيد التجهيز' },
  { title: '2. جاهز للشحن (مغلف)', statuses: ['ready'], empty: 'لا طلبات جاهزة' },
  { title: '3. مع السائق (في الطريق)', statuses: ['with_driver'], empty: 'لا طلبات مع السائقين' },
  { title: '4. تم التسليم والبيع', statuses: ['sold', 'partially_delivered'], empty: 'لا طلبات مسلّمة' },
  { title: '5. مؤجل للتوصيل', statuses: ['postponed'], empty: 'لا طلبات مؤجلة' },
  { title: '6. مرتجع أو ملغي', statuses: ['returned'], empty: 'لا مرتجعات' },
];

export const FINAL_STATUSES: readonly OrderStatus[] = ['sold', 'partially_delivered', 'returned'];

/** A phone this long or longer is looked up among earlier orders. */
export const LOOKUP_MIN_CHARS = 7;

/** One line of a new order: quantity × unit price at the shop's decimals. */
export function lineTotal(quantity: number | string, unitPrice: unknown, decimals: MoneyDecimals): Thousandths {
  return quantize(multiplyByQuantity(toThousandthsOr(unitPrice), String(quantity)), decimals);
}

/** The order's subtotal and total: total = subtotal + delivery fee − discount, never below zero. */
export function orderTotals(lines: readonly { quantity: number | string; unit_price: unknown }[], fee: unknown, discount: unknown, decimals: MoneyDecimals): { subtotal: Thousandths; total: Thousandths } {
  const subtotal = quantize(addMoney(...lines.map((l) => lineTotal(l.quantity, l.unit_price, decimals))), decimals);
  const total = quantize(subtractMoney(addMoney(subtotal, toThousandthsOr(fee)), toThousandthsOr(discount)), decimals);
  return { subtotal, total: Math.max(0, total) };
}

export interface DeliveredLine {
  item: OnlineOrderItem;
  accepted: boolean;
  quantity: number;
}

/** What the driver collects: the accepted items as delivered, plus the delivery fee, less the discount, never below zero. */
export function collectionAmount(lines: readonly DeliveredLine[], fee: unknown, discount: unknown, decimals: MoneyDecimals): Thousandths {
  const accepted = lines.filter((l) => l.accepted).map((l) => ({ quantity: l.quantity, unit_price: l.item.unit_price }));
  return orderTotals(accepted, fee, discount, decimals).total;
}

/** The body's delivered quantities: 0 for a rejected item. */
export function deliveredItems(lines: readonly DeliveredLine[]): { item_id: OnlineOrderItem['id']; delivered_quantity: number }[] {
  return lines.map((l) => ({ item_id: l.item.id, delivered_quantity: l.accepted ? l.quantity : 0 }));
}

/** The first text anywhere in an error body, depth first. */
export function firstErrorMessage(body: unknown, depth = 0): string | null {
  if (depth > 8 || body === null || body === undefined) return null;
  if (typeof body === 'string') return body.trim() && !body.trimStart().startsWith('<') ? body : null;
  if (Array.isArray(body)) {
    for (const v of body) {
      const found = firstErrorMessage(v, depth + 1);
      if (found) return found;
    }
    return null;
  }
  if (typeof body === 'object') {
    for (const v of Object.values(body as Record<string, unknown>)) {
      const found = firstErrorMessage(v, depth + 1);
      if (found) return found;
    }
  }
  return null;
}

/** The server's error text of a failed request, else the fallback. */
export function errorText(e: unknown, fallback: string): string {
  return firstErrorMessage((e as { error?: unknown } | null)?.error) ?? fallback;
}

/** A webhook secret made on this page: "key_" and 40 lower-case hex digits of 20 secure random bytes. */
export function newWebhookSecret(random: (bytes: Uint8Array) => Uint8Array = (b) => globalThis.crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(20));
  return 'key_' + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The address outside tools post orders to: the shop's origin on the desktop, the page's in a browser. */
export function inboundWebhookAddress(origin: string, apiBasePath: string): string {
  const base = apiBasePath.replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '').replace(/\/+$/, '');
  return `${origin.replace(/\/+$/, '')}${base}/online-orders/webhooks/inbound/`;
}

/** The messaging link for a customer about an order. */
export function messageText(code: string): string {
  return `مرحباً، بخصوص طلبكم رقم ${code}`;
}

/** The internal chat's card for an order: its code (else its number), the customer and the total. */
export function orderShareCard(o: Pick<OnlineOrder, 'id' | 'order_code' | 'customer_name' | 'total_amount'>): ShareCard {
  return {
    entityType: 'online_order', entityId: String(o.id), title: o.order_code ? `طلب ${o.order_code}` : `#${o.id}`,
    subtitle: [o.customer_name, o.total_amount].filter(Boolean).join(' — '), ...(o.order_code ? { reference: o.order_code } : {}),
  };
}
