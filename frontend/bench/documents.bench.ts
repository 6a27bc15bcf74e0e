// An A4 sale invoice of 20 and 200 lines built with the text preparation and
// line reordering layer, against the same documents built without it in the
// same run (the generator alone is the baseline).
//   node tools/bench.mjs ../test-artifacts/bench/web_documents.json bench/documents.bench.ts
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { saleInvoice } from '../src/app/printing/pdf/documents/sale-documents';
import { PdfEngine, PdfGenerator } from '../src/app/printing/pdf/pdf-engine';
import { fixedContext, SALE } from '../src/app/printing/pdf/testing/fixtures';
import { timeAsync } from './timing';

execFileSync(process.execPath, ['tools/pdf-fonts.mjs']);
// The generator's Node build (the bundle's banner gives `require`).
const pdfmake = require('pdfmake');
pdfmake.setUrlAccessPolicy(() => false);
pdfmake.setLocalAccessPolicy(() => false);
const generator: PdfGenerator = {
  createPdf: (d) => pdfmake.createPdf(d),
  addVirtualFileSystem: (files) => {
    for (const [name, data] of Object.entries(files)) pdfmake.virtualfs.writeFileSync(name, Buffer.from(data, 'base64'));
  },
  addFonts: (fonts) => pdfmake.addFonts(fonts),
};
const engine = new PdfEngine(async () => generator, async (family) => JSON.parse(readFileSync(`public/assets/fonts/${family}.json`, 'utf8')));

function invoice(lines: number) {
  const items = Array.from({ length: lines }, (_, i) => ({
    product_name: `صنف رقم ${i + 1} (علبة 250 غ)`, quantity: (i % 7) + 1, price: '12.50', total_price: ((i % 7) + 1) * 12.5,
  }));
  return saleInvoice(fixedContext('80mm'), { ...SALE, items, amount: items.reduce((s, i) => s + i.total_price, 0) });
}


const results = [];
for (const lines of [20, 200]) {
  results.push(await timeAsync(`A4 invoice, ${lines} lines: generator alone (baseline)`, () => engine.build(invoice(lines), { reorder: false })));
  results.push(await timeAsync(`A4 invoice, ${lines} lines: with preparation and reordering`, () => engine.build(invoice(lines))));
}
console.log(JSON.stringify({ results }, null, 2));
