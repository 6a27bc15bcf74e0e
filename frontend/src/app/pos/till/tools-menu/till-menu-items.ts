import { TillReturns } from '../../returns/till-returns';
import { TillLastSale } from '../till-last-sale';
import { QuickExpenseDialog } from '../quick-expense/quick-expense-dialog';
import { TillShiftTools } from '../tools/till-shift-tools';
import { KitDialogService, TouchKeypadState } from '../../../shared';
import { FundOrderDialog } from '../dialogs/fund-order-dialog';
import { TillToolActions } from '../tools/till-tool-actions';
import { TillMenuItem } from './till-menu-item';

/**
 * Every entry of the till's tools menu. A new tool adds its entry here
 * (one line, its own file for the rest).
 */
export const TILL_MENU_ITEMS: readonly TillMenuItem[] = [
  { id: 'reprint-last', label: 'طباعة آخر فاتورة', order: 110, tool: 'reprintLast', run: (i) => i.get(TillLastSale).reprint() },
  { id: 'cancel-last', label: 'إلغاء آخر فاتورة', order: 120, tool: 'cancelLast', run: (i) => i.get(TillLastSale).cancelLast() },
  { id: 'return', label: 'مرتجع', order: 130, tool: 'return', run: (i) => i.get(TillReturns).openReturn() },
  { id: 'free-return', label: 'مرتجع بلا فاتورة', order: 140, tool: 'returnWithoutInvoice', run: (i) => i.get(TillReturns).openFreeReturn() },
  { id: 'last-sales', label: 'آخر عمليات البيع', order: 100, tool: 'lastSales', run: (i) => i.get(TillToolActions).lastSales() },
  { id: 'drawer-movement', label: 'حركة الدرج', order: 210, tool: 'cashMovement', run: (i) => i.get(TillToolActions).drawerMovement() },
  { id: 'quick-expense', label: 'مصروف سريع', order: 215, tool: 'quickExpense', run: (i) => i.get(KitDialogService).open(QuickExpenseDialog) },
  { id: 'open-shift', label: 'فتح وردية', order: 220, tool: null, run: (i) => i.get(TillShiftTools).open() },
  { id: 'close-shift', label: 'إغلاق الوردية ومطابقة النقدية', order: 230, tool: null, run: (i) => i.get(TillShiftTools).close() },
  { id: 'shift-report', label: 'تقرير الوردية', order: 240, tool: 'shiftReport', run: (i) => i.get(TillShiftTools).report() },
  { id: 'fund-order', label: 'ترتيب الحسابات والمحافظ', order: 250, tool: null, run: (i) => i.get(KitDialogService).open(FundOrderDialog) },
  { id: 'damage', label: 'تسجيل تالف', order: 310, tool: null, run: (i) => i.get(TillToolActions).damage() },
  { id: 'switch-cashier', label: 'تبديل الكاشير', order: 430, tool: 'switchCashier', run: (i) => i.get(TillToolActions).switchCashier() },
  { id: 'scale', label: 'ميزان الأصناف', order: 320, tool: 'scale', run: (i) => i.get(TillToolActions).scale() },
  { id: 'calculator', label: 'الآلة الحاسبة', order: 410, tool: 'calculator', run: (i) => i.get(TillToolActions).calculator() },
  { id: 'touch-keypad', label: 'لوحة الأرقام العائمة', order: 415, tool: null, run: (i) => i.get(TouchKeypadState).toggle() },
  { id: 'back-home', label: 'الرجوع للرئيسية', order: 490, tool: 'backHome', run: (i) => i.get(TillToolActions).backHome() },
  {
    id: 'employee-credit', label: 'بيع آجل لموظف', order: 420, tool: null, shownWhen: (can) => can('sales.employee_credit'),
    run: (i) => i.get(TillToolActions).employeeCredit(),
  },
];
