import { Provider, Type, inject } from '@angular/core';
import { CanActivateFn, ResolveFn } from '@angular/router';
import { AuthService } from '../core/session/auth.service';
import { catalogueAhead } from '../features/products/catalogue-ahead';
import { sensitiveActionGuard } from './guards/sensitive-action.guard';
import { tillEntryGuard } from './guards/till-entry.guard';
import { SCREEN_ACCESS, ScreenAccess } from './screen-access';
import { Feature } from '../core/settings/store-settings.service';

export const SUFFIX = ' — كستو';

/** One screen of the layout. */
export interface ScreenSpec {
  path: string;
  permission?: string | string[];
  title?: string;
  feature?: Feature;
  leave?: boolean;
  fullscreen?: boolean;
  initialTab?: string;
  guard?: CanActivateFn;
  devOnly?: boolean;
  /** The screen's component, where it is built. */
  load?: () => Promise<Type<unknown>>;
  /** An address whose screen is another's, with a dialog or form open: it goes there once its own permission and feature let it. */
  opens?: string;
  /** The screen most sign-ins land on: its scripts load while the sign-in form waits. */
  preload?: boolean;
  /** Work the screen will wait for, started once it is allowed, while its scripts load (nothing waits for it here). */
  ahead?: ResolveFn<true>;
}

/** Screens not built yet open this placeholder, so that guards and navigation work end to end. */
export const placeholder = () => import('./placeholder-page').then((m) => m.PlaceholderPage);

/** Screens a company's management may not open while acting in a shop. */
const notActingGuard: CanActivateFn = () => !inject(AuthService).isActing();

const chatWorkspace = () => import('../features/chat/chat-workspace.component').then((m) => m.ChatWorkspaceComponent);
const saleReturnForm = () => import('../pos/returns/sale-return-form.component').then((m) => m.SaleReturnFormComponent);

export const screens: ScreenSpec[] = [
  { path: '', permission: 'sales.create', title: `نقاط البيع${SUFFIX}`, guard: tillEntryGuard, leave: true, preload: true,
    load: () => import('../pos/till/pos-dashboard.component').then((m) => m.PosDashboardComponent) },
  { path: 'pos-supermarket', permission: 'sales.create', title: `كاشير السوبرماركت السريع${SUFFIX}`, feature: 'pos', leave: true, fullscreen: true,
    load: () => import('../pos/supermarket/pos-supermarket.component').then((m) => m.PosSupermarketComponent) },
  { path: 'pos-shortcuts', permission: 'sales.customize_shortcuts', title: `اختصارات نقطة البيع${SUFFIX}`,
    load: () => import('../pos/shortcuts/pos-shortcuts-settings.component').then((m) => m.PosShortcutsSettingsComponent) },
  { path: 'hub', title: `مركز التطبيقات${SUFFIX}`, load: () => import('./hub/hub').then((m) => m.HubComponent) },
  { path: 'updates', title: `ما الجديد${SUFFIX}`, load: () => import('../features/updates/updates').then((m) => m.UpdatesComponent) },
  { path: 'ai-assistant', title: `المساعد الذكي${SUFFIX}`, load: () => import('../features/ai-assistant/ai-assistant').then((m) => m.AiAssistantComponent) },
  { path: 'dashboard', permission: 'dashboard.view', title: `لوحة التحكم${SUFFIX}`,
    load: () => import('../features/reports/dashboard.component').then((m) => m.DashboardComponent) },
  { path: 'bank-transfers', permission: ['bank_returns.manage', 'reports.view'], title: `حوالات الإرجاع البنكية${SUFFIX}`,
    load: () => import('../features/banking/bank-transfers').then((m) => m.BankTransfersComponent) },
  { path: 'bank-alerts', permission: ['bank_alerts.view', 'bank_alerts.process', 'bank_alerts.receive', 'bank_alerts.setup'], title: `إشعارات البنوك${SUFFIX}`,
    load: () => import('../features/banking/bank-alerts-workspace').then((m) => m.BankAlertsWorkspaceComponent) },
  { path: 'telegram-bot', permission: 'telegram.manage', title: `بوت تلغرام${SUFFIX}`, load: () => import('../features/telegram/telegram-bot').then((m) => m.TelegramBotComponent) },
  { path: 'operations', permission: 'reports.view', title: `سجل العمليات${SUFFIX}`,
    load: () => import('../features/reports/operations.component').then((m) => m.OperationsComponent) },
  { path: 'shifts', feature: 'shifts', title: `الورديات${SUFFIX}`,
    load: () => import('../pos/shifts/shifts.component').then((m) => m.ShiftsComponent) },
  { path: 'clients-page', permission: ['clients.view', 'dashboard.debts', 'clients.payment_requests', 'settings.manage'], title: `الزبائن والتحصيل${SUFFIX}`,
    load: () => import('../features/clients/clients-workspace').then((m) => m.ClientsWorkspaceComponent) },
  { path: 'clients-page/new', permission: 'clients.create', title: `إضافة زبون جديد${SUFFIX}`, leave: true,
    load: () => import('../features/clients/client-form').then((m) => m.ClientFormComponent) },
  { path: 'clients-page/:id/edit', permission: 'clients.edit', title: `تعديل بيانات الزبون${SUFFIX}`, leave: true,
    load: () => import('../features/clients/client-form').then((m) => m.ClientFormComponent) },
  { path: 'clients-page/:id/statement', permission: 'clients.view', title: `كشف حساب الزبون${SUFFIX}`,
    load: () => import('../features/clients/client-statement').then((m) => m.ClientStatementComponent) },
  { path: 'suppliers', permission: ['suppliers.view', 'suppliers.pay'], title: `الموردون${SUFFIX}`,
    load: () => import('../features/suppliers/suppliers-workspace').then((m) => m.SuppliersWorkspaceComponent) },
  { path: 'suppliers/import-statement', permission: 'suppliers.create', title: `استيراد كشف حساب مورد${SUFFIX}`,
    load: () => import('../features/suppliers/import-statement').then((m) => m.ImportStatementComponent) },
  { path: 'suppliers/new', permission: 'suppliers.create', title: `إضافة مورد جديد${SUFFIX}`, leave: true,
    load: () => import('../features/suppliers/supplier-form').then((m) => m.SupplierFormComponent) },
  { path: 'suppliers/:id/edit', permission: 'suppliers.edit', title: `تعديل بيانات المورد${SUFFIX}`, leave: true,
    load: () => import('../features/suppliers/supplier-form').then((m) => m.SupplierFormComponent) },
  { path: 'suppliers/:id/statement', permission: 'suppliers.view', title: `كشف حساب المورد${SUFFIX}`,
    load: () => import('../features/suppliers/supplier-statement').then((m) => m.SupplierStatementComponent) },
  { path: 'purchases', permission: ['purchases.view', 'suppliers.view'], title: `المشتريات ومرتجعات الشراء${SUFFIX}`,
    load: () => import('../features/purchases/purchases-workspace').then((m) => m.PurchasesWorkspaceComponent) },
  { path: 'purchases/new', permission: 'purchases.create', title: `فاتورة شراء جديدة${SUFFIX}`, leave: true,
    load: () => import('../features/purchases/purchase-form').then((m) => m.PurchaseFormComponent) },
  { path: 'purchases/returns/new', permission: 'purchases.return', title: `سند إرجاع مشتريات${SUFFIX}`, leave: true,
    load: () => import('../features/purchases/return-form').then((m) => m.PurchaseReturnFormComponent) },
  { path: 'purchases/returns/:id/edit', permission: 'purchases.return', title: `تعديل مرتجع الشراء${SUFFIX}`, leave: true,
    load: () => import('../features/purchases/return-form').then((m) => m.PurchaseReturnFormComponent) },
  { path: 'purchases/:id', permission: ['purchases.view', 'suppliers.view'], title: `تفاصيل الشراء${SUFFIX}`,
    load: () => import('../features/purchases/purchase-details').then((m) => m.PurchaseDetailsComponent) },
  { path: 'purchases/:id/edit', permission: 'purchases.create', title: `تعديل فاتورة الشراء${SUFFIX}`, leave: true,
    load: () => import('../features/purchases/purchase-form').then((m) => m.PurchaseFormComponent) },
  { path: 'funds', permission: 'funds.view', title: `الصناديق والمطابقة${SUFFIX}`,
    load: () => import('../features/funds/funds-workspace').then((m) => m.FundsWorkspaceComponent) },
  { path: 'funds/new', permission: 'funds.manage', title: `إضافة صندوق جديد${SUFFIX}`, leave: true, load: () => import('../features/funds/fund-form').then((m) => m.FundFormComponent) },
  { path: 'funds/transfer', permission: 'funds.transfer', title: `تحويل مالي بين الصناديق${SUFFIX}`, leave: true,
    load: () => import('../features/funds/fund-transfer').then((m) => m.FundTransferComponent) },
  { path: 'funds/:id/reconcile', permission: 'funds.view', title: `مطابقة الصندوق${SUFFIX}`, load: () => import('../features/funds/fund-reconcile').then((m) => m.FundReconcileComponent) },
  { path: 'funds/:id/statement', permission: 'funds.view', title: `كشف حركة الصندوق${SUFFIX}`, load: () => import('../features/funds/fund-statement').then((m) => m.FundStatementComponent) },
  { path: 'funds/:id/edit', permission: 'funds.manage', title: `تعديل بيانات الصندوق${SUFFIX}`, leave: true, load: () => import('../features/funds/fund-form').then((m) => m.FundFormComponent) },
  { path: 'reports/variant-allocation', permission: ['reports.view', 'inventory.view'], title: `دقّة التوزيع التلقائي${SUFFIX}`,
    load: () => import('../features/reports/variant-allocation.component').then((m) => m.VariantAllocationReportComponent) },
  { path: 'reports/daily-sales', permission: ['reports.view', 'dashboard.view'], title: `تقارير المبيعات وأوقات الذروة${SUFFIX}`,
    load: () => import('../features/reports/sales-reports-workspace.component').then((m) => m.SalesReportsWorkspaceComponent) },
  { path: 'sales/returns/new', permission: 'sales.return', title: `مرتجع بيع${SUFFIX}`, load: saleReturnForm },
  { path: 'sales/returns/:id/edit', permission: 'sales.return', title: `تعديل مرتجع البيع${SUFFIX}`, load: saleReturnForm },
  { path: 'sales/:id/edit', permission: 'sales.edit', title: `تعديل فاتورة البيع${SUFFIX}`, guard: sensitiveActionGuard('تعديل الفاتورة'),
    load: () => import('../pos/sale-edit/sale-edit.component').then((m) => m.SaleEditComponent) },
  { path: 'reports/cash-audit', permission: 'reports.cash_audit', title: `مطابقة السيولة${SUFFIX}`,
    load: () => import('../pos/shifts/cash-audit/cash-audit.component').then((m) => m.CashAuditComponent) },
  { path: 'expenses', permission: ['expenses.view', 'expenses.categories'], title: `المصاريف والالتزامات${SUFFIX}`,
    load: () => import('../features/expenses/expenses-workspace').then((m) => m.ExpensesWorkspaceComponent) },
  { path: 'expenses/new', permission: 'expenses.create', title: `تسجيل مصروف جديد${SUFFIX}`, leave: true, load: () => import('../features/expenses/expense-form').then((m) => m.ExpenseFormComponent) },
  { path: 'expenses/:id/edit', permission: 'expenses.edit', title: `تعديل مصروف${SUFFIX}`, leave: true, load: () => import('../features/expenses/expense-form').then((m) => m.ExpenseFormComponent) },
  { path: 'products', permission: ['products.view', 'products.categories', 'products.produce', 'products.edit'], title: `الأصناف${SUFFIX}`, ahead: catalogueAhead,
    load: () => import('../features/products/products-workspace').then((m) => m.ProductsWorkspaceComponent) },
  { path: 'products/new', permission: 'products.create', title: `إضافة صنف جديد${SUFFIX}`, leave: true,
    load: () => import('../features/products/product-form').then((m) => m.ProductFormComponent) },
  { path: 'products/import', permission: 'products.import', title: `استيراد الأصناف (CSV)${SUFFIX}`,
    load: () => import('../features/products/product-import').then((m) => m.ProductImportComponent) },
  { path: 'products/:id/group', permission: 'products.view', title: `إدارة المجموعة${SUFFIX}`,
    load: () => import('../features/products/group-page').then((m) => m.GroupPageComponent) },
  { path: 'products/:id/edit', permission: 'products.edit', title: `تعديل بيانات الصنف${SUFFIX}`, leave: true,
    load: () => import('../features/products/product-form').then((m) => m.ProductFormComponent) },
  { path: 'restaurant/pos', permission: 'restaurant.take_orders', title: `كاشير المطعم${SUFFIX}`, feature: 'restaurant', fullscreen: true,
    load: () => import('../pos/restaurant/restaurant-pos.component').then((m) => m.RestaurantPosComponent) },
  { path: 'restaurant/tables', permission: ['restaurant.take_orders', 'restaurant.change_table_state', 'restaurant.manage_tables'], title: `الصالة والطاولات${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/tables.component').then((m) => m.RestaurantTablesComponent) },
  { path: 'restaurant/my-tables', permission: 'restaurant.take_orders', title: `طاولاتي${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/my-tables.component').then((m) => m.MyTablesComponent) },
  { path: 'restaurant/order/:tableId', permission: 'restaurant.take_orders', title: `طلب الطاولة${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/waiter-order.component').then((m) => m.WaiterOrderComponent) },
  { path: 'restaurant/kitchen', permission: 'restaurant.kitchen', title: `شاشة المطبخ${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/kitchen.component').then((m) => m.KitchenDisplayComponent) },
  { path: 'restaurant/menu-setup', permission: 'restaurant.manage_tables', title: `إعداد القائمة والمحطات${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/menu-setup.component').then((m) => m.MenuSetupComponent) },
  { path: 'restaurant/reports', permission: 'reports.view', title: `تقرير القرسونات${SUFFIX}`, feature: 'restaurant',
    load: () => import('../pos/restaurant/waiter-report.component').then((m) => m.WaiterReportComponent) },
  { path: 'pharmacy/batches', permission: ['products.view', 'sales.create'], title: `إدارة الدفعات وتواريخ الصلاحية${SUFFIX}`, feature: 'pharmacy',
    load: () => import('../features/pharmacy/batches-screen').then((m) => m.BatchesScreenComponent) },
  { path: 'pharmacy/controlled-log', permission: ['products.view', 'sales.create'], title: `سجل الأدوية المراقبة والنفسية${SUFFIX}`, feature: 'pharmacy',
    load: () => import('../features/pharmacy/controlled-log-screen').then((m) => m.ControlledLogScreenComponent) },
  { path: 'pharmacy/insurance', permission: ['sales.view', 'reports.view', 'dashboard.view'], title: `التأمين الطبي والمطالبات${SUFFIX}`, feature: 'pharmacy',
    load: () => import('../features/pharmacy/insurance-screen').then((m) => m.InsuranceScreenComponent) },
  { path: 'online-orders', permission: ['online_orders.view', 'online_orders.manage', 'drivers.manage'], title: `طلبات الأونلاين والتوصيل${SUFFIX}`,
    load: () => import('../features/online-orders/online-orders-workspace').then((m) => m.OnlineOrdersWorkspaceComponent) },
  { path: 'online-orders/new', permission: 'online_orders.manage', title: `إنشاء طلب أونلاين جديد${SUFFIX}`,
    load: () => import('../features/online-orders/order-create.component').then((m) => m.OrderCreateComponent) },
  { path: 'online-orders/storefront', permission: 'online_orders.view', title: `متجري في مول كستو${SUFFIX}`,
    load: () => import('../features/storefront/storefront.component').then((m) => m.StorefrontComponent) },
  { path: 'online-orders/storefront/products/:id', permission: 'online_orders.view', title: `عرض الصنف في المتجر${SUFFIX}`, leave: true,
    load: () => import('../features/storefront/storefront-product.component').then((m) => m.StorefrontProductComponent) },
  { path: 'online-orders/packages/new', permission: 'online_orders.manage', title: `إنشاء باقة جديدة${SUFFIX}`, leave: true,
    load: () => import('../features/online-orders/package-form.component').then((m) => m.PackageFormComponent) },
  { path: 'online-orders/packages/:id/edit', permission: 'online_orders.manage', title: `تعديل بيانات الباقة${SUFFIX}`, leave: true,
    load: () => import('../features/online-orders/package-form.component').then((m) => m.PackageFormComponent) },
  { path: 'online-orders/drivers/new', permission: 'drivers.manage', title: `إضافة مندوب جديد${SUFFIX}`, leave: true,
    load: () => import('../features/online-orders/driver-form.component').then((m) => m.DriverFormComponent) },
  { path: 'online-orders/drivers/:id/edit', permission: 'drivers.manage', title: `تعديل بيانات المندوب${SUFFIX}`, leave: true,
    load: () => import('../features/online-orders/driver-form.component').then((m) => m.DriverFormComponent) },
  { path: 'hr', permission: 'hr.reports', title: `الموارد البشرية${SUFFIX}`,
    load: () => import('../features/hr/hr-dashboard').then((m) => m.HrDashboardComponent) },
  { path: 'hr/employees', permission: 'hr.employees', title: `الموظفون${SUFFIX}`,
    load: () => import('../features/hr/employees-directory').then((m) => m.EmployeesDirectoryComponent) },
  { path: 'hr/employees/new', permission: 'hr.employees', title: `موظف جديد${SUFFIX}`,
    load: () => import('../features/hr/employee-form').then((m) => m.EmployeeFormComponent) },
  { path: 'hr/employees/:id', permission: 'hr.employees', title: `ملف الموظف${SUFFIX}`,
    load: () => import('../features/hr/employee-file').then((m) => m.EmployeeFileComponent) },
  { path: 'hr/employees/:id/quick-pay', permission: 'hr.payroll_pay', title: `صرف سريع للراتب${SUFFIX}`,
    load: () => import('../features/hr/payroll/quick-pay').then((m) => m.QuickPayComponent) },
  { path: 'hr/employees/:id/edit', permission: 'hr.employees', title: `تعديل موظف${SUFFIX}`,
    load: () => import('../features/hr/employee-form').then((m) => m.EmployeeFormComponent) },
  { path: 'hr/attendance', permission: 'hr.attendance', title: `الحضور والانصراف${SUFFIX}`,
    load: () => import('../features/hr/attendance-board').then((m) => m.AttendanceBoardComponent) },
  { path: 'hr/attendance/log', permission: 'hr.attendance_manual', title: `تسجيل حضور يدوي${SUFFIX}`,
    load: () => import('../features/hr/attendance-form').then((m) => m.AttendanceFormComponent) },
  { path: 'hr/advances', permission: 'hr.advances', title: `السلف${SUFFIX}`,
    load: () => import('../features/hr/advances').then((m) => m.AdvancesComponent) },
  { path: 'hr/advances/new', permission: 'hr.advances', title: `سلفة جديدة${SUFFIX}`,
    load: () => import('../features/hr/advance-form').then((m) => m.AdvanceFormComponent) },
  { path: 'hr/advances/:id/edit', permission: 'hr.advances', title: `تعديل سلفة${SUFFIX}`,
    load: () => import('../features/hr/advance-form').then((m) => m.AdvanceFormComponent) },
  { path: 'hr/payroll', permission: 'hr.payroll', title: `الرواتب${SUFFIX}`,
    load: () => import('../features/hr/payroll/payroll-workspace').then((m) => m.PayrollWorkspaceComponent) },
  { path: 'hr/payroll/generate', permission: 'hr.payroll', title: `توليد مسير رواتب${SUFFIX}`,
    load: () => import('../features/hr/payroll/payroll-generate').then((m) => m.PayrollGenerateComponent) },
  { path: 'hr/payroll/:runId/lines/:lineId', permission: 'hr.payroll', title: `حاسبة الراتب${SUFFIX}`,
    load: () => import('../features/hr/payroll/salary-calculator').then((m) => m.SalaryCalculatorComponent) },
  { path: 'inventory', permission: ['inventory.view', 'products.view', 'inventory.stocktake', 'purchases.view', 'purchases.create'], title: `المخزون والمخازن${SUFFIX}`, feature: 'inventory',
    load: () => import('../features/inventory/inventory-workspace').then((m) => m.InventoryWorkspaceComponent) },
  { path: 'inventory/count-now', permission: ['inventory.adjust', 'inventory.stocktake_commit'], title: `جرد وقت الفراغ${SUFFIX}`, feature: 'inventory',
    load: () => import('../features/inventory/quick-count').then((m) => m.QuickCountComponent) },
  { path: 'inventory/stock/:productId', permission: ['inventory.view', 'products.view'], title: `بطاقة الصنف وحركاته${SUFFIX}`, feature: 'inventory',
    load: () => import('../features/inventory/stock-card').then((m) => m.StockCardComponent) },
  { path: 'inventory/transfers/new', permission: 'inventory.transfer', feature: 'inventory', opens: '/inventory?tab=transfers&create=1' },
  { path: 'inventory/damages/new', permission: 'inventory.adjust', feature: 'inventory', opens: '/inventory?tab=damages&create=1' },
  { path: 'accounting', permission: 'accounting.view', title: `النواة المحاسبية${SUFFIX}`, load: () => import('../features/accounting/accounting-dashboard').then((m) => m.AccountingDashboardComponent) },
  { path: 'accounting/accounts', permission: 'accounting.view', title: `دليل الحسابات${SUFFIX}`, load: () => import('../features/accounting/chart-of-accounts').then((m) => m.ChartOfAccountsComponent) },
  { path: 'accounting/entries', permission: 'accounting.view', title: `دفتر اليومية${SUFFIX}`, load: () => import('../features/accounting/journal-entries').then((m) => m.JournalEntriesComponent) },
  { path: 'accounting/manual-entry', permission: 'accounting.manual_entry', title: `قيد يومية يدوي${SUFFIX}`, load: () => import('../features/accounting/manual-entry').then((m) => m.ManualEntryComponent) },
  { path: 'accounting/periods', permission: 'accounting.view', title: `الفترات المالية والإقفال${SUFFIX}`, load: () => import('../features/accounting/fiscal-periods').then((m) => m.FiscalPeriodsComponent) },
  { path: 'accounting/reports', permission: 'accounting.reports', title: `القوائم والتقارير المالية${SUFFIX}`, load: () => import('../features/accounting/financial-reports').then((m) => m.FinancialReportsComponent) },
  { path: 'accounting/capital', permission: 'accounting.reports', title: `تقرير رأس المال${SUFFIX}`, load: () => import('../features/accounting/capital-report').then((m) => m.CapitalReportComponent) },
  { path: 'accounting/ledger-view', permission: 'accounting.reports', title: `كشف الأستاذ العام${SUFFIX}`, load: () => import('../features/accounting/ledger-view').then((m) => m.GeneralLedgerViewComponent) },
  { path: 'accounting/cheques', permission: ['cheques.view', 'cheques.manage', 'funds.view', 'accounting.view'], title: `إدارة الشيكات وأوراق القبض والدفع${SUFFIX}`,
    load: () => import('../features/cheques/cheques').then((m) => m.ChequesComponent) },
  { path: 'accounting/reconciliation', permission: 'audit.view', title: `سلامة الحسابات والمطابقة${SUFFIX}`, load: () => import('../features/accounting/integrity-workspace').then((m) => m.AccountingHealthWorkspaceComponent) },
  { path: 'accounting/bank-reconciliation', permission: ['bank_returns.manage', 'funds.view'], title: `التسوية والمطابقة البنكية${SUFFIX}`,
    load: () => import('../features/banking/bank-reconciliation').then((m) => m.BankReconciliationComponent) },
  { path: 'sync', title: `المزامنة${SUFFIX}`, load: () => import('../features/sync/sync-status.page').then((m) => m.SyncStatusComponent) },
  { path: 'users', permission: ['users.view', 'roles.manage'], title: `المستخدمون والأدوار${SUFFIX}`, leave: true,
    load: () => import('../features/users/users-workspace').then((m) => m.UsersWorkspace) },
  { path: 'users/new', permission: 'users.create', title: `إضافة مستخدم جديد${SUFFIX}`, leave: true,
    load: () => import('../features/users/user-form').then((m) => m.UserForm) },
  { path: 'users/:id/edit', permission: 'users.edit', title: `تعديل بيانات المستخدم${SUFFIX}`, leave: true,
    load: () => import('../features/users/user-form').then((m) => m.UserForm) },
  { path: 'settings/print', permission: 'settings.manage', title: `إعدادات الطباعة والتقارير${SUFFIX}`,
    load: () => import('../printing/settings/print-settings.component').then((m) => m.PrintSettingsComponent) },
  { path: 'settings', permission: ['settings.manage', 'users.view'], title: `الإعدادات${SUFFIX}`, leave: true,
    load: () => import('../features/settings/settings-page').then((m) => m.SettingsPage) },
  { path: 'assets', permission: 'assets.view', title: `إدارة الأصول${SUFFIX}`, load: () => import('../features/assets/assets').then((m) => m.AssetsComponent) },
  { path: 'assets/new', permission: 'assets.manage', title: `إضافة أصل جديد${SUFFIX}`, load: () => import('../features/assets/asset-form').then((m) => m.AssetFormComponent) },
  { path: 'assets/:id/edit', permission: 'assets.manage', title: `تعديل بيانات الأصل${SUFFIX}`, load: () => import('../features/assets/asset-form').then((m) => m.AssetFormComponent) },
  { path: 'partners', permission: 'partners.view', title: `إدارة الشركاء${SUFFIX}`, load: () => import('../features/partners/partners').then((m) => m.PartnersComponent) },
  { path: 'partners/new', permission: 'partners.manage', title: `إضافة شريك جديد${SUFFIX}`, load: () => import('../features/partners/partner-form').then((m) => m.PartnerFormComponent) },
  { path: 'partners/transactions/new', permission: 'partners.transact', title: `تسجيل حركة شريك${SUFFIX}`, load: () => import('../features/partners/partner-transaction').then((m) => m.PartnerTransactionComponent) },
  { path: 'partners/:id/transactions/new', permission: 'partners.transact', title: `تسجيل حركة شريك${SUFFIX}`, load: () => import('../features/partners/partner-transaction').then((m) => m.PartnerTransactionComponent) },
  { path: 'partners/:id/edit', permission: 'partners.manage', title: `تعديل بيانات الشريك${SUFFIX}`, load: () => import('../features/partners/partner-form').then((m) => m.PartnerFormComponent) },
  { path: 'trash', permission: 'trash.view', title: 'سلة المحذوفات - كستو', load: () => import('../features/trash/trash').then((m) => m.TrashComponent) },
  { path: 'radar', permission: 'radar.view', title: 'رادار كستو — التنبيهات الذكية', feature: 'radar', guard: notActingGuard,
    load: () => import('../features/radar/radar.component').then((m) => m.RadarComponent) },
  { path: 'chat', permission: 'chat.access', feature: 'chat', title: `المحادثات الداخلية${SUFFIX}`, guard: notActingGuard, load: chatWorkspace },
  { path: 'support-chat', permission: 'chat.support', feature: 'support_chat', initialTab: 'support', title: `الدعم الفني المباشر${SUFFIX}`, guard: notActingGuard,
    load: chatWorkspace },
  { path: 'notifications', title: `مركز الإشعارات والتحديثات${SUFFIX}`, load: () => import('../features/notifications/notifications').then((m) => m.NotificationsComponent) },
  { path: 'audit-log', permission: 'audit.view', title: 'سجل التدقيق والأمان - كستو', load: () => import('../features/audit-log/audit-log').then((m) => m.AuditLogComponent) },
  { path: 'design-system', devOnly: true },
];

/** The access of the screen at a path, as its route checks it. */
export const screenAccess: ScreenAccess = (path) => {
  const bare = path.split('?')[0].replace(/^\/+/, '');
  const s = screens.find((x) => x.path === bare);
  return s ? { permission: s.permission, feature: s.feature } : undefined;
};

/** The screens' access for the navigation, provided with the routes. */
export function provideScreenAccess(): Provider {
  return { provide: SCREEN_ACCESS, useValue: screenAccess };
}
