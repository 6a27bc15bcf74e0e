import { moneyToText, quantize, toThousandthsOr } from '../../core/money';
import { inAppPath } from '../../domain/chat/chat-rules';

export { minScore } from './radar-score';

export function sensitivityMode(s: number): string {
  if (s <= 35) return 'هادئ — الحالات الكبيرة والأهم فقط';
  if (s >= 65) return 'دقيق — يلتقط الفروق الصغيرة أيضاً';
  return 'متوازن — الإعداد الافتراضي للسوق';
}

export const RULE_LABELS: readonly (readonly [string, string])[] = [
  ['S01_CLIENT_AMOUNT_SPIKE', 'سحب أضخم من عادة الزبون'], ['S02_CLIENT_PAYMENT_SHIFT', 'تحوّل مفاجئ للدفع الآجل'], ['S03_CLIENT_CHURN_GAP', 'انقطاع زبون منتظم'],
  ['S04_SALE_QTY_UNIT_TRAP', 'كمية تقارب معامل العبوة'], ['S05_PHANTOM_HIGH_PROFIT', 'ربح مرتفع بشكل غير معتاد'], ['S06_SILENT_BELOW_COST', 'بيع بأقل من التكلفة'],
  ['S07_POST_PRINT_TAMPER', 'تعديل أو إلغاء بعد الطباعة'], ['S08_CASHIER_RETURN_CANCEL_SPIKE', 'ارتفاع المرتجعات أو الإلغاءات'], ['S09_CASHIER_DISCOUNT_SPIKE', 'ارتفاع الخصومات اليدوية'],
  ['S10_RAPID_SPLIT_DOCS', 'تجزئة عمليات متتالية'], ['S11_OFF_HOURS_ACTIVITY', 'حركة خارج ساعات الدوام'], ['P01_UNIT_COST_TRAP', 'فخ سعر الكرتونة والحبّة'],
  ['P02_EXTREME_COST_JUMP', 'قفزة حادة في التكلفة'], ['P03_SILENT_SUPPLIER_INCREASE', 'ارتفاع صامت من المورد'], ['P04_MISSING_USUAL_BONUS', 'غياب البونص أو الخصم المعتاد'],
  ['P05_FUZZY_DUPLICATE_PURCHASE', 'احتمال فاتورة شراء مكرّرة'], ['P06_UNUSUAL_SUPPLIER_PRODUCT', 'صنف غير معتاد للمورد'], ['P07_SUPPLIER_PAYMENT_SHIFT', 'شراء نقدي لمورد آجل'],
  ['P08_OVERSTOCK_DAYS_COVER', 'تكديس مخزون زائد'], ['P09_EXTRA_CHARGES_GAP', 'فجوة مصاريف إضافية في الفاتورة'], ['P10_PURCHASE_RETURN_UNDERPRICED', 'مرتجع شراء بسعر أقل من التكلفة'],
  ['C01_RECEIVING_EXPENSE_NO_PURCHASE', 'مصروف استلام بلا توريد'], ['C02_NEGATIVE_FUND_BALANCE', 'رصيد صندوق سالب'], ['C03_NEGATIVE_STOCK_BALANCE', 'رصيد مخزون سالب'],
  ['C04_SEQUENCE_GAP', 'فجوة في تسلسل الأرقام'], ['C05_ANOMALOUS_DOC_DATE', 'تاريخ مستند غير معتاد'], ['C06_LARGE_MANUAL_JOURNAL', 'تسوية يدوية كبيرة أو فرق مطابقة'],
  ['C07_ROUND_NUMBERS_CLUSTER', 'تكرّر مبالغ مقفولة تماماً'], ['C08_DORMANT_ACCOUNT_WAKEUP', 'حركة مفاجئة على حساب نائم'],
];

/** An alert's rule label: its own, else the table; a code in Arabic script as it is; else the first code it prefixes; else "تنبيه متابعة". */
export function ruleLabel(code: string | null | undefined, own?: string | null): string {
  if (own && own.trim()) return own;
  const c = (code ?? '').trim();
  if (!c) return 'تنبيه متابعة';
  const exact = RULE_LABELS.find(([k]) => k === c);
  if (exact) return exact[1];
  if (/[\u0600-\u06FF]/.test(c)) return c;
  return RULE_LABELS.find(([k]) => k.startsWith(`${c}_`))?.[1] ?? 'تنبيه متابعة';
}

/** "الآن", "منذ <n> د", "منذ <n> س", "منذ <n> ي" against the server-corrected now. */
export function relativeTime(iso: string, now: number): string {
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return '';
  const min = Math.floor(Math.max(0, now - t) / 60_000);
  if (min < 1) return 'الآن';
  if (min < 60) return `منذ ${min} د`;
  const h = Math.floor(min / 60);
  if (h < 24) return `منذ ${h} س`;
  return `منذ ${Math.floor(h / 24)} ي`;
}

export const EVIDENCE_LABELS: Record<string, string> = {
  amount: 'المبلغ', invoice_amount: 'مبلغ الفاتورة', expected_net: 'الصافي المتوقع', items_sum: 'مجموع البنود', discount_amount: 'مبلغ الخصم', gap_amount: 'الفرق المالي',
  gap_pct: 'نسبة الفرق', payment_type: 'طريقة الدفع', payment_method: 'وسيلة الدفع', supplier_name: 'المورد', client_name: 'الزبون', product_name: 'الصنف',
  cashier_name: 'الكاشير', fund_name: 'الصندوق', fund_type: 'نوع الصندوق', balance: 'الرصيد', stock_quantity: 'الكمية بالمخزون', base_unit: 'الوحدة الأساسية',
  usual_cost: 'التكلفة المعتادة', actual_cost: 'التكلفة الفعلية', usual_base_cost: 'التكلفة الأساسية المعتادة', new_base_cost: 'التكلفة الأساسية الجديدة',
  sale_price: 'سعر البيع', sells_at_loss: 'يباع بخسارة', pack_factor: 'معامل العبوة', conversion_factor: 'معامل التحويل', matched_unit: 'الوحدة المطابقة',
  affected_client_prices: 'أسعار الزبائن المتأثرة', affected_client_prices_count: 'عدد أسعار الزبائن المتأثرة', original_amount: 'المبلغ الأصلي', new_amount: 'المبلغ الجديد',
  minutes_after_print: 'الدقائق بعد الطباعة', usual_median: 'القيمة المعتادة', usual_p95: 'الحد الأعلى المعتاد', actual_amount: 'المبلغ الفعلي', ratio: 'النسبة',
  sample_count: 'عدد العينات', new_margin_pct: 'هامش الربح الجديد', increase_pct: 'نسبة الزيادة', expense_amount: 'مبلغ المصروف', purchases_today: 'مشتريات اليوم',
  days_cover: 'أيام التغطية', days_since_last: 'أيام منذ آخر حركة', usual_cycle_days: 'الدورة المعتادة بالأيام', cashier_rate_pct: 'نسبة الكاشير',
  peer_rate_pct: 'نسبة الزملاء', line_total: 'إجمالي السطر', loss_amount: 'مبلغ الخسارة', drop_pct: 'نسبة الانخفاض', return_price: 'سعر الإرجاع',
  last_net_base_cost: 'آخر تكلفة صافية', local_time: 'الوقت المحلي', sync_gap_hours: 'ساعات فجوة المزامنة', usual_credit_pct: 'نسبة الآجل المعتادة',
  usual_bonus_pct: 'نسبة البونص المعتادة', usual_discount_rate_pct: 'نسبة الخصم المعتادة', usual_median_discount_pct: 'متوسط الخصم المعتاد',
  cashier_discount_pct: 'خصم الكاشير', peer_discount_pct: 'خصم الزملاء', discounted_sales: 'المبيعات المخصومة', discount_total: 'إجمالي الخصومات',
  total_sales: 'إجمالي المبيعات', affected_amount: 'المبلغ المتأثر', other_ref: 'المستند الآخر', other_date: 'تاريخ المستند الآخر', other_amount: 'مبلغ المستند الآخر',
  item_similarity_pct: 'نسبة تشابه البنود', expense_date: 'تاريخ المصروف', category: 'التصنيف', allow_negative_balance: 'يسمح بالرصيد السالب', print_count: 'عدد مرات الطباعة',
};

const PAYMENT_LABELS: Record<string, string> = {
  cash: 'نقدي (كاش)', card: 'بطاقة', bank_transfer: 'تحويل بنكي / محفظة', bank: 'إيداع / شيك', credit: 'آجل (ذمم)', clearing: 'مقاصة', mixed: 'دفع متعدد',
};
const MONEY_FIELDS = new Set(['amount', 'balance', 'usual_cost', 'actual_cost', 'usual_base_cost', 'new_base_cost', 'sale_price', 'usual_median', 'usual_p95',
  'return_price', 'last_net_base_cost', 'items_sum', 'expected_net']);

const isMoneyField = (k: string) => MONEY_FIELDS.has(k) || k.endsWith('_amount') || k.endsWith('_total');

/** A plain number with at most two decimals. */
function plainNumber(n: number): string {
  return String(Math.round(n * 100) / 100);
}

function evidenceValue(key: string, v: unknown, money: (v: unknown) => string): string {
  if (v === null || v === undefined || v === '') return '';
  if (typeof v === 'boolean') return v ? 'نعم' : 'لا';
  if ((key === 'payment_type' || key === 'payment_method') && typeof v === 'string') return PAYMENT_LABELS[v] ?? v;
  if (Array.isArray(v)) {
    return v.map((x) => (x && typeof x === 'object' && 'warehouse' in x ? `${(x as Record<string, unknown>)['warehouse']}: ${(x as Record<string, unknown>)['quantity']}` : String(x))).join('، ');
  }
  if (isMoneyField(key)) return money(v);
  const suffix = key.endsWith('_pct') ? '%' : '';
  if (typeof v === 'number') return plainNumber(v) + suffix;
  if (typeof v === 'string' && /^-?\d+\.\d{3,}$/.test(v)) return plainNumber(Number(v)) + suffix;
  return String(v) + suffix;
}

/** The evidence rows of an alert: its own display list, else its evidence through the field labels. */
export function evidenceRows(alert: { evidence_display?: unknown; evidence?: unknown }, money: (v: unknown) => string): { label: string; value: string }[] {
  if (Array.isArray(alert.evidence_display) && alert.evidence_display.length) {
    return alert.evidence_display
      .filter((r): r is { label: unknown; value: unknown } => !!r && typeof r === 'object')
      .map((r) => ({ label: String(r.label ?? ''), value: r.value === null || r.value === undefined ? '' : String(r.value) }))
      .filter((r) => r.label && r.value);
  }
  const ev = alert.evidence && typeof alert.evidence === 'object' ? (alert.evidence as Record<string, unknown>) : {};
  return Object.entries(ev)
    .filter(([k]) => k in EVIDENCE_LABELS)
    .map(([k, v]) => ({ label: EVIDENCE_LABELS[k], value: evidenceValue(k, v, money) }))
    .filter((r) => r.value !== '');
}

/** Where an alert's source opens: the till's routes go to the sale's page (or the daily sales, or home); other routes only as in-app paths. */
export function sourceRoute(route: unknown, sourceId: unknown, can: (code: string) => boolean): string | null {
  const path = inAppPath(route);
  if (!path) return null;
  if (path.startsWith('/sales/pos')) {
    if (can('sales.edit') && sourceId !== null && sourceId !== undefined && sourceId !== '') return `/sales/${encodeURIComponent(String(sourceId))}/edit`;
    return can('reports.view') ? '/reports/daily-sales' : '/';
  }
  return path;
}

/** The learning request: seasonal ones carry 30, 60 or 90 days; a ceiling only when it is a positive number. */
export function learnBody(scope: 'permanent' | 'seasonal', days: number, ceiling: string, note: string): { scope: string; expires_days: number | null; ceiling_value: number | null; note: string } {
  const c = Number(String(ceiling ?? '').trim());
  return {
    scope,
    expires_days: scope === 'seasonal' ? ([30, 60, 90].includes(days) ? days : 30) : null,
    ceiling_value: String(ceiling ?? '').trim() !== '' && Number.isFinite(c) && c > 0 ? c : null,
    note: note.trim(),
  };
}

/** A days filter: positive whole numbers only, else none. */
export function daysFilter(v: unknown): number | null {
  const n = Number(v);
  return Number.isInteger(n) && n > 0 ? n : null;
}

/** The minimum material amount at the shop's decimals, through the money helper (not negative, "20.00" style). */
export function materialAmountText(v: unknown, decimals: number): string | null {
  const t = toThousandthsOr(typeof v === 'string' ? v.trim() : v, -1);
  if (t < 0) return null;
  return moneyToText(quantize(t, decimals), decimals);
}

export const OPERATION_LABELS: Record<string, string> = {
  sale: 'بيعة', sale_return: 'مرتجع بيع', payment: 'سند قبض', purchase: 'فاتورة شراء', purchase_return: 'مرتجع شراء', supplier_payment: 'سند صرف',
  expense: 'مصروف', transfer: 'تحويل بين صندوقين',
};

export function operationLabel(type: string, cancelled: boolean): string {
  const l = OPERATION_LABELS[type] ?? 'عملية';
  return cancelled ? `إلغاء ${l}` : l;
}

export const COST_STATUS_LABELS: Record<string, string> = { exact: 'تكلفة دقيقة', estimated: 'تكلفة تقديرية', partial: 'تكلفة ناقصة', uncosted: 'بلا تكلفة' };

export function marginText(v: unknown): string {
  const n = Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(n) ? '' : `${Math.round(n * 10) / 10}%`;
}

/** The operation filters as sent: no empty or "all" values, radar notes as "1", custom dates with "all". */
export function operationParams(f: Record<string, string | boolean>, paging?: { page: number; pageSize: number }): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(f)) {
    if (k === 'radar_only') {
      if (v === true) out[k] = '1';
      continue;
    }
    if (k === 'date_range' && v === 'custom') {
      out['date_range'] = 'all';
      continue;
    }
    if ((k === 'date_from' || k === 'date_to') && f['date_range'] !== 'custom') continue;
    if (typeof v === 'string' && v !== '' && v !== 'all') out[k] = v;
  }
  if (paging) {
    out['page'] = String(paging.page);
    out['page_size'] = String(paging.pageSize);
  }
  return out;
}

/** The document preview's kind of an operation of the log; none for a fund transfer or an unknown type. */
export function previewKindOf(type: unknown): string | null {
  const kinds: Record<string, string> = {
    sale: 'sale', sale_return: 'sale_return', purchase: 'purchase', purchase_return: 'purchase_return',
    payment: 'client_payment', supplier_payment: 'supplier_payment', expense: 'expense',
  };
  return kinds[String(type ?? '')] ?? null;
}
