// The on-device shift estimate over 10,000 queued jobs and 1,000 movements,
// against a plain loop summing the same amounts in the same run.
import { computeLocalShiftTotals } from '../src/app/pos/shifts/local-shift-totals';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { time } from './timing';

const OPENED = Date.UTC(2026, 2, 1, 8);
const TYPES = ['sale', 'expense', 'payment', 'sale_return', 'cash_movement', 'supplier_payment', 'fund_deposit'];
const jobs: OutboxJob[] = Array.from({ length: 10_000 }, (_, i) => {
  const type = TYPES[i % TYPES.length];
  const amount = ((i * 37) % 5000) / 100 + 0.05;
  const payload: Record<string, unknown> = type === 'sale'
    ? { amount, payments: [{ method: i % 3 ? 'cash' : 'card', amount }], shift: 'S' }
    : type === 'cash_movement' ? { movement_type: i % 2 ? 'add' : 'drop', amount, shift: 'S', client_uuid: `cm-${i}` }
    : { amount, shift: 'S', refund_method: 'cash' };
  return { id: i + 1, type, payload, status: 'pending', created_at: OPENED + i * 1000, client_uuid: `j-${i}` };
});
const movements = Array.from({ length: 1_000 }, (_, i) => ({
  id: 5000 + i, movement_type: i % 2 ? 'add' : 'drop', amount: String(((i * 13) % 900) / 10 + 1), created_at: new Date(OPENED + i * 7000).toISOString(),
}));
const input = { shift: { id: 'S', opening_float: '500', opened_at: new Date(OPENED).toISOString() }, jobs, movements, baseCurrency: 'ILS', decimals: 2 };


let sink = 0;
const results = [
  time('plain loop over the same amounts (baseline)', () => {
    let s = 0;
    for (const j of jobs) s += Number(j.payload['amount']) || 0;
    for (const m of movements) s += Number(m.amount) || 0;
    sink += s;
  }),
  time('computeLocalShiftTotals', () => { sink += computeLocalShiftTotals(input).documents_count ?? 0; }),
];
console.log(JSON.stringify({ jobs: jobs.length, movements: movements.length, expected_cash: computeLocalShiftTotals(input).expected_cash, results, sink: sink > 0 }, null, 2));
