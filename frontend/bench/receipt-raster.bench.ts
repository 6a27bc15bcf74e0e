// Runs in a browser page (tools/browser-bench.mjs): a receipt of 10 and 200
// lines drawn, thresholded and encoded as ESC/POS, against filling and
// reading back a canvas of the same size in the same run.
import { DEFAULT_REGIONAL } from '../src/app/core/regional/regional-settings';
import { buildEscPosReceiptBytes } from '../src/app/printing/receipt/receipt-bytes';
import { renderReceiptToCanvas } from '../src/app/printing/receipt/receipt-raster';
import { ReceiptRecord } from '../src/app/printing/receipt/receipt-record';
import { sampleReceipt } from '../src/app/printing/settings/print-template';
import { time } from './timing';

function receipt(lines: number): ReceiptRecord {
  const base = sampleReceipt('2026-03-14T07:30:00Z');
  const items = Array.from({ length: lines }, (_, i) => ({ name: `صنف رقم ${i + 1}`, quantity: (i % 5) + 1, price: '12.50', total: '12.50' }));
  return { ...base, items };
}


const branding = { storeName: 'متجر كستو', regional: DEFAULT_REGIONAL };
const results = [];
let sink = 0;
for (const lines of [10, 200]) {
  const r = receipt(lines);
  const height = renderReceiptToCanvas(document, r, '80mm', branding)?.height ?? 0;
  results.push(time(`${lines} lines: fill and read back a 576x${height} canvas (baseline)`, () => {
    const canvas = document.createElement('canvas');
    canvas.width = 576;
    canvas.height = height;
    const pen = canvas.getContext('2d')!;
    pen.fillStyle = '#fff';
    pen.fillRect(0, 0, 576, height);
    sink += pen.getImageData(0, 0, 576, height).data[0];
  }));
  results.push(time(`${lines} lines: raster and ESC/POS encoding`, () => {
    sink += buildEscPosReceiptBytes(document, r, '80mm', branding)?.length ?? 0;
  }));
}
(window as unknown as { benchResult: unknown }).benchResult = { agent: navigator.userAgent, results, sink: sink > 0 };
