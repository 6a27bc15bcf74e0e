// Formatting amounts and dates the shop's way, against plain Intl loops over
// the same inputs in the same run; and the privacy mask over a 5,000-row table.
import { JSDOM } from 'jsdom';
import { markMoney } from '../src/app/core/notices/privacy-mask-scan';
import { formatAmount } from '../src/app/core/regional/amount-format';
import { formatDate } from '../src/app/core/regional/date-format';
import { normaliseRegional } from '../src/app/core/regional/regional-settings';
import { time } from './timing';

const N = 50_000;
const regional = normaliseRegional({ currency_code: 'JOD', currency_decimal_places: 3, timezone: 'Asia/Amman' });
const amounts = Array.from({ length: N }, (_, i) => (i * 7919.123) % 100_000 - 20_000);
const instants = Array.from({ length: N }, (_, i) => Date.UTC(2026, 0, 1) + i * 613_000);


let sink = 0;
const numberFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 3, maximumFractionDigits: 3 });
const dateFormat = new Intl.DateTimeFormat('en-GB', { timeZone: 'Asia/Amman', day: '2-digit', month: '2-digit', year: 'numeric' });
const results = [
  time('amounts: Intl.NumberFormat (baseline)', () => { for (const a of amounts) sink += numberFormat.format(a).length; }),
  time('amounts: formatAmount', () => { for (const a of amounts) sink += formatAmount(a, regional).length; }),
  time('dates: Intl.DateTimeFormat (baseline)', () => { for (const t of instants) sink += dateFormat.format(t).length; }),
  time('dates: formatDate', () => { for (const t of instants) sink += formatDate(t, regional).length; }),
];

const dom = new JSDOM('<!doctype html><body></body>');
const doc = dom.window.document;
const rows = Array.from({ length: 5_000 }, (_, i) => `<tr><td>صنف ${i}</td><td>${(i * 1.25).toFixed(2)}</td><td>12/03/2026</td><td>1,${String(i % 1000).padStart(3, '0')}.50 د.أ</td></tr>`).join('');
results.push(time('mask: scan of a 5,000-row table', () => {
  doc.body.innerHTML = `<table>${rows}</table>`;
  sink += markMoney(doc.body);
}, 3));
results.push(time('mask: building the same table (baseline)', () => {
  doc.body.innerHTML = `<table>${rows}</table>`;
  sink += doc.body.children.length;
}, 3));

const ms = (label: string) => results.find((r) => r.label === label)!.ms;
const ratio = (a: string, b: string) => Math.round((ms(a) / ms(b)) * 100) / 100;
const ratios = {
  amounts: ratio('amounts: formatAmount', 'amounts: Intl.NumberFormat (baseline)'),
  dates: ratio('dates: formatDate', 'dates: Intl.DateTimeFormat (baseline)'),
  mask: ratio('mask: scan of a 5,000-row table', 'mask: building the same table (baseline)'),
};
console.log(JSON.stringify({ inputs: N, results, ratios, sink: sink > 0 }, null, 2));
