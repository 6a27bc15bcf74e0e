// The operations log and the sales report built on the device over 100,000
// operations: the log's first page and summary, a search keystroke to rows,
// and a 366-day sales report, against a bare pass over the same rows in the
// same run.
import { buildLocalDailySalesReport } from '../src/app/offline/projections/daily-sales-report';
import { OperationSources, buildOperationRows, filterOperationRows, listOperations, pageOf, summarise } from '../src/app/domain/reports/operations-list';
import { time } from './timing';

const DAY = 86_400_000;
const end = Date.parse('2026-03-05T12:00:00Z');
const at = (i: number) => new Date(end - (i % 366) * DAY - (i % 600) * 60_000).toISOString();
const sales = Array.from({ length: 60_000 }, (_, i) => ({ id: i + 1, serial: `INV-${i + 1}`, client: i % 500 || null, sale_date: at(i), amount: ((i % 900) + 1).toFixed(2), payment_type: i % 5 ? 'cash' : 'credit' }));
const clientPayments = Array.from({ length: 25_000 }, (_, i) => ({ id: 100_000 + i, client: (i % 500) + 1, payment_date: at(i * 3), amount: '12.50', transaction_type: 'receipt', payment_method: 'cash' }));
const expenses = Array.from({ length: 15_000 }, (_, i) => ({ id: 200_000 + i, fund: 1, category_name: 'نثريات', expense_date: at(i * 7), amount: '3.25' }));
const clients = Array.from({ length: 500 }, (_, i) => ({ id: i + 1, client_name: `زبون ${i + 1}` }));
const src: OperationSources = {
  sales, clientPayments, expenses, saleReturns: [], purchases: [], purchaseReturns: [], supplierPayments: [], fundTransfers: [],
  clients, suppliers: [], funds: [{ id: 1, fund_name: 'الصندوق' }], categories: [], jobs: [],
};
const today = '2026-03-05';

let sink = 0;
/** A bare sort of rows by their date text. */
const bareSort = (rows: readonly Record<string, unknown>[]) => rows.map((r) => String(r['sale_date'] ?? r['payment_date'] ?? r['expense_date'])).sort().length;
const results = [
  time('bare pass: the 100,000 rows sorted by date text (baseline)', () => {
    sink += bareSort([...sales, ...clientPayments, ...expenses]);
  }),
  // The sales report reads the sales and the collections only: its own baseline sorts those rows.
  time('bare pass: the 85,000 rows the sales report reads sorted by date text (the report\'s baseline)', () => {
    sink += bareSort([...sales, ...clientPayments]);
  }),
  time('device log: rows, the month filter, first page and summary', () => {
    const rows = listOperations(src, { date_range: 'month' }, today, 'Asia/Hebron');
    sink += pageOf(rows, { page: 1, page_size: 30 }).results.length + summarise(rows).count;
  }),
  time('device log: a search keystroke to rows over the built list', () => {
    const all = buildOperationRows(src);
    sink += filterOperationRows(all, { date_range: 'all', search: 'زبون 42' }, today).length;
  }),
  time('a 366-day sales report built on the device', () => {
    const r = buildLocalDailySalesReport({ from: '2025-03-05', to: today, period: 'custom', todayIso: today, timeZone: 'Asia/Hebron', sales, clientPayments });
    sink += Number(r['feed_total']);
  }),
];
console.log(JSON.stringify({ operations: sales.length + clientPayments.length + expenses.length, results, sink: sink > 0 }, null, 2));
