'use strict';

// A large generated trade for the reports' benchmarks: sales, client receipts
// and expenses spread over the 366 days before `now`, the same shop in the
// server's documents and in its mirror. The same count and `now` give the
// same shop.

const FIRST_ID = 5_000_000;
const CLIENT_ID = 700_000;
const CATEGORY_ID = 700_000;
const CLIENTS = 500;
const FUND = 1;
const DAY = 86_400_000;

/** `count` operations: 60% sales (every fifth on credit), 25% receipts, 15% expenses. */
function generatedOperations(count, now) {
  const at = (i) => new Date(now - (i % 366) * DAY - (i % 600) * 60_000).toISOString();
  const clients = Array.from({ length: CLIENTS }, (_, i) => ({ id: CLIENT_ID + i, client_name: `زبون ${i + 1}`, client_number: `G-${i + 1}`,
    opening_balance: '0.00', debt_limit: '100000.00', is_active: true }));
  const categories = [{ id: CATEGORY_ID, name: 'نثريات', is_active: true }];
  const sales = [];
  const payments = [];
  const expenses = [];
  for (let i = 0; i < count; i++) {
    const id = FIRST_ID + i;
    const date = at(i);
    const kind = i % 20;
    if (kind < 12) {
      const credit = i % 5 === 0;
      sales.push({ id, serial: `G-${id}`, client: credit ? CLIENT_ID + (i % CLIENTS) : null, amount: ((i % 900) + 1).toFixed(2), payment_type: credit ? 'credit' : 'cash',
        fund: credit ? null : FUND, sale_date: date, created_at: date, is_cancelled: false });
    } else if (kind < 17) {
      payments.push({ id, reference_number: `R-${id}`, client: CLIENT_ID + (i % CLIENTS), transaction_type: 'receipt', amount: '12.50', payment_method: 'cash',
        fund: FUND, payment_date: date, created_at: date, is_cancelled: false });
    } else {
      expenses.push({ id, category: CATEGORY_ID, category_name: 'نثريات', amount: '3.25', fund: FUND, description: `مصروف ${id}`, expense_date: date, created_at: date,
        is_cancelled: false });
    }
  }
  return {
    documents: { clients, expense_categories: categories, sales, payments, expenses },
    mirror: { 'clients.Client': clients, 'expenses.ExpenseCategory': categories, 'sales.QuickSale': sales, 'payments.ClientPayment': payments, 'expenses.Expense': expenses },
  };
}

module.exports = { generatedOperations };
