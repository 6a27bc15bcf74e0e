import { OverlayOptions } from '../effects/pending-overlays';
import { OutboxJob } from '../store/job-row';
import { DateRange, PendingContext, Row, currencyFields, idOf, inRange, isRowInactive, m, minus, plus, text, units } from './projection-rows';
import { balanceWalk } from './statement-walk';

export interface SupplierStatementInput {
  supplier?: Row | null;
  supplierId?: unknown;
  purchases?: Row[];
  supplierPayments?: Row[];
  purchaseReturns?: Row[];
  pendingJobs?: OutboxJob[];
  overlayOptions?: OverlayOptions;
  baseIncludesPendingCreates?: boolean;
  baseCurrency?: string;
  currencyCode?: string;
  timeZone?: string;
  range?: DateRange | null;
}

/** What a purchase still owes: nothing when paid by cash or bank, else the amount less what was paid (never below 0). */
export function purchaseUnpaid(p: Row): number {
  const type = text(p['payment_type']) || 'credit';
  if (type === 'cash' || type === 'bank') return 0;
  const left = minus(m(p['amount']), plus(m(p['paid_cash']), m(p['paid_bank'])));
  return left > 0 ? left : 0;
}

/** A supplier's statement from the device's rows and the pending jobs. */
export function buildLocalSupplierStatement(input: SupplierStatementInput): Row {
  const ctx = new PendingContext(input.pendingJobs ?? [], input.overlayOptions);
  const supplier = input.supplier ? ctx.patch('supplier', input.supplier) : null;
  const id = idOf(input.supplierId) || idOf(supplier?.['id']);
  const mine = (rows: Row[]) => rows.filter((r) => idOf(r['supplier']) === id && !isRowInactive(r));

  const purchases = mine(ctx.project('purchase', input.purchases ?? [], 'purchase', 'purchase_date'));
  const vouchers = mine(ctx.project('supplier_payment', input.supplierPayments ?? [], 'supplier_payment', 'payment_date'));
  const returns = mine(ctx.project('purchase_return', input.purchaseReturns ?? [], 'purchase_return', 'return_date'));

  const common = (r: Row) => ({ id: r['id'], notes: r['notes'] ?? r['note'] ?? null, is_pending_sync: !!r['is_pending_sync'], sync_status: r['sync_status'] ?? null, ...currencyFields(r) });
  const lines = [
    ...purchases.map((p, i) => {
      const debit = purchaseUnpaid(p);
      return {
        effect: debit, affects: debit > 0, order: i,
        row: {
          ...common(p), type: 'purchase', type_label: 'فاتورة شراء', date: p['purchase_date'] ?? p['created_at'], amount: units(m(p['amount'])),
          debit: units(debit), credit: 0, payment_type: p['payment_type'] || 'credit', reference_number: p['serial'] ?? p['invoice_number'] ?? null,
          is_affecting_balance: debit > 0, clearing_info: null,
        },
      };
    }),
    ...vouchers.map((v, i) => {
      const credit = plus(m(v['amount']), m(v['discount']));
      const method = text(v['payment_method']) || 'cash';
      const info = v['clearing_info'] ?? (method === 'clearing' && (v['clearing_payer_name'] || v['customer_paid_via'])
        ? { is_clearing: true, payer_name: v['clearing_payer_name'] ?? null, customer_paid_via: v['customer_paid_via'] ?? null } : null);
      return {
        effect: -credit, affects: true, order: purchases.length + i,
        row: {
          ...common(v), type: 'payment', type_label: method === 'clearing' ? 'دفعة مقاصة' : 'سند صرف', date: v['payment_date'] ?? v['created_at'],
          amount: units(m(v['amount'])), debit: 0, credit: units(credit), payment_type: method, reference_number: v['serial'] ?? v['reference_number'] ?? null,
          is_affecting_balance: true, clearing_info: info,
        },
      };
    }),
    ...returns.map((r, i) => {
      const credit = m(r['total_amount'] ?? r['amount']);
      return {
        effect: -credit, affects: true, order: purchases.length + vouchers.length + i,
        row: {
          ...common(r), type: 'purchase_return', type_label: 'مرتجع شراء', date: r['return_date'] ?? r['created_at'], amount: units(credit),
          debit: 0, credit: units(credit), payment_type: r['refund_method'] ?? null, reference_number: r['serial'] ?? r['return_serial'] ?? null,
          is_affecting_balance: true, clearing_info: null,
        },
      };
    }),
  ];
  const opening = plus(m(supplier?.['balance']), ctx.delta('suppliers', id, !!input.baseIncludesPendingCreates));
  const walked = balanceWalk(lines, { baseCurrency: (input.baseCurrency ?? '').toUpperCase(), currencyCode: input.currencyCode, opening });
  const kept = walked.rows.filter((r) => inRange(r['date'], input.range, input.timeZone));
  let debit = 0;
  let credit = 0;
  for (const r of kept) {
    debit = plus(debit, m(r['debit']));
    credit = plus(credit, m(r['credit']));
  }
  const out: Row = {
    supplier_id: id || null, supplier_name: supplier?.['supplier_name'] ?? supplier?.['name'] ?? '', contact_person: supplier?.['contact_person'] ?? '',
    phone: supplier?.['phone'] ?? '', current_balance: units(walked.closing), total_debit: units(debit), total_credit: units(credit), transactions: kept,
    offline_estimate: true,
  };
  if (walked.byCurrency) out['balance_by_currency'] = walked.byCurrency;
  if (input.currencyCode) out['currency_code'] = input.currencyCode.toUpperCase();
  return out;
}
