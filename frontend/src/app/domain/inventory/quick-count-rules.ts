export type ReasonId = 'unitemized_sale' | 'damage' | 'expired' | 'loss' | 'internal_use' | 'unrecorded_purchase' | 'unrecorded_return' | 'count_error';

/** Each reason with the direction of difference it explains (−1 a shortage, 1 a surplus, 0 both). */
export const REASONS: readonly { id: ReasonId; label: string; direction: -1 | 0 | 1 }[] = [
  { id: 'unitemized_sale', label: 'بيع غير مفصّل', direction: -1 }, { id: 'damage', label: 'تالف', direction: -1 },
  { id: 'expired', label: 'منتهي الصلاحية', direction: -1 }, { id: 'loss', label: 'فقد أو عجز غير مفسَّر', direction: -1 },
  { id: 'internal_use', label: 'استهلاك المحل', direction: -1 }, { id: 'unrecorded_purchase', label: 'بضاعة بلا فاتورة شراء', direction: 1 },
  { id: 'unrecorded_return', label: 'مرتجع زبون غير مسجّل', direction: 1 }, { id: 'count_error', label: 'خطأ عدّ أو إدخال سابق', direction: 0 },
];

export interface ReasonRow {
  reason: ReasonId;
  quantity: number;
}

const r3 = (n: number) => Math.round(n * 1000) / 1000;
export const labelOf = (id: string) => REASONS.find((r) => r.id === id)?.label ?? id;

/** The reasons still offered: those of the difference's direction not used yet. */
export function offeredReasons(difference: number, rows: readonly ReasonRow[]): typeof REASONS {
  if (difference === 0) return [];
  const direction = difference < 0 ? -1 : 1;
  return REASONS.filter((r) => (r.direction === direction || r.direction === 0) && !rows.some((x) => x.reason === r.id));
}

/** A reason added takes what is left of the difference; with nothing left it takes over the "loss" row, which goes. */
export function addReason(rows: readonly ReasonRow[], reason: ReasonId, difference: number): ReasonRow[] {
  const left = r3(Math.abs(difference) - rows.reduce((s, x) => s + x.quantity, 0));
  if (left > 0) return [...rows, { reason, quantity: left }];
  const loss = rows.find((x) => x.reason === 'loss');
  if (loss) return [...rows.filter((x) => x !== loss), { reason, quantity: loss.quantity }];
  return [...rows, { reason, quantity: 0 }];
}

/** What stops a submission, or null. */
export function quickCountProblem(counted: number | null, difference: number, rows: readonly ReasonRow[]): string | null {
  if (counted === null) return 'أدخل الكمية المعدودة';
  if (counted < 0 || rows.some((x) => x.quantity < 0)) return 'لا تكون الكميات سالبة';
  if (difference !== 0 && r3(rows.reduce((s, x) => s + x.quantity, 0)) > r3(Math.abs(difference))) return 'مجموع الأسباب أكبر من الفرق';
  return null;
}

const n3 = (n: number) => String(r3(Math.abs(n)));

/** The message after a quick count. */
export function quickCountMessage(name: string, warehouse: string | null, counted: number, unit: string, difference: number, parts: readonly { label?: string; quantity: string | number }[]): string {
  let text = `جُرد «${name}»`;
  if (warehouse) text += ` في «${warehouse}»`;
  text += `: ${n3(counted)} ${unit}`;
  if (difference === 0) return `${text} — مطابق`;
  text += difference > 0 ? ` — زيادة ${n3(difference)}` : ` — عجز ${n3(difference)}`;
  const named = parts.filter((p) => p.label);
  if (named.length) text += ` (${named.map((p) => `${n3(Number(p.quantity))} ${p.label}`).join('، ')})`;
  return text;
}
