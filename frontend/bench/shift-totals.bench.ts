// The on-device shift estimate over 10,000 queued jobs and 1,000 movements,
// against a plain loop summing the same amounts in the same run (in Node;
// page.bench.ts runs the same in chromium).
import { computeLocalShiftTotals } from '../src/app/domain/shifts/local-shift-totals';
import { plainShiftSum, shiftInput } from './shift-case';
import { time } from './timing';

let sink = 0;
const results = [
  time('plain loop over the same amounts (baseline)', () => { sink += plainShiftSum(); }),
  time('computeLocalShiftTotals', () => { sink += computeLocalShiftTotals(shiftInput).documents_count ?? 0; }),
];
console.log(JSON.stringify({ jobs: shiftInput.jobs.length, movements: shiftInput.movements.length, expected_cash: computeLocalShiftTotals(shiftInput).expected_cash, results, ratio: Math.round((results[1].ms / results[0].ms) * 10) / 10, sink: sink > 0 }, null, 2));
