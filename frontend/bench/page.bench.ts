// Runs in a browser page (tools/browser-bench.mjs), on the browser's own
// IndexedDB: the web first load of 50,000 products (KESTO_BENCH_PRODUCTS at
// bundling) against a raw put of the same rows, and the on-device shift
// estimate against a plain loop over the same amounts, each in the same run.
import { computeLocalShiftTotals } from '../src/app/domain/shifts/local-shift-totals';
import { bootstrapAgainstRawPut } from './bootstrap-case';
import { plainShiftSum, shiftInput } from './shift-case';
import { time, timeWarmAgainst } from './timing';

declare const KESTO_BENCH_PRODUCTS: number;

const done = (value: unknown) => ((window as unknown as { benchResult: unknown }).benchResult = value);

async function run(): Promise<void> {
  let sink = 0;
  const plain = () => { sink += plainShiftSum(); };
  const estimate = () => { sink += computeLocalShiftTotals(shiftInput).documents_count ?? 0; };
  // The best of five after one warm-up, and both sides again once fully warm (see shift-totals.bench.ts).
  const shift = [time('plain loop over the same amounts (baseline)', plain), time('computeLocalShiftTotals', estimate)];
  const shiftWarm = timeWarmAgainst({ label: 'plain loop over the same amounts (baseline)', fn: plain }, { label: 'computeLocalShiftTotals', fn: estimate });
  const bootstrap = await bootstrapAgainstRawPut(KESTO_BENCH_PRODUCTS, () => indexedDB, `kesto_bench_${Date.now()}`);
  done({
    agent: navigator.userAgent,
    bootstrap,
    shift_estimate: {
      jobs: shiftInput.jobs.length, movements: shiftInput.movements.length, results: shift,
      warm: shiftWarm,
    },
    sink: sink > 0,
  });
}

run().catch((e) => done({ error: String(e?.stack ?? e) }));
