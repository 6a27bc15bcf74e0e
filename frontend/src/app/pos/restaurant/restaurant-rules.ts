import { MoneyDecimals, Thousandths, addMoney, quantize, subtractMoney, toThousandthsOr } from '../../core/money';
import { Id, ItemStatus, KitchenTicket, ModifierGroup, OrderItem, TableOrder, TableState } from './restaurant-types';

export const TABLE_STATE_LABELS: Record<TableState, string> = {
  free: 'متاحة', occupied: 'مشغولة', reserved: 'محجوزة', cleaning: 'تحتاج ترتيباً', out_of_service: 'خارج الخدمة',
};
export const TILL_TABLE_STATE_LABELS: Record<TableState, string> = { ...TABLE_STATE_LABELS, cleaning: 'تحتاج تنظيف', out_of_service: 'معطّلة' };
export const ITEM_STATUS_LABELS: Record<ItemStatus, string> = {
  draft: 'لم يُرسل', sent: 'في المطبخ', preparing: 'قيد التحضير', ready: 'جاهز', served: 'سُلّم', void: 'ملغى',
};

/** A table with an order open longer than this is sitting long at the till. */
export const SITTING_LONG_SECONDS = 4500;
export const DEFAULT_LATE_MINUTES = 15;

const same = (a: Id, b: Id) => String(a) === String(b);

export interface BillTotals {
  subtotal: Thousandths;
  service: Thousandths;
  gross: Thousandths;
  discount: Thousandths;
  net: Thousandths;
}

/** The bill at the shop's decimals: gross = subtotal + service, net = gross − discount, never below zero. */
export function billTotals(order: Pick<TableOrder, 'subtotal' | 'service_charge_amount' | 'discount_amount'>, decimals: MoneyDecimals): BillTotals {
  const subtotal = quantize(toThousandthsOr(order.subtotal), decimals);
  const service = quantize(toThousandthsOr(order.service_charge_amount), decimals);
  const gross = quantize(addMoney(subtotal, service), decimals);
  const discount = clampDiscount(toThousandthsOr(order.discount_amount), gross, decimals);
  return { subtotal, service, gross, discount, net: Math.max(0, quantize(subtractMoney(gross, discount), decimals)) };
}

/** A discount cut to 0..gross at the shop's decimals. */
export function clampDiscount(discount: Thousandths, gross: Thousandths, decimals: MoneyDecimals): Thousandths {
  return quantize(Math.min(Math.max(0, discount), Math.max(0, gross)), decimals);
}

/** The groups whose options a product takes: those naming the product or its category. */
export function groupsFor(groups: readonly ModifierGroup[], product: { id: Id; category?: Id | null }): ModifierGroup[] {
  return groups.filter((g) => g.products.some((p) => same(p, product.id)) || (product.category != null && g.categories.some((c) => same(c, product.category!))));
}

const minimumOf = (g: ModifierGroup) => Math.max(g.min_select || 0, g.is_required ? 1 : 0);
const countIn = (g: ModifierGroup, chosen: readonly Id[]) => g.modifiers.filter((m) => chosen.some((c) => same(c, m.id))).length;

/** The options preselected in the dialog: every default one. */
export function defaultChoice(groups: readonly ModifierGroup[]): Id[] {
  return groups.flatMap((g) => g.modifiers.filter((m) => m.is_default).map((m) => m.id));
}

/** The waiter screen's check on confirming: the first group below its minimum or above its maximum. */
export function waiterChoiceError(groups: readonly ModifierGroup[], chosen: readonly Id[]): string | null {
  for (const g of groups) {
    const n = countIn(g, chosen);
    const min = minimumOf(g);
    if (n < min) return `يرجى اختيار ${min} على الأقل من «${g.name}»`;
    if (g.max_select > 0 && n > g.max_select) return `الحد الأقصى للخيارات في «${g.name}» هو ${g.max_select}`;
  }
  return null;
}

/**
 * The till's choice of one option: a group of at most one option is a radio
 * choice; a larger group refuses a choice past its maximum. Choosing a chosen
 * option takes it back.
 */
export function tillToggle(group: ModifierGroup, chosen: readonly Id[], option: Id): { chosen: Id[]; error: string | null } {
  if (chosen.some((c) => same(c, option))) return { chosen: chosen.filter((c) => !same(c, option)), error: null };
  const max = Math.max(1, group.max_select || 0);
  const inGroup = group.modifiers.map((m) => m.id);
  if (max === 1) return { chosen: [...chosen.filter((c) => !inGroup.some((m) => same(m, c))), option], error: null };
  if (countIn(group, chosen) >= max) return { chosen: [...chosen], error: `«${group.name}»: الحد الأقصى ${max} اختيارات` };
  return { chosen: [...chosen, option], error: null };
}

/** The till's check on confirming: the groups still below their minimum. */
export function tillChoiceError(groups: readonly ModifierGroup[], chosen: readonly Id[]): string | null {
  const short = groups.filter((g) => countIn(g, chosen) < minimumOf(g));
  return short.length ? 'اختر من: ' + short.map((g) => g.name).join('، ') : null;
}

/** Whole minutes a ticket has waited, never below zero. */
export function waitingMinutes(sentAt: string, now: number): number {
  const at = Date.parse(sentAt);
  return Number.isFinite(at) ? Math.max(0, Math.floor((now - at) / 60_000)) : 0;
}

/** A ticket not yet ready that waited at least the warning minutes. */
export function isLate(ticket: Pick<KitchenTicket, 'status' | 'sent_at'>, now: number, lateAfterMinutes: number | null | undefined): boolean {
  if (ticket.status === 'ready' || ticket.status === 'served') return false;
  return waitingMinutes(ticket.sent_at, now) >= (lateAfterMinutes || DEFAULT_LATE_MINUTES);
}

/** "<m> د" under an hour, else "<h> س <m> د". */
export function sittingText(openedAt: string, now: number): string {
  const minutes = waitingMinutes(openedAt, now);
  return minutes < 60 ? `${minutes} د` : `${Math.floor(minutes / 60)} س ${minutes % 60} د`;
}

export function isSittingLong(openedAt: string, now: number): boolean {
  const at = Date.parse(openedAt);
  return Number.isFinite(at) && (now - at) / 1000 > SITTING_LONG_SECONDS;
}

/** Items of an order, the voided ones last. */
export function orderedItems(items: readonly OrderItem[]): OrderItem[] {
  return [...items.filter((i) => i.status !== 'void'), ...items.filter((i) => i.status === 'void')];
}

export const isSentItem = (i: OrderItem) => i.status !== 'draft' && i.status !== 'void';

/** The kitchen has started or finished it: past "sent". */
export const isPreparedItem = (i: OrderItem) => i.status === 'preparing' || i.status === 'ready' || i.status === 'served';

/** The till's groups of an order's items. */
export const TILL_ITEM_GROUPS: { key: string; label: string; statuses: ItemStatus[]; collapsed: boolean }[] = [
  { key: 'draft', label: 'لم يُرسل', statuses: ['draft'], collapsed: false },
  { key: 'ready', label: 'جاهز للتسليم', statuses: ['ready'], collapsed: false },
  { key: 'kitchen', label: 'في المطبخ', statuses: ['sent', 'preparing'], collapsed: false },
  { key: 'served', label: 'سُلّم', statuses: ['served'], collapsed: true },
  { key: 'void', label: 'ملغى', statuses: ['void'], collapsed: true },
];

/** Whether the signed-in user works on the order: the order's waiter, or one who may take over tables. */
export function isMine(order: Pick<TableOrder, 'waiter'>, userId: Id | null | undefined, canTransfer: boolean): boolean {
  return canTransfer || (userId !== null && userId !== undefined && same(order.waiter, userId));
}

/** The link of a table's QR label. */
export function tableMenuLink(origin: string, token: string): string {
  return `${origin.replace(/\/+$/, '')}/menu/${encodeURIComponent(token)}`;
}

/** Whether an origin names this machine only (a phone on the network cannot reach it). */
export function isLoopbackOrigin(origin: string): boolean {
  try {
    const host = new URL(origin).hostname.replace(/^\[|\]$/g, '');
    return host === 'localhost' || host.endsWith('.localhost') || host === '::1' || /^127\./.test(host);
  } catch {
    return false;
  }
}

/** The server's own error text of a failed request, else the fallback. */
export { requestFailureText as serverError } from '../../core/session/http-errors';

/** Minutes and seconds of the average preparation: "<m> د <s> ث", or "<s> ث" under a minute. */
export function prepTimeText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds || 0));
  return s < 60 ? `${s} ث` : `${Math.floor(s / 60)} د ${s % 60} ث`;
}

/** With a client, what the shop's policy still asks of the bill before it is settled; null when nothing. */
export function billPolicyProblem(hasClient: boolean, recipient: string, note: string, policy: { requireInvoiceRecipient: boolean; requireInvoiceNotes: boolean }): string | null {
  if (!hasClient) return null;
  if (policy.requireInvoiceRecipient && !recipient.trim()) return 'اسم المستلم إلزامي للفاتورة على الحساب بحسب سياسة المتجر';
  if (policy.requireInvoiceNotes && !note.trim()) return 'الملاحظات إلزامية للفاتورة على الحساب بحسب سياسة المتجر';
  return null;
}

/** The bill's recipient: as typed, else the client's name, unless the shop requires one typed. */
export function billPurchaser(typed: string, clientName: string | null, recipientRequired: boolean): string {
  return typed.trim() || (clientName && !recipientRequired ? clientName : '');
}
