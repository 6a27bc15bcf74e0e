import { MoneyDecimals, moneyToText } from '../../core/money';
import { money } from '../effects/effect';
import { OutboxJob } from '../store/job-row';

type Doc = Record<string, unknown>;

const CANCEL_TEXTS: Record<string, string> = {
  sale_return_cancel: 'إلغاء مردود مبيعات', payment_cancel: 'إلغاء سند زبون', supplier_payment_cancel: 'إلغاء سند مورد',
  purchase_cancel: 'إلغاء فاتورة شراء', purchase_return_cancel: 'إلغاء مردود مشتريات', expense_cancel: 'إلغاء سند مصروف',
  fund_transfer_cancel: 'إلغاء تحويل بين الصناديق', fund_deposit_cancel: 'إلغاء إيداع صندوق', stock_transfer_cancel: 'إلغاء مناقلة مخزنية',
};

/** One line of the job list: what the job does, money in the shop's currency without grouping. */
export function describeJob(job: OutboxJob, currency: string, decimals: MoneyDecimals): string {
  const p: Doc = job.payload ?? {};
  const m = (v: unknown) => `${moneyToText(money(v), decimals)} ${currency}`.trim();
  const s = (v: unknown, fallback = '') => (v === null || v === undefined || v === '' ? fallback : String(v));
  const plusAmount = (head: string) => (p['amount'] !== undefined && p['amount'] !== null && p['amount'] !== '' ? `${head} بقيمة ${m(p['amount'])}` : head);
  const total = p['total_amount'] ?? p['amount'];
  switch (job.type) {
    case 'sale': return `فاتورة بيع ${m(p['amount'])}` + (p['purchaser'] ? ` — ${s(p['purchaser'])}` : '');
    case 'sale_edit': return `تعديل فاتورة بيع ${m(p['amount'])}`;
    case 'sale_note_edit': return 'تعديل ملاحظة فاتورة بيع';
    case 'sale_return': return `مردود مبيعات بقيمة ${m(total)}`;
    case 'sale_return_edit': return `تعديل مردود مبيعات بقيمة ${m(total)}`;
    case 'payment': return `سند قبض / دفعة بقيمة ${m(p['amount'])}`;
    case 'payment_edit': return plusAmount('تعديل سند زبون');
    case 'payment_note_edit': return 'تعديل ملاحظة سند زبون';
    case 'payment_mixed': return `سند قبض متعدد بقيمة ${m(p['amount'])}`;
    case 'expense': return `سند صرف / مصروف بقيمة ${m(p['amount'])}`;
    case 'expense_edit': return plusAmount('تعديل سند مصروف');
    case 'expense_category': return `تصنيف مصروف جديد — ${s(p['name'], 'بلا اسم')}`;
    case 'expense_category_edit': return `تعديل تصنيف مصروف — ${s(p['name'], 'بلا اسم')}`;
    case 'supplier_payment': return `دفعة لمورد بقيمة ${m(p['amount'])}`;
    case 'supplier_payment_edit': return plusAmount('تعديل سند مورد');
    case 'supplier_payment_mixed': return 'دفعة مختلطة لمورد';
    case 'client': return `زبون جديد — ${s(p['client_name'])}`;
    case 'client_edit': return `تعديل زبون — ${s(p['client_name'])}`;
    case 'client_price_set': return `سعر خاص لزبون بقيمة ${m(p['price'])}`;
    case 'client_price_delete': return 'حذف سعر خاص لزبون';
    case 'supplier': return `مورد جديد — ${s(p['supplier_name'])}`;
    case 'supplier_edit': return `تعديل مورد — ${s(p['supplier_name'])}`;
    case 'product': return `صنف جديد — ${s(p['product_name'])}`;
    case 'product_edit': return `تعديل صنف — ${s(p['product_name'])}`;
    case 'product_category': return `تصنيف أصناف جديد — ${s(p['name'])}`;
    case 'product_category_edit': return `تعديل تصنيف أصناف — ${s(p['name'])}`;
    case 'fund': return `صندوق جديد — ${s(p['fund_name'])}`;
    case 'fund_edit': return `تعديل صندوق — ${s(p['fund_name'])}`;
    case 'fund_transfer': return `تحويل مالي بين الصناديق بقيمة ${m(p['amount'])}`;
    case 'fund_deposit': return `إيداع في صندوق بقيمة ${m(p['amount'])}`;
    case 'purchase': return `فاتورة شراء بقيمة ${m(p['amount'])}`;
    case 'purchase_edit': return plusAmount('تعديل فاتورة شراء');
    case 'purchase_return': return `مردود مشتريات بقيمة ${m(total)}`;
    case 'purchase_return_edit': return `تعديل مردود مشتريات بقيمة ${m(total)}`;
    case 'stock_movement': return `حركة مخزنية (${s(p['movement_type'])})`;
    case 'stock_transfer': case 'inventory_transfer': return 'تحويل مخزني بين الفروع';
    case 'stocktake': return 'جلسة جرد مخزني' + (p['name'] ? ` — ${s(p['name'])}` : '');
    case 'journal_entry': return `قيد محاسبي يدوي — ${s(p['description'])}`;
    case 'cheque': return `حركة شيك (${s(p['cheque_number'])})`;
    case 'cheque_edit': return `تعديل شيك (${s(p['cheque_number'])})`;
    case 'cheque_clear': return 'تحصيل / صرف شيك';
    case 'cheque_bounce': return 'تسجيل ارتداد شيك';
    case 'cheque_endorse': return 'تظهير شيك لمورّد';
    case 'note_create': return `ملاحظة عامة — ${[...s(p['text'])].slice(0, 40).join('')}`;
    case 'note_delete': return 'حذف ملاحظة عامة';
    case 'attendance_check_in': return 'تسجيل حضور' + (p['check_in'] ? ` (${[...s(p['check_in'])].slice(0, 5).join('')})` : '');
    case 'attendance_check_out': return 'تسجيل انصراف' + (p['check_out'] ? ` (${[...s(p['check_out'])].slice(0, 5).join('')})` : '');
    case 'shift_open': return `فتح وردية برصيد افتتاحي ${m(p['opening_float'])}`;
    case 'shift_close': return `إغلاق وردية بمبلغ معدود ${m(p['counted_cash'])}`;
    case 'cash_movement': return `${p['movement_type'] === 'add' ? 'إضافة نقد للدرج' : 'تسليم نقد للخزنة'} بقيمة ${m(p['amount'])}`;
    case 'sale_cancel': return 'إلغاء فاتورة بيع' + (p['reason'] ? ` — ${s(p['reason'])}` : '');
    default: return CANCEL_TEXTS[job.type] ?? 'عملية غير معروفة';
  }
}
