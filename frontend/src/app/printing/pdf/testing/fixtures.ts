import { DEFAULT_REGIONAL } from '../../../core/regional/regional-settings';
import { CashAuditPayload } from '../../../domain/shifts/cash-audit/cash-audit-layout';
import { DEFAULT_BRANDING, DocRecord, DocumentContext } from '../documents/document-context';

/** 2026-03-14 09:30 in Hebron. */
export const FIXED_NOW = Date.parse('2026-03-14T07:30:00Z');

export function fixedContext(paper: '80mm' | '58mm' = '80mm', decimals = 2): DocumentContext {
  return {
    now: FIXED_NOW, paper, decimals,
    branding: {
      ...DEFAULT_BRANDING, storeName: 'سوبرماركت الأمل', phone: '0599123456', address: 'رام الله — شارع الإرسال',
      taxNumber: '562114870', accent: '#0F766E', poweredBy: 'كستو', showCertifiedLabel: true,
      regional: { ...DEFAULT_REGIONAL },
    },
  };
}

export const SALE: DocRecord = {
  id: 41, serial: 'S-1024', client_name: 'محمد أحمد', sale_date: '2026-03-14T07:10:00Z', payment_type: 'mixed',
  fund_name: 'الصندوق الرئيسي', created_by_name: 'سارة',
  items: [
    { product_name: 'قهوة عربية 250 غ', quantity: 2, price: '25.00', total_price: '50.00', unit_name: 'حبة' },
    { product_name: 'حليب طازج (1 لتر)', quantity: 1.5, price: '6.00', total_price: '9.00', unit_name: 'كرتونة' },
    { product_name: 'Nescafe Gold', quantity: 1, price: '31.50', total_price: '31.50' },
  ],
  amount: '85.50', discount: '5.00', rounding: '0', currency_code: 'ILS',
  payments: [
    { payment_method: 'cash', amount: '60.50', fund_name: 'الصندوق الرئيسي', return_amount: '0' },
    { payment_method: 'card', amount: '25.00', fund_name: 'فيزا', reference_number: 'TX-7781' },
  ],
  note: 'التوصيل بعد الساعة 5 مساءً — يقبل الدفع بـ \u20c1', received_amount: '100.00', change_amount: '39.50',
  client_balance_before: '120.00', account_payment: '20',
};

export const SALE_RETURN: DocRecord = {
  serial: 'R-88', client_name: 'محمد أحمد', return_date: '2026-03-14T08:00:00Z', refund_method: 'credit', created_by_name: 'سارة',
  items: [
    { product_name: 'قهوة عربية 250 غ', quantity: 1, price: '25.00', total_price: '25.00', sale_serial: 'S-1024' },
    { product_name: 'عصير برتقال', quantity: 2, price: '7.50', total_price: '14.00', sale_serial: 'S-1030', discount: '1.00' },
  ],
  amount: '39.00', client_balance_before: '100.00', reason: 'تغليف تالف', note: 'أعيد المبلغ إلى حساب الزبون',
};

export const PURCHASE: DocRecord = {
  serial: 'PU-310', supplier_name: 'شركة النور للتوزيع', purchase_date: '2026-03-13', supplier_invoice_number: 'INV-5521',
  payment_type: 'credit', warehouse_name: 'المستودع الرئيسي', created_by_name: 'خالد', amount: '1180.00', discount: '20.00', paid_amount: '500.00',
  items: [
    { product_name: 'أرز بسمتي 5 كغ', quantity: 20, cost: '38.00', total_price: '760.00', expiry_date: '2027-01-31' },
    { product_name: 'زيت زيتون 1 لتر', quantity: 10, cost: '44.00', total_price: '440.00', warehouse_name: 'مخزن الزيوت' },
  ],
};

export const VOUCHER: DocRecord = {
  type: 'payment', serial: 'PAY-0001', partyName: 'اسم المستفيد', party: 'supplier', amount: '1250.00', method: 'cash',
  fundName: 'الصندوق الرئيسي', date: '2026-03-14', createdBy: 'سارة', notes: 'دفعة من الحساب ₪ نقداً', balanceBefore: '3000.00', balanceAfter: '1750.00',
};

export const SHIFT: DocRecord = {
  id: 57, cashier_name: 'سارة', opened_at: '2026-03-14T05:00:00Z', closed_at: '2026-03-14T13:00:00Z',
  opening_balance: '200.00', cash_sales: '1450.50', bank_sales: '600.00', credit_sales: '120.00', cash_in: '50.00', cash_out: '80.00',
  sales_count: 43, expected_cash: '1620.50', counted_cash: '1610.00',
};

export const KITCHEN_TICKET: DocRecord = {
  station_name: 'المطبخ الساخن', table_label: 'طاولة 7', round: 2, order_code: 'T7-15', waiter_name: 'أحمد',
  items: [
    { product_name: 'منسف لحم', quantity: 2, modifiers: ['لبن إضافي'], note: 'بدون صنوبر' },
    { product_name: 'شوربة عدس', quantity: 1 },
  ],
};

export const PRE_BILL: DocRecord = {
  table_label: 'طاولة 7', order_code: 'T7-15', waiter_name: 'أحمد', guests: 4, service_percent: 10, service_amount: '9.00', discount: '0',
  items: [
    { product_name: 'منسف لحم', quantity: 2, price: '35.00', total_price: '70.00' },
    { product_name: 'شوربة عدس', quantity: 1, price: '12.00', total_price: '12.00' },
    { product_name: 'عصير ليمون', quantity: 1, price: '8.00', total_price: '8.00', is_void: true },
  ],
};

export const EXPENSE: DocRecord = {
  id: 88, serial: 'EXP-0311', categoryName: 'كهرباء', amount: '-245.50', fundName: 'الصندوق الرئيسي', date: '2026-03-14T06:45:00Z',
  createdBy: 'سارة', shiftNumber: 57, description: 'فاتورة كهرباء شهر شباط (عداد 2)',
};

/** A period whose cash expenses are more than a table keeps: 18 rows, the other two folded into one. */
export const CASH_AUDIT: CashAuditPayload = {
  sales: { cash: '1450.50', bank: '600.00', credit: '120.00', clearing: '0', net: '2170.50', exchange_in: '3.25', exchange_out: '0' },
  expenses: { cash: '210.00', bank: '95.00' }, payroll: { cash: '150.00' }, suppliers: { cash: '300.00', bank: '420.00' },
  collections: { cash: '80.00', bank: '40.00' }, remaining: { cash: '870.50', bank: '125.00' },
  meta: {
    store_name: 'سوبرماركت الأمل', period: '2026-03-14', day_name: 'السبت', audit_number: 'CA-20260314', approver: 'سامر الإداري',
    extracted_at: '2026-03-14T16:00:00Z', shops: [], shift_note: 'تسليم الدرج للمناوب المسائي',
  },
  details: {
    cash_expenses: Array.from({ length: 20 }, (_, i) => ({ shop_name: '', category: i % 2 ? 'ضيافة' : 'نظافة', statement: `بند ${i + 1}`, note: '', amount: '10.50' })),
    bank_expenses: [{ shop_name: '', bank: 'بنك فلسطين', statement: 'اشتراك إنترنت', amount: '95.00' }],
    payroll: [{ shop_name: '', employee: 'أحمد يوسف', type: 'سلفة', amount: '150.00' }],
    suppliers: [{ shop_name: '', supplier: 'شركة الريحان', reference: 'PAY-0042', payment_method: 'نقدي', amount: '300.00' }],
  },
  by_currency: [{ currency_code: 'ILS', remaining_cash: '870.50', remaining_bank: '125.00', sales_net: '2170.50' }, { currency_code: 'USD', remaining_cash: '40.00', remaining_bank: '0', sales_net: '40.00' }],
};
