import { CardSection, MatrixRow } from './permission-types';

/** The editor's cards: curated switches, one code each, in five sections. */
export const CARD_SECTIONS: readonly CardSection[] = [
  { title: 'إغلاق الوردية ونقطة البيع (POS)', codes: [
    'shifts.manage', 'shifts.view_expected', 'sales.view', 'funds.view', 'bank_alerts.view', 'dashboard.debts',
    'clients.receive_payment', 'expenses.view', 'expenses.create', 'purchases.view', 'suppliers.pay', 'hr.advances',
    'hr.advances_approve', 'inventory.adjust', 'bank_returns.manage', 'sales.return', 'shifts.view_variance',
    'shifts.view_report', 'sales.cash_movement', 'sales.switch_cashier', 'sales.hold_invoice', 'sales.print_last', 'sales.cancel',
    'sales.clear_cart',
  ] },
  { title: 'لوحة تحكم مدير الفرع', codes: [
    'dashboard.view', 'online_orders.view', 'funds.view', 'expenses.view', 'reports.cash_audit', 'shifts.view_report',
    'hr.attendance', 'inventory.view', 'sales.view', 'online_orders.manage', 'sales.shortcuts_guide',
  ] },
  { title: 'المخزون والمستودعات والتوريد', codes: [
    'products.view', 'products.create', 'products.categories', 'products.delete', 'inventory.view', 'inventory.stocktake',
    'inventory.stocktake_commit', 'inventory.transfer', 'inventory.adjust', 'warehouses.manage',
  ] },
  { title: 'الحسابات والمالية والشيكات', codes: [
    'accounting.view', 'accounting.manual_entry', 'accounting.approve', 'funds.view', 'funds.transfer', 'funds.deposit',
    'cheques.view', 'cheques.process', 'bank_alerts.view', 'accounting.reports',
  ] },
  { title: 'بوت تلغرام والربط الرقمي', codes: [
    'telegram.manage', 'expenses.create', 'suppliers.pay', 'settings.manage',
  ] },
];

/** The matrix: units of modules against view, add, edit, delete and approve (null: no code there). */
export const MATRIX_ROWS: readonly MatrixRow[] = [
  { module: 'عام', unit: 'لوحة التحكم', codes: ['dashboard.view', null, null, null, 'dashboard.debts'] },
  { module: 'عام', unit: 'الإشعارات وتنبيهات البنوك', codes: ['bank_alerts.view', 'bank_alerts.receive', 'bank_alerts.process', null, 'bank_alerts.setup'] },
  { module: 'بوت تلغرام', unit: 'استعراض واستخدام بوت تلغرام', codes: ['telegram.manage', 'telegram.manage', null, null, null] },
  { module: 'بوت تلغرام', unit: 'تسجيل وإرسال المصروفات عبر بوت تلغرام', codes: ['expenses.view', 'expenses.create', 'expenses.edit', 'expenses.cancel', null] },
  { module: 'بوت تلغرام', unit: 'تسجيل دفعات الموردين عبر بوت تلغرام', codes: ['suppliers.view', 'suppliers.pay', 'suppliers.edit', 'suppliers.cancel_payment', null] },
  { module: 'بوت تلغرام', unit: 'إدارة إعدادات وتراخيص وربط بوت تلغرام', codes: ['telegram.manage', null, 'settings.manage', null, 'telegram.manage'] },
  { module: 'المبيعات ونقاط البيع', unit: 'فواتير البيع ونقطة البيع (POS)', codes: ['sales.view', 'sales.create', 'sales.edit_note', 'sales.cancel', 'sales.return'] },
  { module: 'المبيعات ونقاط البيع', unit: 'إغلاق الوردية وصندوق الكاشير', codes: ['shifts.view_report', 'shifts.view_expected', 'sales.cash_movement', 'shifts.manage', 'shifts.view_variance'] },
  { module: 'المبيعات ونقاط البيع', unit: 'الطلبات الأونلاين والتوصيل والمناديب', codes: ['online_orders.view', 'online_orders.manage', 'drivers.manage', 'online_orders.approve', 'online_orders.approve'] },
  { module: 'المبيعات ونقاط البيع', unit: 'خدمة الطاولات والصالة والمطاعم', codes: ['restaurant.take_orders', 'restaurant.manage_tables', 'restaurant.change_table_state', 'restaurant.void_items', 'restaurant.settle'] },
  { module: 'المبيعات ونقاط البيع', unit: 'أدوات الكاشير (الميزان، الحاسبة، الاختصارات)', codes: ['sales.shortcuts_guide', 'sales.hold_invoice', 'sales.scale', 'sales.clear_cart', 'sales.switch_cashier'] },
  { module: 'المخزون والمستودعات', unit: 'الأصناف والمنتجات والتسعير', codes: ['products.view', 'products.create', 'products.edit', 'products.delete', 'products.group'] },
  { module: 'المخزون والمستودعات', unit: 'المخزون وحركات المستودعات', codes: ['inventory.view', 'inventory.transfer', 'inventory.reallocate', 'inventory.adjust', 'inventory.recalculate'] },
  { module: 'المخزون والمستودعات', unit: 'الجرد الميداني والتسويات الدورية', codes: ['inventory.view', 'inventory.stocktake', 'inventory.stocktake', null, 'inventory.stocktake_commit'] },
  { module: 'المخزون والمستودعات', unit: 'المستودعات والمخازن والأصول الثابتة', codes: ['assets.view', 'warehouses.manage', 'assets.manage', 'warehouses.delete', 'warehouses.manage'] },
  { module: 'الزبائن والموردون', unit: 'الزبائن والعملاء وسندات القبض', codes: ['clients.view', 'clients.create', 'clients.edit', 'clients.delete', 'clients.receive_payment'] },
  { module: 'الزبائن والموردون', unit: 'الموردون وجهات التوريد والدفعات', codes: ['suppliers.view', 'suppliers.create', 'suppliers.edit', 'suppliers.delete', 'suppliers.pay'] },
  { module: 'الزبائن والموردون', unit: 'فواتير المشتريات والمرتجعات', codes: ['purchases.view', 'purchases.create', 'purchases.return', 'purchases.cancel', 'purchases.cancel_return'] },
  { module: 'الزبائن والموردون', unit: 'الشركاء وحسابات رأس المال', codes: ['partners.view', 'partners.manage', 'partners.transact', 'partners.cancel', 'partners.transact'] },
  { module: 'المالية والمحاسبة', unit: 'الصناديق والحسابات البنكية', codes: ['funds.view', 'funds.manage', 'funds.transfer', 'funds.delete', 'funds.deposit'] },
  { module: 'المالية والمحاسبة', unit: 'المصروفات وسندات الصرف', codes: ['expenses.view', 'expenses.create', 'expenses.edit', 'expenses.cancel', 'expenses.categories'] },
  { module: 'المالية والمحاسبة', unit: 'الشيكات المصرفية والصرف', codes: ['cheques.view', 'cheques.manage', 'cheques.process', null, 'cheques.process'] },
  { module: 'المالية والمحاسبة', unit: 'دليل الحسابات والقيود والتقارير', codes: ['accounting.view', 'accounting.manual_entry', 'accounting.accounts', 'accounting.reverse', 'accounting.approve'] },
  { module: 'شؤون الموظفين والإدارة', unit: 'الموظفون والرواتب والسلف والحضور', codes: ['hr.employees', 'hr.payroll', 'hr.attendance_manual', 'hr.advances', 'hr.payroll_approve'] },
  { module: 'شؤون الموظفين والإدارة', unit: 'المستخدمون والأدوار ومصفوفة الصلاحيات', codes: ['users.view', 'users.create', 'users.edit', 'users.delete', 'roles.manage'] },
  { module: 'شؤون الموظفين والإدارة', unit: 'إعدادات النظام والنسخ الاحتياطي والمزامنة', codes: ['settings.manage', 'sync.resolve', 'settings.manage', 'backups.manage', 'backups.manage'] },
];
