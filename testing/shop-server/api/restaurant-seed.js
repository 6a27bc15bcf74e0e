'use strict';

// The demo dining room: two areas with tables in every state, one table
// with an open order of the waiter whose round is in the kitchen, a guest's
// order waiting from its QR label, the stations over the catalogue's
// categories and the options of the drinks and sweets.

const WAITER = 3;
const DRINKS = 11;
const SWEETS = 15;
const STAPLES = 13;
const GREENS = 16;

function seedRestaurant(products, nowIso, nowMs) {
  const byName = (name) => products.find((p) => p.product_name === name);
  const areas = [
    { id: 1, name: 'الصالة الرئيسية', floor: 0, is_active: true, sort_order: 0 },
    { id: 2, name: 'التراس', floor: 1, is_active: true, sort_order: 1 },
  ];
  const tables = [
    ['1', 1, 4, 'free'], ['2', 1, 4, 'free'], ['3', 1, 6, 'free'], ['4', 1, 2, 'free'], ['5', 1, 4, 'cleaning'], ['6', 1, 8, 'reserved'],
    ['ت1', 2, 4, 'free'], ['ت2', 2, 2, 'free'], ['ت3', 2, 4, 'out_of_service'],
  ].map(([label, area, seats, state], i) => ({ id: i + 1, label, area, seats, note: '', state, is_active: true, qr_token: `demo-table-${i + 1}` }));
  const stations = [
    { id: 1, name: 'المطبخ', is_active: true, categories: [STAPLES, GREENS], sort_order: 0 },
    { id: 2, name: 'البار', is_active: true, categories: [DRINKS], sort_order: 1 },
    { id: 3, name: 'الحلويات', is_active: true, categories: [SWEETS], sort_order: 2 },
  ];
  const groups = [
    { id: 1, name: 'السكر', min_select: 0, max_select: 1, is_required: true, categories: [DRINKS], products: [], sort_order: 0 },
    { id: 2, name: 'إضافات الحلو', min_select: 0, max_select: 2, is_required: false, categories: [SWEETS], products: [], sort_order: 1 },
  ];
  const modifiers = [
    { id: 1, group: 1, name: 'سادة', price_delta: '0.00', is_default: false },
    { id: 2, group: 1, name: 'وسط', price_delta: '0.00', is_default: false },
    { id: 3, group: 1, name: 'حلوة', price_delta: '0.00', is_default: false },
    { id: 4, group: 2, name: 'قطر إضافي', price_delta: '1.00', is_default: false },
    { id: 5, group: 2, name: 'بوظة', price_delta: '3.50', is_default: false },
  ];
  const settings = {
    service_charge_percent: '10', late_ticket_warning_minutes: 15, takeaway_enabled: true, auto_print_kitchen_tickets: false,
    allow_item_edit_after_send: false, require_manager_pin_for_void: false, allow_self_order: true, self_order_requires_approval: true,
    prebill_footer: 'شكراً لزيارتكم — الخدمة غير مشمولة بالإكرامية',
  };
  const coffee = byName('قهوة عربية وسط');
  const biscuit = byName('بسكويت صغير');
  const sentAt = new Date(nowMs - 6 * 60000).toISOString();
  const line = (id, p, quantity, mods, status) => ({
    id, product: p.id, product_name: p.product_name, category: p.category, quantity, unit_price: p.sale_price, modifier_ids: mods.map((m) => m.id),
    modifiers: mods.map((m) => m.name), note: '', status, total_price: (Number(p.sale_price) * quantity).toFixed(2), void_reason: '', served_by_name: '', round: 1,
  });
  const orders = [{
    id: 1, order_code: 'R-0001', order_type: 'dine_in', table: 3, status: 'open', waiter: WAITER, guests_count: 3,
    opened_at: new Date(nowMs - 40 * 60000).toISOString(), discount_amount: '0', round: 1,
    items: [line(1, coffee, 2, [modifiers[1]], 'sent'), line(2, biscuit, 1, [], 'sent')],
  }];
  const tickets = [
    { id: 1, order: 1, status: 'new', station: 2, station_name: 'البار', round_number: 1, sent_at: sentAt, item_ids: [1] },
    { id: 2, order: 1, status: 'new', station: 3, station_name: 'الحلويات', round_number: 1, sent_at: sentAt, item_ids: [2] },
  ];
  const tea = byName('شاي أسود صغير');
  const selfOrders = [{ id: 1, table: 2, guest_name: 'أبو سامي', items: [{ product: tea.id, product_name: tea.product_name, quantity: 2 }], status: 'waiting', created_at: nowIso }];
  return {
    areas, tables, stations, groups, modifiers, settings, orders, tickets, selfOrders, menuCategories: [DRINKS, SWEETS],
    seq: { area: 2, table: tables.length, station: 3, group: 2, modifier: 5, order: 1, item: 2, ticket: 2, self: 1 },
  };
}

module.exports = { seedRestaurant };
