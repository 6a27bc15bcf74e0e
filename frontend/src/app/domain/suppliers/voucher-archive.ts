import { mergePendingDocuments } from '../../offline/effects/pending-documents';
import { OutboxJob } from '../../offline/store/job-row';

type Row = Record<string, unknown>;

const day = (r: Row) => String(r['payment_date'] ?? r['created_at'] ?? '').slice(0, 10);

/**
 * The voucher archive built on the device: stored vouchers with their
 * pending edits laid over, pending new vouchers added, reversed ones left
 * out, the filters applied, newest first and pending ones first on a day.
 */
export function archiveOffline(rows: readonly Row[], jobs: readonly OutboxJob[], f: Readonly<Record<string, string>>): Row[] {
  const edits = jobs.filter((j) => j.type === 'supplier_payment_edit');
  const edited = rows.map((r) => {
    const mine = edits.filter((j) => String(j.entity_id) === String(r['id']));
    return mine.length ? { ...r, ...Object.assign({}, ...mine.map((j) => j.payload)), is_pending_sync: true } : r;
  });
  const merged = mergePendingDocuments(edited, jobs, 'supplier_payment', { dateField: 'payment_date', excludeFailed: false });
  const eq = (v: unknown, want: string | undefined) => !want || String(v ?? '') === want;
  return merged
    .filter((r) => !r['reversed_payment'] && r['is_reversal'] !== true)
    .filter((r) => eq(r['supplier'], f['supplier']) && eq(r['payment_method'], f['payment_method']) && eq(r['check_status'] ?? 'pending', f['check_status']))
    .filter((r) => (!f['start_date'] || day(r) >= f['start_date']) && (!f['end_date'] || day(r) <= f['end_date']))
    .sort((a, b) => day(b).localeCompare(day(a)) || Number(b['is_pending_sync'] === true) - Number(a['is_pending_sync'] === true));
}
