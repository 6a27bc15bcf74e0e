import { Thousandths, addMoney, moneyToText, multiplyByQuantity, subtractMoney } from '../../core/money';
import { money } from '../effects/effect';
import { isCancelJobType } from './job-types';

type Doc = Record<string, unknown>;

const DEFAULT_IGNORED = ['id', 'created_at', 'updated_at', 'is_deleted', 'local_pending', 'is_pending_sync', 'sync_status'];

function deepEqual(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The fields of `payload` that differ from the document (deep comparison), undefined values and ignored keys left out. */
export function fieldDiff(payload: Doc, before: Doc, ignore: readonly string[] = DEFAULT_IGNORED): Doc {
  const out: Doc = {};
  for (const [k, v] of Object.entries(payload)) {
    if (v === undefined || ignore.includes(k)) continue;
    if (!deepEqual(v, before[k])) out[k] = v;
  }
  return out;
}

/** A document with an edit applied, by the rules of its type. */
export function applyEditFieldPatch(doc: Doc, type: string, patch: Doc, decimals = 2): Doc {
  if (isCancelJobType(type)) return { ...doc, is_cancelled: true };
  if (type === 'sale_note_edit') return { ...doc, note: patch['note'] ?? patch['notes'], internal_note: patch['internal_note'] ?? doc['internal_note'] };
  if (type === 'payment_note_edit') return { ...doc, notes: patch['notes'] ?? patch['note'] };
  const out: Doc = { ...doc, ...patch };
  if (type === 'sale_edit') {
    const pt = patch['payment_type'];
    if (pt !== undefined && pt !== doc['payment_type'] && pt !== 'mixed' && pt !== 'clearing' && patch['payments'] === undefined) out['payments'] = [];
    if (out['payment_type'] !== 'clearing' && patch['clearing_supplier'] === undefined) out['clearing_supplier'] = null;
    if (patch['amount'] === undefined && Array.isArray(patch['items'])) {
      const items = patch['items'] as Doc[];
      const total = items.reduce<Thousandths>((s, i) => addMoney(s, i['total_price'] !== undefined ? money(i['total_price']) : multiplyByQuantity(money(i['price']), Number(i['quantity']) || 0)), 0);
      out['amount'] = moneyToText(addMoney(subtractMoney(total, money(out['discount'])), money(out['rounding'])), decimals);
    }
  }
  if (type === 'purchase_edit' && out['payment_type'] !== 'credit') {
    out['paid_cash'] ??= '0.00';
    out['paid_bank'] ??= '0.00';
  }
  return out;
}
