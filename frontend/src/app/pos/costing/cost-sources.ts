/** One cost lot of a product on the shelf, as the server lists them (oldest first). */
export interface CostLot {
  id: number | string;
  movement_type?: string;
  movement_type_label?: string;
  source_label?: string;
  source_number?: string;
  date?: string;
  quantity: string;
  original_quantity?: string;
  unit_cost: string;
  is_opening_stocktake?: boolean;
}

export const COST_SOURCES_OFFLINE = 'مصادر التكلفة تحتاج اتصالاً بالخادم.';
export const COST_SOURCES_MESSAGE = 'الشرائح بترتيب البيع: الأقدم يُباع أوّلاً، وكل شريحة بالمستند الذي أدخلها. ✎ = جرد افتتاحي تُصحَّح تكلفته.';
export const COST_SOURCES_NONE = 'لا شرائح تكلفة مسجّلة لهذا الصنف — التكلفة من سعر الشراء المسجّل عليه.';

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** "مشتريات PUR-0003 · 11/02 ✎": the movement's label, its document, its day and month, and the mark of a correctable lot. */
export function lotLabel(lot: CostLot): string {
  let label = text(lot.movement_type_label) || text(lot.source_label) || 'حركة';
  if (text(lot.source_number)) label += ` ${text(lot.source_number)}`;
  const day = /^(\d{4})-(\d{2})-(\d{2})/.exec(text(lot.date));
  if (day) label += ` · ${day[3]}/${day[2]}`;
  if (lot.is_opening_stocktake) label += ' ✎';
  return label;
}

/** The opening lots whose cost may be corrected, the dearest first. */
export function correctableLots(lots: readonly CostLot[]): CostLot[] {
  return lots.filter((l) => l.is_opening_stocktake).sort((a, b) => Number(b.unit_cost) - Number(a.unit_cost));
}

/** The outcome of a correction as the cashier reads it; `correction` is the reply's `sold_cost_correction`. */
export function revalueDoneText(quantity: string, oldCost: string, newCost: string, correction: number, money: (x: number) => string): string {
  const head = `صُحّحت تكلفة ${quantity} من ${oldCost} إلى ${newCost}، وأُعيد بناء شرائح الصنف وقيده.`;
  if (!correction) return head;
  const what = correction > 0 ? `رُدّ ${money(correction)} من` : `أُضيف ${money(-correction)} إلى`;
  return `${head} وما بيع منها قبل التصحيح: ${what} تكلفة المبيعات بقيدٍ بتاريخ اليوم.`;
}

/** The server's `error` or `unit_cost` text (a list gives its first), else the default. */
export function revalueErrorText(error: unknown): string {
  const body = (error as { error?: unknown })?.error;
  if (body && typeof body === 'object') {
    for (const f of ['error', 'unit_cost']) {
      const v = (body as Record<string, unknown>)[f];
      const t = Array.isArray(v) ? v[0] : v;
      if (typeof t === 'string' && t.trim()) return t;
    }
  }
  return 'تعذّر تصحيح التكلفة.';
}
