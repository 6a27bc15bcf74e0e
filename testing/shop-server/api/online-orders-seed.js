'use strict';

// The demo shop's delivery orders, one or more in every status, with two
// drivers, a package and the notification settings.

function seedOnlineOrders(products, nowMs) {
  const byName = (name) => products.find((p) => p.product_name === name);
  const line = (id, name, quantity) => {
    const p = byName(name);
    const unit = Number(p.sale_price);
    return { id, product: p.id, bundle: null, product_name: p.product_name, variant_or_size: '', quantity, unit_price: unit.toFixed(2), total_price: (unit * quantity).toFixed(2) };
  };
  const at = (hours) => new Date(nowMs - hours * 3600_000).toISOString();
  const drivers = [
    { id: 1, name: 'أبو خليل السائق', phone: '0599111222', alt_phone: '', vehicle_info: 'سكودا بيضاء', zone_coverage: 'الخليل — وسط البلد', notes: '', is_active: true },
    { id: 2, name: 'سامي الدراج', phone: '0599333444', alt_phone: '', vehicle_info: 'دراجة نارية', zone_coverage: 'حلحول', notes: '', is_active: true },
  ];
  const base = [
    ['pending', null, 'ريم حداد', '0599000001', 'الخليل — عين سارة', [['حليب طازج', 2], ['شاي أسود صغير', 1]], 1],
    ['pending', null, 'محمود عيسى', '0599000002', 'حلحول — الشارع الرئيسي', [['أرز مصري كبير', 1]], 2],
    ['ready', null, 'هالة ناصر', '0599000003', 'الخليل — رأس الجورة', [['بسكويت صغير', 3]], 3],
    ['with_driver', 1, 'يوسف قواسمة', '0599000004', 'الخليل — نمرة', [['قهوة عربية وسط', 1], ['تونة صغير', 4]], 5],
    ['postponed', 1, 'سلمى الجعبري', '0599000005', 'الخليل — الحاووز', [['عصير برتقال كبير', 2]], 26],
    ['sold', 2, 'أحمد الخطيب', '0599000006', 'حلحول — البلدة القديمة', [['لبنة وسط', 1]], 30],
    ['returned', null, 'منى الشرباتي', '0599000007', 'الخليل — باب الزاوية', [['معجون طماطم صغير', 2]], 50],
  ];
  const orders = base.map(([status, driver, customer_name, primary_phone, delivery_address, items, hours], n) => {
    const lines = items.map(([name, q], i) => line(i + 1, name, q));
    const subtotal = lines.reduce((s, l) => s + Number(l.total_price), 0);
    return {
      id: n + 1, order_code: `ON-${String(n + 1).padStart(4, '0')}`, order_number: n + 1, status, driver, customer_name, primary_phone, secondary_phone: '',
      category_tag: n % 2 ? 'phone' : 'whatsapp', sub_tag: '', delivery_zone: delivery_address.split(' — ')[0], delivery_address, delivery_notes: '', delivery_fee: '15.00',
      discount_amount: '0.00', subtotal: subtotal.toFixed(2), total_amount: (subtotal + 15).toFixed(2), items: lines, payment_status: status === 'sold' ? 'paid' : 'unpaid',
      source_display: n % 2 ? 'هاتف' : 'واتساب', external_ref: '', customer_notes: '', admin_notes: '', activity_logs: [{ at: at(hours), text: 'أُنشئ الطلب وحُجز المخزون' }],
      postponed_reason: status === 'postponed' ? 'بناءً على طلب العميل' : '', cancellation_reason: status === 'returned' ? 'العميل لم يرد' : '', created_at: at(hours),
    };
  }).reverse();
  const tea = byName('شاي أسود صغير');
  const biscuit = byName('بسكويت صغير');
  const bundles = [{
    id: 1, name: 'باقة الضيافة', code: 'PK-1', category_tag: 'whatsapp', target_audience: 'العائلات', package_price: '25.00', description: 'شاي وبسكويت', is_active: true,
    items: [{ product: tea.id, product_name: tea.product_name, default_quantity: 2, is_required: true }, { product: biscuit.id, product_name: biscuit.product_name, default_quantity: 2, is_required: true }],
  }];
  const settings = {
    default_delivery_fee: '15.00', auto_reserve_stock: true, webhook_secret_key: 'key_demo0000000000000000000000000000000000', whatsapp_api_url: '', whatsapp_api_token: '',
    notify_on_new_order: true, notify_on_dispatch: true, notify_on_delivery: false, template_order_created: 'مرحباً {name}، وصل طلبك {order_code} بقيمة {total_amount}.',
    template_out_for_delivery: 'طلبك {order_code} مع {driver_name} ({driver_phone}).', template_delivered: 'سُلّم طلبك {order_code}. شكراً لك!',
  };
  const notifications = [{ id: 1, direction: 'outbound', channel: 'whatsapp', recipient: '0599000001', order_code: 'ON-0001', payload: 'مرحباً ريم حداد، وصل طلبك ON-0001.', status: 'sent', created_at: at(1) }];
  return { orders, drivers, bundles, settings, notifications, seq: { order: orders.length, driver: drivers.length, bundle: 1, notification: 1 } };
}

module.exports = { seedOnlineOrders };
