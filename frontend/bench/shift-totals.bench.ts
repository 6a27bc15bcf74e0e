// The on-device shift estimate over 10,000 queued jobs and 1,000 movements,
// against a plain loop summing the same amounts in the same run (in Node;
// page.bench.ts runs the same in chromium). `results` and `ratio` are the
// best of five runs right after one warm-up, when the plain loop may or may
// not be optimized yet; `warm` times both sides in turn once each is fully
// warm, its ratio the median of the rounds' ratios.
import { computeLocalShiftTotals } from '../src/app/domain/shifts/local-shift-totals';
import { plainShiftSum, shiftInput } from './shift-case';
import { time, timeWarmAgainst } from './timing';

let sink = 0;
const plain = () => { sink += plainShiftSum(); };
const estimate = () => { sink += computeLocalShiftTotals(shiftInput).documents_count ?? 0; };
const results = [time('plain loop over the same amounts (baseline)', plain), time('computeLocalShiftTotals', estimate)];
const warm = timeWarmAgainst({ label: 'plain loop over the same amounts (baseline)', fn: plain }, { label: 'computeLocalShiftTotals', fn: estimate });
const ratio = (a: number, b: number) => Math.round((b / a) * 10) / 10;
console.log(JSON.stringify({
  jobs: shiftInput.jobs.length, movements: shiftInput.movements.length, expected_cash: computeLocalShiftTotals(shiftInput).expected_cash,
  results, ratio: ratio(results[0].ms, results[1].ms),
  warm,
  sink: sink > 0,
}, null, 2));
