import { Thousandths, addMoney, moneyToText, toThousandthsOr } from '../../core/money';
import { LocalTotalsInput, ShiftDocument, collectShiftDocuments, computeLocalShiftTotals, drawerEffectOf } from './local-shift-totals';
import { CurrencyTotals, Shift, ShiftReport, ShiftTotals, ShiftTransaction } from './shift-types';

export const LOCAL_REPORT_WARNING = 'تقرير محلي تقديري محسوب من العمليات المسجّلة على الجهاز وسيُؤكَّد نهائياً عند المزامنة مع الخادم.';
export const CLOSED_PENDING_LABEL = 'مغلقة (بانتظار المزامنة)';

const EXPECTED_FIELDS = ['expected_cash', 'expected_bank'] as const;
const VARIANCE_FIELDS = ['variance', 'variance_label'] as const;
const IN_FLOW = new Set(['sale', 'cash_movement', 'expense', 'sale_return', 'payment']);

export interface LocalReportInput extends LocalTotalsInput {
  shift: Shift;
  canViewExpected: boolean;
  canViewVariance: boolean;
  /** Set when the report is built at a close on this device. */
  closedAt?: string;
  closeNote?: string;
}

const str = (v: unknown) => (v === null || v === undefined ? '' : String(v));

function typeLabel(doc: ShiftDocument): string {
  const p = doc.payload;
  switch (doc.kind) {
    case 'sale': {
      const methods = [str(p['payment_type']), ...((Array.isArray(p['payments']) ? p['payments'] : []) as Record<string, unknown>[]).map((l) => str(l['method'] ?? l['payment_method']))]
        .map((m) => m.toLowerCase()).filter(Boolean);
      const cash = doc.effects.some((e) => e.field === 'total_cash_sales');
      if (!cash && methods.includes('credit')) return 'بيع آجل';
      if (!cash && methods.some((m) => m === 'card' || m === 'bank_transfer' || m === 'bank')) return 'بيع بنكي';
      return 'بيع نقدي';
    }
    case 'cash_movement': return str(p['movement_type']) === 'add' ? 'إضافة للدرج' : 'تسليم للخزنة';
    case 'expense': return 'مصروف';
    case 'sale_return': return 'مرتجع مبيعات';
    case 'payment': return str(p['transaction_type'] || 'receipt') === 'payment' ? 'سند صرف' : 'سند قبض';
    default: return '';
  }
}

function documentAmount(doc: ShiftDocument): Thousandths {
  const p = doc.payload;
  const raw = doc.kind === 'sale_return' ? p['total_amount'] ?? p['amount'] : p['amount'];
  return toThousandthsOr(raw, 0);
}

/** The counted documents of the drawer in time order, each with its drawer effect and the running balance from the float. */
export function localTransactions(input: LocalTotalsInput): ShiftTransaction[] {
  const decimals = input.decimals ?? 2;
  const docs = collectShiftDocuments(input).docs
    .map((doc, seq) => ({ doc, seq }))
    .filter(({ doc }) => doc.counted && IN_FLOW.has(doc.kind))
    .sort((a, b) => a.doc.time - b.doc.time || a.seq - b.seq);
  let balance = toThousandthsOr(input.shift.opening_float, 0);
  return docs.map(({ doc }) => {
    const effect = drawerEffectOf(doc);
    const before = balance;
    balance = addMoney(balance, effect);
    const p = doc.payload;
    const id = doc.movement?.id ?? (doc.job?.id !== undefined && doc.kind === 'cash_movement' ? `offline-cm-${doc.job.id}` : str(p['id'] ?? doc.job?.client_uuid ?? doc.job?.id));
    return {
      id, type: doc.kind, type_label: typeLabel(doc),
      serial: str(p['local_receipt_number'] ?? p['serial'] ?? ''),
      date: Number.isFinite(doc.time) && doc.time > 0 ? new Date(doc.time).toISOString() : null,
      amount: moneyToText(documentAmount(doc), decimals),
      signed_amount: moneyToText(effect, decimals),
      is_cancelled: false,
      notes: str(p['notes'] ?? p['note'] ?? ''),
      balance_before: moneyToText(before, decimals),
      balance_after: moneyToText(balance, decimals),
    };
  });
}

function hide<T extends Record<string, unknown>>(row: T, fields: readonly string[]): T {
  const out = { ...row };
  for (const f of fields) delete out[f];
  return out;
}

/** The totals as the user may see them: expected figures and the variance left out without the rights. */
export function visibleTotals(totals: ShiftTotals, canViewExpected: boolean, canViewVariance: boolean): ShiftTotals {
  const hidden = [...(canViewExpected ? [] : EXPECTED_FIELDS), ...(canViewVariance ? [] : VARIANCE_FIELDS)];
  if (!hidden.length) return totals;
  const out = hide(totals, hidden);
  if (totals.totals_by_currency) {
    out.totals_by_currency = Object.fromEntries(Object.entries(totals.totals_by_currency).map(([k, v]) => [k, hide(v, hidden) as CurrencyTotals]));
  }
  return out;
}

/** The report of a shift built on this device (at an offline close, or when asked for offline). */
export function buildLocalShiftReport(input: LocalReportInput): ShiftReport {
  const totals = computeLocalShiftTotals(input);
  const recomputed = visibleTotals(totals, input.canViewExpected, input.canViewVariance);
  let shift: Shift = { ...input.shift, totals: recomputed, totals_by_currency: recomputed.totals_by_currency ?? null, is_offline: true };
  if (input.closedAt !== undefined) {
    shift = {
      ...shift, status: 'closed', status_label: CLOSED_PENDING_LABEL, closed_at: input.closedAt, close_reason: 'self',
      close_note: input.closeNote ?? '', counted_cash: totals.counted_cash ?? null,
    };
  }
  if (input.canViewExpected) shift.expected_cash = totals.expected_cash;
  else delete shift.expected_cash;
  if (input.canViewVariance && totals.variance !== undefined) {
    shift.variance = totals.variance;
    shift.variance_label = totals.variance_label;
  } else {
    delete shift.variance;
    delete shift.variance_label;
  }
  return {
    shift, snapshot: null, recomputed,
    figures_hidden: !input.canViewExpected, variance_hidden: !input.canViewVariance,
    warning: LOCAL_REPORT_WARNING,
    transactions: localTransactions(input),
    bank_breakdown: [],
  };
}

/**
 * The totals a report shows: `recomputed` with every non-null field of the
 * frozen `snapshot` laid over it; an empty per-currency table of the snapshot
 * does not hide a filled one.
 */
export function reportTotals(report: Pick<ShiftReport, 'snapshot' | 'recomputed'> | null | undefined): ShiftTotals {
  const recomputed = report?.recomputed ?? {};
  const snapshot = report?.snapshot;
  if (!snapshot) return { ...recomputed };
  const out: ShiftTotals = { ...recomputed };
  for (const [k, v] of Object.entries(snapshot)) {
    if (v === null || v === undefined) continue;
    if (k === 'totals_by_currency' && isEmptyTable(v) && !isEmptyTable(recomputed.totals_by_currency)) continue;
    out[k] = v;
  }
  return out;
}

function isEmptyTable(v: unknown): boolean {
  return !v || typeof v !== 'object' || Object.keys(v as object).length === 0;
}
