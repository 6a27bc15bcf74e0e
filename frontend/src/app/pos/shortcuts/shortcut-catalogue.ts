/** When an action works: never over a dialog ("no-modal"), also over one ("always"), or only with an empty field ("empty-field"). */
export type KeyWhen = 'no-modal' | 'always' | 'empty-field';

export type ShortcutGroup = 'payment' | 'invoice' | 'cart' | 'client' | 'catalog' | 'notifications' | 'tools';

export interface ShortcutAction {
  id: string;
  group: ShortcutGroup;
  label: string;
  /** At most two key combinations. */
  defaults: readonly string[];
  when: KeyWhen;
}

export const SHORTCUT_GROUPS: readonly { id: ShortcutGroup; title: string }[] = [
  { id: 'payment', title: 'الدفع وإتمام البيع' },
  { id: 'invoice', title: 'الفاتورة والسلة' },
  { id: 'cart', title: 'السطر المحدد في السلة' },
  { id: 'client', title: 'الزبون' },
  { id: 'catalog', title: 'البحث والأصناف' },
  { id: 'notifications', title: 'شريط إشعارات البنك' },
  { id: 'tools', title: 'أدوات الكاشير والمساعدة' },
];

const a = (id: string, group: ShortcutGroup, label: string, defaults: string[], o: { when?: KeyWhen } = {}): ShortcutAction =>
  ({ id, group, label, defaults, when: o.when ?? 'no-modal' });

/** The tills' actions and their default keys, in matching order (the order decides ties). */
export const SHORTCUT_ACTIONS: readonly ShortcutAction[] = [
  a('pay.cash', 'payment', 'دفع نقدي', ['F10']),
  a('pay.cash_print', 'payment', 'دفع نقدي + طباعة', ['F11']),
  a('pay.card', 'payment', 'دفع بالبطاقة', ['F9']),
  a('pay.mixed', 'payment', 'دفع مختلط', ['F6']),
  a('pay.credit', 'payment', 'بيع آجل', ['F7']),
  a('pay.bank_transfer', 'payment', 'تحويل بنكي', ['Shift+F8']),
  a('pay.clearing', 'payment', 'مقاصة مع مورد', []),
  a('pay.cash_bank_return', 'payment', 'كاش + إرجاع بنكي', ['F4']),
  a('pay.focus_tendered', 'payment', 'خانة المبلغ المقبوض', ['Alt+KeyM']),
  a('invoice.hold', 'invoice', 'تعليق الفاتورة', ['F3']),
  a('invoice.held_list', 'invoice', 'الفواتير المعلّقة', ['F8']),
  a('invoice.clear_cart', 'invoice', 'إفراغ السلة', ['Ctrl+Delete']),
  a('invoice.discount', 'invoice', 'خصم على الفاتورة', ['Ctrl+KeyD']),
  a('invoice.fractional_discount', 'invoice', 'تقريب للأسفل', ['Ctrl+Shift+KeyD']),
  a('invoice.quick_mode', 'invoice', 'وضع البيع السريع', []),
  a('invoice.seller', 'invoice', 'اختيار البائع', ['Alt+Shift+KeyS']),
  a('cart.line_next', 'cart', 'السطر التالي', ['Alt+ArrowDown']),
  a('cart.line_prev', 'cart', 'السطر السابق', ['Alt+ArrowUp']),
  a('cart.qty_inc', 'cart', 'زيادة الكمية', ['NumpadAdd'], { when: 'empty-field' }),
  a('cart.qty_dec', 'cart', 'تقليل الكمية', ['NumpadSubtract'], { when: 'empty-field' }),
  a('cart.remove_line', 'cart', 'حذف السطر', ['Delete'], { when: 'empty-field' }),
  a('cart.edit_qty', 'cart', 'كتابة الكمية', ['Alt+KeyQ']),
  a('cart.edit_price', 'cart', 'تعديل السعر', ['Alt+KeyP']),
  a('cart.reset_price', 'cart', 'استرجاع السعر الأصلي', ['Alt+Shift+KeyP']),
  a('cart.change_unit', 'cart', 'تغيير الوحدة', ['Alt+KeyU']),
  a('client.search', 'client', 'بحث عن زبون', ['Alt+KeyC']),
  a('client.add', 'client', 'زبون جديد', ['Alt+KeyN']),
  a('client.edit', 'client', 'تعديل بيانات الزبون', ['Alt+Shift+KeyE']),
  a('client.clear', 'client', 'إلغاء اختيار الزبون', ['Alt+Shift+KeyC']),
  a('client.statement', 'client', 'كشف حساب الزبون', ['Alt+KeyS']),
  a('client.debt_payment', 'client', 'سداد ذمة', ['Alt+Shift+KeyY']),
  a('catalog.focus_search', 'catalog', 'حقل البحث', ['Ctrl+KeyF']),
  a('catalog.next_category', 'catalog', 'الفئة التالية', ['Alt+PageDown']),
  a('catalog.prev_category', 'catalog', 'الفئة السابقة', ['Alt+PageUp']),
  a('catalog.favorites', 'catalog', 'الأصناف المفضلة', ['Alt+Shift+KeyF']),
  a('catalog.all', 'catalog', 'كل الأصناف', ['Alt+Shift+KeyA']),
  a('catalog.unit_picker', 'catalog', 'اختيار العبوة', ['Alt+Shift+KeyU']),
  a('catalog.toggle_favorite', 'catalog', 'إضافة/إزالة من المفضلة', ['Alt+Shift+Digit8']),
  a('catalog.toggle_sort', 'catalog', 'ترتيب الأصناف', []),
  a('catalog.reorder_favorites', 'catalog', 'ترتيب المفضلة', []),
  a('notify.use_ref', 'notifications', 'استخدام الإشعار كمرجع تحويل', ['Alt+Shift+KeyB']),
  a('notify.copy_ref', 'notifications', 'نسخ المرجع', []),
  a('notify.next', 'notifications', 'الإشعار التالي', []),
  a('notify.prev', 'notifications', 'الإشعار السابق', []),
  a('notify.dismiss', 'notifications', 'إظهار/إخفاء شريط الإشعارات', []),
  a('tools.help', 'tools', 'دليل الاختصارات', ['F1', 'Shift+Slash'], { when: 'always' }),
  a('tools.customize', 'tools', 'تخصيص الاختصارات', ['Shift+F1']),
  a('tools.calculator', 'tools', 'الآلة الحاسبة', ['F2']),
  a('tools.scale', 'tools', 'الميزان', ['Shift+F2']),
  a('tools.quick_expense', 'tools', 'مصروف سريع من الدرج', ['Ctrl+KeyQ'], { when: 'always' }),
  a('tools.return', 'tools', 'تسجيل مرتجع', ['Shift+F3']),
  a('tools.cash_movement', 'tools', 'حركة نقدية بالدرج', ['Shift+F4']),
  a('tools.shift_report', 'tools', 'تقرير الوردية', ['Shift+F6']),
  a('tools.open_shift', 'tools', 'فتح وردية', ['Ctrl+Shift+KeyO']),
  a('tools.close_shift', 'tools', 'إغلاق الوردية', []),
  a('tools.print_last', 'tools', 'طباعة آخر فاتورة', ['F12']),
  a('tools.last_sales', 'tools', 'سجل آخر المبيعات', ['Shift+F12']),
  a('tools.cancel_last_sale', 'tools', 'إلغاء آخر فاتورة', ['Ctrl+Shift+F12']),
  a('tools.mute', 'tools', 'كتم الأصوات', ['Ctrl+KeyM']),
  a('tools.switch_cashier', 'tools', 'تبديل الكاشير', ['Ctrl+Shift+KeyU']),
  a('tools.touch_numpad', 'tools', 'لوحة الأرقام العائمة', []),
  a('tools.back_home', 'tools', 'العودة للوحة الرئيسية', ['Ctrl+Shift+KeyH']),
];

export const ACTION_BY_ID: ReadonlyMap<string, ShortcutAction> = new Map(SHORTCUT_ACTIONS.map((x) => [x.id, x]));

/** The kinds of shop item a key may name ("fund:3", "category:7", "product:12"). */
export const ITEM_KINDS = ['fund', 'category', 'product'] as const;
export type ItemKind = (typeof ITEM_KINDS)[number];

/** The kind and id of an item binding, or null for anything else. */
export function itemOf(id: string): { kind: ItemKind; id: string } | null {
  const at = id.indexOf(':');
  if (at <= 0) return null;
  const kind = id.slice(0, at) as ItemKind;
  const rest = id.slice(at + 1);
  return ITEM_KINDS.includes(kind) && rest ? { kind, id: rest } : null;
}
