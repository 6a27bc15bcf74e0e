/** A tool of the till: the permissions that open it (any one) and what a cashier without them is told. */
export interface TillTool {
  permissions: readonly string[];
  refusal: string;
}

export const TILL_TOOLS = {
  reprintLast: { permissions: ['sales.print_last'], refusal: 'ليس لديك صلاحية إعادة طباعة الفاتورة' },
  cancelLast: { permissions: ['sales.cancel'], refusal: 'ليس لديك صلاحية إلغاء الفاتورة' },
  lastSales: { permissions: ['sales.view'], refusal: 'ليس لديك صلاحية عرض سجل المبيعات' },
  return: { permissions: ['sales.return', 'sales.create'], refusal: 'ليس لديك صلاحية تسجيل المرتجعات' },
  returnWithoutInvoice: { permissions: ['sales.return_without_invoice'], refusal: 'ليس لديك صلاحية المرتجع بلا فاتورة' },
  cashMovement: { permissions: ['sales.cash_movement', 'funds.manage', 'can_manage_funds'], refusal: 'ليس لديك صلاحية تسجيل حركة نقدية بالدرج' },
  quickExpense: { permissions: ['expenses.create'], refusal: 'ليس لديك صلاحية تسجيل مصروف' },
  calculator: { permissions: ['sales.calculator'], refusal: 'ليس لديك صلاحية استخدام الآلة الحاسبة' },
  shortcutsGuide: { permissions: ['sales.shortcuts_guide'], refusal: 'ليس لديك صلاحية عرض دليل الاختصارات' },
  customizeShortcuts: { permissions: ['sales.customize_shortcuts'], refusal: 'ليس لديك صلاحية تخصيص الاختصارات' },
  switchCashier: { permissions: ['sales.switch_cashier'], refusal: 'ليس لديك صلاحية تبديل الكاشير' },
  scale: { permissions: ['sales.scale'], refusal: 'ليس لديك صلاحية استخدام ميزان الأصناف' },
  clearCart: { permissions: ['sales.clear_cart'], refusal: 'ليس لديك صلاحية إفراغ السلة' },
  hold: { permissions: ['sales.hold_invoice'], refusal: 'ليس لديك صلاحية تعليق واسترجاع الفواتير' },
  shiftReport: { permissions: ['shifts.view_report', 'shifts.manage', 'can_manage_shifts'], refusal: 'ليس لديك صلاحية عرض تقرير الوردية' },
  backHome: { permissions: ['dashboard.view', 'reports.view'], refusal: 'حسابك مخصص لنقاط البيع فقط' },
} as const satisfies Record<string, TillTool>;

export type TillToolId = keyof typeof TILL_TOOLS;

/** Null when the cashier may use the tool, else the refusal to show. */
export function toolRefusal(tool: TillToolId, can: (permission: string) => boolean): string | null {
  const t: TillTool = TILL_TOOLS[tool];
  return t.permissions.some(can) ? null : t.refusal;
}
