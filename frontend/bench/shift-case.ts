// The shift estimate's input for its benchmarks: 10,000 queued jobs of every
// kind the estimate reads and 1,000 drawer movements, and a plain loop over
// the same amounts as the baseline.
import { OutboxJob } from '../src/app/offline/store/job-row';

const OPENED = Date.UTC(2026, 2, 1, 8);
const TYPES = ['sale', 'expense', 'payment', 'sale_return', 'cash_movement', 'supplier_payment', 'fund_deposit'];

export const shiftJobs: OutboxJob[] = Array.from({ length: 10_000 }, (_, i) => {
  const type = TYPES[i % TYPES.length];
  const amount = ((i * 37) % 5000) / 100 + 0.05;
  const payload: Record<string, unknown> = type === 'sale'
    ? { amount, payments: [{ method: i % 3 ? 'cash' : 'card', amount }], shift: 'S' }
    : type === 'cash_movement' ? { movement_type: i % 2 ? 'add' : 'drop', amount, shift: 'S', client_uuid: `cm-${i}` }
    : { amount, shift: 'S', refund_method: 'cash' };
  return { id: i + 1, type, payload, status: 'pending', created_at: OPENED + i * 1000, client_uuid: `j-${i}` };
});

export const shiftMovements = Array.from({ length: 1_000 }, (_, i) => ({
  id: 5000 + i, movement_type: i % 2 ? 'add' : 'drop', amount: String(((i * 13) % 900) / 10 + 1), created_at: new Date(OPENED + i * 7000).toISOString(),
}));

export const shiftInput = {
  shift: { id: 'S', opening_float: '500', opened_at: new Date(OPENED).toISOString() }, jobs: shiftJobs, movements: shiftMovements, baseCurrency: 'ILS', decimals: 2,
};

/** The baseline: the same amounts summed as plain numbers. */
export function plainShiftSum(): number {
  let s = 0;
  for (const j of shiftJobs) s += Number(j.payload['amount']) || 0;
  for (const m of shiftMovements) s += Number(m.amount) || 0;
  return s;
}
