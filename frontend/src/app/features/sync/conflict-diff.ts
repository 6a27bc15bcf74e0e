import { OutboxJob } from '../../offline/store/job-row';

type Doc = Record<string, unknown>;

export interface ConflictDiffRow {
  field: string;
  label: string;
  localValue: string;
  serverValue: string;
}

export const MAX_DIFF_ROWS = 12;

const SKIPPED = new Set(['id', 'entity_id', 'created_at', 'client_uuid', 'edit_client_uuid', 'local_replacement_id', 'expected_updated_at', 'recorded_on_device']);
const NAME_KEYS: Record<string, string> = { fund: 'fund_name', client: 'client_name', supplier: 'supplier_name', warehouse: 'warehouse_name', category: 'category_name' };
const METHOD_KEYS = new Set(['payment_method', 'payment_type', 'refund_method']);
const METHOD_LABELS: Record<string, string> = {
  cash: 'نقدي', bank: 'حساب بنكي', card: 'بطاقة', bank_transfer: 'تحويل بنكي', credit: 'آجل', mixed: 'متعدد', clearing: 'مقاصة', offset: 'مقاصّة',
};

export const FIELD_LABELS: Readonly<Record<string, string>> = {
  client_name: 'اسم الزبون', supplier_name: 'اسم المورد', fund_name: 'اسم الصندوق', product_name: 'اسم الصنف', name: 'الاسم', phone: 'الهاتف',
  email: 'البريد الإلكتروني', address: 'العنوان', notes: 'الملاحظات', note: 'الملاحظة', amount: 'المبلغ', total_amount: 'الإجمالي', discount: 'الخصم',
  discount_amount: 'الخصم', rounding: 'التقريب', paid_cash: 'المدفوع نقداً', paid_bank: 'المدفوع بنكياً', sale_price: 'سعر البيع', purchase_price: 'سعر الشراء',
  stock_quantity: 'الكمية بالمخزون', min_stock_alert: 'حد تنبيه المخزون', debt_limit: 'سقف الدين', credit_limit: 'الحد الائتماني', opening_balance: 'الرصيد الافتتاحي',
  payment_method: 'وسيلة الدفع', payment_type: 'طريقة الدفع', refund_method: 'طريقة الاسترداد', payment_date: 'تاريخ السند', sale_date: 'تاريخ الفاتورة',
  purchase_date: 'تاريخ الشراء', return_date: 'تاريخ المرتجع', due_date: 'تاريخ الاستحقاق', reference_number: 'رقم المرجع', purchaser: 'اسم المشتري',
  client: 'الزبون', supplier: 'المورد', fund: 'الصندوق', warehouse: 'المستودع', category: 'التصنيف', unit: 'الوحدة', barcode: 'الباركود',
  is_active: 'الحالة (نشط)', allow_negative_balance: 'السماح بالسالب', items: 'البنود', payments: 'الدفعات', lines: 'السطور', updated_at: 'آخر تحديث على الخادم',
};

const isDoc = (v: unknown): v is Doc => !!v && typeof v === 'object' && !Array.isArray(v) && !(typeof FormData !== 'undefined' && v instanceof FormData);

/** A value as the comparison shows it. */
export function shownValue(key: string, v: unknown): string {
  if (v === undefined) return '—';
  if (v === null || v === '') return 'فارغ';
  if (typeof v === 'boolean') return v ? 'نعم' : 'لا';
  if (Array.isArray(v)) return `${v.length} بنود`;
  if (typeof v === 'object') return JSON.stringify(v);
  if (METHOD_KEYS.has(key) && typeof v === 'string') return METHOD_LABELS[v] ?? v;
  return String(v);
}

function serverSide(job: OutboxJob): Doc {
  if (!job.server_snapshot_json) return {};
  try {
    const parsed = JSON.parse(job.server_snapshot_json);
    if (!isDoc(parsed)) return {};
    return isDoc(parsed['current']) ? parsed['current'] : parsed;
  } catch {
    return {};
  }
}

/** The fields a conflicted job changed against the server's current version (at most 12). */
export function conflictDiffRows(job: OutboxJob): ConflictDiffRow[] {
  const local = isDoc(job.payload) ? job.payload : {};
  const server = serverSide(job);
  const keys = [...new Set([...Object.keys(local), ...Object.keys(server)])].filter((k) => {
    if (SKIPPED.has(k)) return false;
    const name = NAME_KEYS[k];
    return !(name && (name in local || name in server));
  });
  const kept = keys.filter((k) => (k in local && k in server ? shownValue(k, local[k]) !== shownValue(k, server[k]) : k in local));
  if ('updated_at' in server && !kept.includes('updated_at')) kept.push('updated_at');
  return kept.slice(0, MAX_DIFF_ROWS).map((field) => ({
    field,
    label: FIELD_LABELS[field] ?? field,
    localValue: field === 'updated_at' ? job.expected_updated_at || 'غير محدد' : shownValue(field, local[field]),
    serverValue: field in server ? shownValue(field, server[field]) : '—',
  }));
}
