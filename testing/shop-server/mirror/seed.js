'use strict';

// The demo shop's mirrored data: a small grocery with a few days of trade,
// at least one row for every label.

function demoMirror(slug) {
  const branch = slug !== 'demo';
  const at = '2026-12-01T09:00:00Z';
  const categories = ['مشروبات', 'حلويات', 'مخبوزات', 'منظفات'].map((name, i) => ({ id: i + 1, name, is_active: true, created_at: at }));
  const productNames = branch
    ? ['ماء معدني ٥٠٠ مل', 'خبز عربي']
    : ['ماء معدني ٥٠٠ مل', 'عصير برتقال ١ لتر', 'شوكولاتة بالحليب', 'بسكويت بالتمر', 'خبز عربي', 'كعك بالسمسم', 'مسحوق غسيل ٣ كغ', 'صابون سائل'];
  const products = productNames.map((product_name, i) => ({
    id: i + 1, product_name, barcode: `62900000${String(i + 1).padStart(4, '0')}`, category: (i >> 1) + 1,
    product_type: 'standard', is_weighted: false, is_pos_visible: true, purchase_price: (2 + i).toFixed(2),
    sale_price: (3 + i * 1.5).toFixed(2), price_currency: 'ILS', unit: 'قطعة', is_active: true, track_stock: true,
    stock_quantity: (40 - i * 3).toFixed(2), created_at: at,
  }));
  const units = products.map((p) => ({
    id: p.id, product: p.id, unit_name: 'كرتونة', conversion_factor: '12', barcode: `7${p.barcode}`,
    purchase_price: (Number(p.purchase_price) * 12).toFixed(2), sale_price: (Number(p.sale_price) * 11.5).toFixed(2),
    price_currency: 'ILS', is_pos_selectable: true, created_at: at,
  }));
  const clients = (branch ? ['زبون نقدي'] : ['زبون نقدي', 'أحمد خليل', 'مطعم الزيتونة', 'سناء حمدان']).map((client_name, i) => ({
    id: i + 1, client_number: `C-${i + 1}`, client_name, phone: `05990000${i + 1}`, balance: '0.00',
    opening_balance: i === 2 ? '150.00' : '0.00', debt_limit: '1000.00', is_active: true, created_at: at,
  }));
  const suppliers = (branch ? ['مخابز القدس'] : ['مخابز القدس', 'شركة المشروبات الوطنية', 'مصنع المنظفات']).map((supplier_name, i) => ({
    id: i + 1, supplier_name, contact_person: 'المندوب', phone: `05980000${i + 1}`, balance: '0.00',
    opening_balance: '0.00', is_active: true, created_at: at,
  }));
  const funds = [
    { id: 1, fund_name: 'الصندوق الرئيسي', fund_type: 'cash', balance: '500.00', currency_code: 'ILS', is_default: true, is_active: true },
    { id: 2, fund_name: 'حساب البنك', fund_type: 'bank', balance: '2500.00', currency_code: 'ILS', is_default: false, is_active: true },
  ];
  const sales = [];
  const saleItems = [];
  const salePayments = [];
  const movements = [];
  const saleCount = branch ? 1 : 5;
  for (let i = 1; i <= saleCount; i++) {
    const product = products[(i - 1) % products.length];
    const quantity = i;
    const amount = (quantity * Number(product.sale_price)).toFixed(2);
    const credit = i % 2 === 0;
    sales.push({ id: i, client_uuid: `demo-sale-${i}`, sale_number: `S-${1000 + i}`, client: credit ? 2 : 1, amount,
      payment_type: credit ? 'credit' : 'cash', fund: 1, warehouse: 1, sale_date: `2026-12-0${i}`, created_at: at });
    saleItems.push({ id: i, sale: i, product: product.id, product_name: product.product_name, quantity: String(quantity),
      price: product.sale_price, total_price: amount, created_at: at });
    salePayments.push({ id: i, sale: i, payment_method: credit ? 'credit' : 'cash', amount, fund: 1, created_at: at });
    movements.push({ id: i, product: product.id, quantity_delta: String(-quantity), movement_type: 'sale', warehouse: 1,
      source_type: 'sale', source_id: String(i), created_at: at });
  }
  return {
    'products.Category': categories,
    'products.ProductUnit': units,
    'products.Product': products,
    'clients.Client': clients,
    'suppliers.Supplier': suppliers,
    'funds.Fund': funds,
    'inventory.Warehouse': [{ id: 1, name: 'المستودع الرئيسي', warehouse_type: 'store', is_default: true, is_active: true }],
    'expenses.ExpenseCategory': [{ id: 1, name: 'كهرباء', icon: 'bolt', is_active: true }, { id: 2, name: 'إيجار', icon: 'home', is_active: true }],
    'inventory.ProductStock': products.map((p) => ({ id: p.id, product: p.id, warehouse: 1, quantity: p.stock_quantity, avg_cost: p.purchase_price })),
    'clients.ClientPrice': [{ id: 1, client: 3, product: 1, price: '2.50', list_price: products[0].sale_price }],
    'pharmacy.ProductBatch': [{ id: 1, product: 1, batch_number: 'B-2026-01', expiry_date: '2027-06-30', quantity: '24' }],
    'pharmacy.InsuranceCompany': [{ id: 1, name: 'التأمين الوطنية', is_active: true }],
    'ledger.AccountingPeriod': [{ id: 1, name: 'كانون الأول ٢٠٢٦', start_date: '2026-12-01', end_date: '2026-12-31', status: 'open' }],
    'currencies.TenantCurrency': [{ id: 1, currency_code: 'ILS', is_active: true, sort_order: 1 }],
    'currencies.ExchangeRate': [{ id: 1, currency_code: 'USD', rate: '3.65', effective_at: at }],
    'sales.QuickSale': sales,
    'sales.QuickSaleItem': saleItems,
    'sales.SaleReturn': [{ id: 1, sale: 1, client: 1, return_number: 'R-1', total_amount: '3.00', return_date: '2026-12-02' }],
    'sales.SaleReturnItem': [{ id: 1, sale_return: 1, sale_item: 1, product: 1, quantity: '1', price: '3.00', total_price: '3.00' }],
    'purchases.QuickPurchase': [{ id: 1, client_uuid: 'demo-purchase-1', supplier: 2, purchase_number: 'P-1', amount: '240.00', payment_type: 'credit', purchase_date: '2026-12-01' }],
    'purchases.QuickPurchaseItem': [{ id: 1, purchase: 1, product: 1, quantity: '120', price: '2.00', total_price: '240.00' }],
    'purchases.PurchaseReturn': [{ id: 1, supplier: 2, return_number: 'PR-1', purchase: 1, total_amount: '20.00', return_date: '2026-12-03' }],
    'purchases.PurchaseReturnItem': [{ id: 1, purchase_return: 1, product: 1, quantity: '10', price: '2.00', total_price: '20.00' }],
    'payments.ClientPayment': [{ id: 1, client_uuid: 'demo-receipt-1', client: 2, transaction_type: 'receipt', amount: '5.00', fund: 1, payment_date: '2026-12-04' }],
    'payments.SupplierPayment': [{ id: 1, client_uuid: 'demo-payment-1', supplier: 2, amount: '100.00', fund: 2, payment_date: '2026-12-04' }],
    'inventory.StockMovement': movements,
    'inventory.StockTransfer': [{ id: 1, from_warehouse: 1, to_warehouse: 1, note: 'جرد', created_at: at }],
    'inventory.StockTransferItem': [{ id: 1, transfer: 1, product: 2, quantity: '2' }],
    'funds.FundTransfer': [{ id: 1, source_fund: 1, dest_fund: 2, amount: '200.00', note: 'إيداع في البنك', created_at: at }],
    'funds.FundDeposit': [{ id: 1, client_uuid: 'demo-deposit-1', fund: 1, amount: '100.00', deposit_type: 'capital', created_at: at }],
    'expenses.Expense': [{ id: 1, client_uuid: 'demo-expense-1', category: 1, amount: '80.00', fund: 1, description: 'فاتورة الكهرباء', created_at: at }],
    'shifts.Shift': [{ id: 1, shift_number: 1, user: 2, user_name: 'الكاشير', warehouse: 1, fund: 1, status: 'open', opened_at: at, opening_float: '100.00' }],
    'shifts.ShiftCashMovement': [{ id: 1, shift: 1, movement_type: 'drop', amount: '50.00', note: 'سحب نقدي', created_at: at }],
    'sales.DraftSale': [{ id: 1, number: 'D-1', kind: 'quote', client: 3, client_name: 'مطعم الزيتونة', total: '45.00', created_at: at }],
    'cheques.Cheque': [{ id: 1, type: 'received', cheque_number: '100234', bank_name: 'بنك فلسطين', amount: '300.00', due_date: '2027-01-15', status: 'pending', client: 3 }],
    'sales.QuickSalePayment': salePayments,
    'notes.GeneralNote': [{ id: 1, text: 'طلب بضاعة جديدة يوم الأحد', created_by: 1, created_at: at }],
    ...require('../api/employees').mirrorSeed(Date.now()),
  };
}

module.exports = { demoMirror };
