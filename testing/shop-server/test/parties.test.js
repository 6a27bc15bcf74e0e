'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t) {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const auth = (extra = {}) => ({ Authorization: `Bearer ${json.access}`, ...extra });
  const call = (method) => (path, body, headers) => s.call(method, `/api/${path}`, { body, headers: auth(headers) });
  const seeded = (await s.control('POST', 'seed-parties')).json;
  return { ...s, seeded, get: (path) => s.call('GET', `/api/${path}`, { headers: auth() }), post: call('POST'), patch: call('PATCH'), put: call('PUT'), del: call('DELETE') };
}

const byName = (rows, name) => rows.find((r) => (r.client_name ?? r.supplier_name) === name);

test('seeded clients: balances from their documents, filtered pages with the summary, the statement since the last zero', async (t) => {
  const { get } = await session(t);
  const page = (await get('clients/?page=1&page_size=50')).json;
  assert.equal(byName(page.results, 'خليل العطاري').balance, '250.00');
  assert.equal(byName(page.results, 'هدى البرغوثي').balance, '195.50');
  assert.equal(byName(page.results, 'رامي الشوا').balance, '-20.00');
  // Debt first by default.
  assert.deepEqual(page.results.slice(0, 2).map((c) => c.client_name), ['خليل العطاري', 'هدى البرغوثي']);

  const cases = [
    ['status=indebted', (c) => Number(c.balance) > 0],
    ['status=credit', (c) => Number(c.balance) < 0],
    ['status=zero', (c) => Number(c.balance) === 0],
    ['has_phone=false', (c) => !c.phone],
    ['q=' + encodeURIComponent('الشوا'), (c) => c.client_name === 'رامي الشوا'],
  ];
  for (const [query, keep] of cases) {
    const rows = (await get(`clients/?page=1&${query}`)).json.results;
    const all = page.results.filter(keep);
    assert.deepEqual(rows.map((r) => r.id).sort(), all.map((r) => r.id).sort(), query);
    const summary = (await get(`clients/filter-summary/?${query}`)).json;
    assert.equal(summary.count, all.length, query);
  }
  const summary = (await get('clients/filter-summary/')).json;
  const debt = page.results.reduce((s, c) => s + Math.max(0, Math.round(Number(c.balance) * 100)), 0);
  assert.equal(summary.total_debt, (debt / 100).toFixed(2));

  const khalil = byName(page.results, 'خليل العطاري');
  const lifetime = (await get(`clients/${khalil.id}/statement/?scope=lifetime`)).json;
  assert.equal(lifetime.current_balance, 250);
  assert.deepEqual(lifetime.transactions.map((x) => [x.type, x.amount, x.balance_after]), [['payment', '70.00', '250.00'], ['sale', '320.00', '320.00']]);
  const rami = byName(page.results, 'رامي الشوا');
  assert.equal((await get(`clients/${rami.id}/statement/?scope=reset`)).json.transactions.length, 2);
});

test('a client is deleted at 0.30 and refused at -0.50; restored; a stale edit gets the current record', async (t) => {
  const { post, del, get, put } = await session(t);
  const made = [];
  for (const opening of ['0.30', '-0.50']) made.push((await post('clients/', { client_name: `زبون ${opening}`, opening_balance: opening })).json);
  assert.equal((await del(`clients/${made[0].id}/`)).status, 204);
  const refused = await del(`clients/${made[1].id}/`);
  assert.equal(refused.status, 400);
  assert.match(refused.json.error, /ليس صفراً/);
  assert.equal((await get('clients/?page=1&show_deleted=true')).json.results.map((c) => c.id).includes(made[0].id), true);
  assert.match((await post(`clients/${made[0].id}/restore/`, {})).json.message, /تم استعادة الزبون/);
  assert.equal((await get(`clients/${made[0].id}/`)).json.is_deleted, false);

  const stale = await put(`clients/${made[1].id}/`, { phone: '0590000001' }, { 'X-Expected-Updated-At': '2000-01-01T00:00:00.000Z' });
  assert.equal(stale.status, 409);
  assert.equal(stale.json.code, 'STALE_VERSION');
  assert.equal(stale.json.current.client_name, 'زبون -0.50');
  assert.equal((await post('clients/', { client_name: '  ' })).status, 400);
});

test('vouchers: a receipt with discount moves the balance and numbers itself; a fund short of money is refused, then fed', async (t) => {
  const { post, get, seeded } = await session(t);
  const [khalil] = seeded.clients;
  const receipt = await post('payments/', { client: khalil, transaction_type: 'receipt', amount: '0.00', discount: '5.00', payment_method: 'cash', fund: 1, payment_date: '2026-03-10' });
  assert.equal(receipt.status, 201);
  assert.deepEqual([receipt.json.serial, receipt.json.balance_before, receipt.json.balance_after], ['REC-00001', '250.00', '245.00']);
  const list = (await get('payments/?start_date=2026-03-10&end_date=2026-03-10&page=1')).json;
  assert.deepEqual(list.results.map((p) => p.id), [receipt.json.id]);

  const [aqsa] = seeded.suppliers;
  const short = await post('payments/supplier-payments/', { supplier: aqsa, amount: '5000.00', payment_method: 'cash', fund: 1, payment_date: '2026-03-10' });
  assert.equal(short.status, 400);
  assert.match(short.json.fund[0], /غير كاف/);
  const fed = await post('payments/supplier-payments/', { supplier: aqsa, amount: '5000.00', payment_method: 'cash', fund: 1, payment_date: '2026-03-10', auto_feed: true });
  assert.equal(fed.status, 201);
  assert.equal(fed.json.balance_after, '-4200.00');
  assert.equal((await get(`payments/supplier-payments/${fed.json.id}/`)).json.serial, 'SPAY-00001');
  assert.equal((await post('payments/', { client: khalil, amount: '0', discount: '0', fund: 1 })).status, 400);
});

test('a clearing receipt pays the shop\'s supplier: both balances move once, the receipt links the supplier voucher; a mixed line clears too', async (t) => {
  const { post, get, seeded } = await session(t);
  const [khalil] = seeded.clients;
  const [aqsa, dairy] = seeded.suppliers;
  const balanceOf = async (kind, id) => (await get(`${kind}/${id}/`)).json.balance;
  const supplierBefore = await balanceOf('suppliers', aqsa);
  const clearing = { client: khalil, transaction_type: 'receipt', amount: '40.00', discount: '0.00', payment_method: 'clearing', fund: null,
    clearing_supplier: aqsa, supplier_bank_account: null, customer_paid_via: 'wallet', reference_number: 'W-77', payment_date: '2026-03-11' };
  const made = await post('payments/', clearing);
  assert.equal(made.status, 201);
  assert.equal(made.json.balance_after, '210.00');
  const link = made.json.clearing_info;
  const voucher = (await get(`payments/supplier-payments/${link.supplier_payment_id}/`)).json;
  assert.deepEqual([voucher.payment_method, voucher.amount, voucher.fund, voucher.reference_number, voucher.clearing_info.source_id],
    ['clearing', '40.00', null, 'W-77', made.json.id]);
  assert.equal(link.supplier_payment_serial, voucher.serial);
  const moved = Math.round((Number(supplierBefore) - Number(await balanceOf('suppliers', aqsa))) * 100);
  assert.equal(moved, 4000, 'the shop owes the supplier 40.00 less');

  for (const [change, field] of [[{ clearing_supplier: null }, 'clearing_supplier'], [{ clearing_supplier: 9999 }, 'clearing_supplier'], [{ amount: '0.00', discount: '5.00' }, 'amount']]) {
    const reply = await post('payments/', { ...clearing, ...change });
    assert.equal(reply.status, 400, JSON.stringify(change));
    assert.ok(reply.json[field], JSON.stringify(reply.json));
  }
  assert.equal(await balanceOf('clients', khalil), '210.00', 'a refused clearing moves nothing');

  const mixed = await post('payments/mixed/', { client: khalil, discount: '0.00', payment_date: '2026-03-12', client_uuid: 'mixed-clearing-1',
    lines: [{ payment_method: 'cash', amount: '10.00', fund: 1 }, { payment_method: 'clearing', amount: '15.00', fund: null, clearing_supplier: aqsa, customer_paid_via: 'cash' }] });
  assert.equal(mixed.status, 201);
  assert.equal(mixed.json.payments[0].clearing_info ?? null, null);
  assert.ok(mixed.json.payments[1].clearing_info.supplier_payment_id);
  assert.equal(await balanceOf('clients', khalil), '185.00');
});

test('suppliers: statement with a period and the linked client, open invoices, aging, settlement, import, link and offset', async (t) => {
  const { get, post, seeded, control } = await session(t);
  const [aqsa, dairy, both] = seeded.suppliers;
  const rows = (await get('suppliers/?page=1')).json.results;
  assert.equal(rows.find((s) => s.id === aqsa).balance, '800.00');
  assert.deepEqual((await get('suppliers/kpis/')).json.creditor_count, 3);

  const plain = (await get(`suppliers/${both}/statement/`)).json;
  assert.equal(plain.combined, false);
  assert.equal(plain.current_balance, 250);
  const combined = (await get(`suppliers/${both}/statement/?include_linked=1`)).json;
  assert.equal(combined.combined, true);
  assert.equal(combined.current_balance, 160);
  const alone = (await get(`suppliers/${dairy}/statement/?include_linked=1`)).json;
  assert.equal(alone.combined, false, 'no linked client: the supplier alone');

  const invoices = (await get(`suppliers/${aqsa}/open-invoices/`)).json.invoices;
  assert.deepEqual(invoices.map((i) => i.remaining), ['800.00']);
  const aging = (await get('suppliers/aging/')).json;
  assert.equal(aging.suppliers.find((s) => s.supplier_id === aqsa).d1_30, '800.00');

  const settlement = (await get('suppliers/daily-settlement/')).json;
  assert.equal(settlement.creditors.length, 3);
  const paid = await post('suppliers/execute-daily-settlement/', { fund_id: 1, payments: [{ supplier_id: dairy, amount: '300', payment_method: 'cash' }] });
  assert.equal(paid.json.payments.length, 1);
  assert.equal((await control('GET', 'balances')).json.suppliers[String(dairy)], '300.00');

  const imported = await post('suppliers/import-statement/', { supplier_id: dairy, fund_id: 1, auto_create_products: true, transactions: [
    { date: '2026-03-01', type: 'purchase', credit: 1218, items: [{ product_name: 'طحين زيرو', quantity: 24, price: 32 }, { product_name: 'شاي أخضر', quantity: 10, price: 45 }] },
    { date: '2026-03-02', type: 'payment', debit: 500 },
  ] });
  assert.deepEqual(imported.json, { invoices_created: 1, payments_created: 1, products_created: 1 });

  const link = (await get(`clients/${seeded.clients[4]}/linked-account/`)).json;
  assert.deepEqual([link.linked, link.receivable, link.payable, link.offset_limit], [true, '90.00', '250.00', '90.00']);
  const over = await post(`clients/${seeded.clients[4]}/offset/`, { amount: '90.01', payment_date: '2026-03-10' });
  assert.equal(over.status, 400);
  assert.match(over.json.amount[0], /أقصى ما يمكن مقاصّته 90\.00/);
  assert.equal((await post(`suppliers/${both}/offset/`, { amount: '90.00', payment_date: '2026-03-10' })).status, 201);
  const after = (await control('GET', 'balances')).json;
  assert.deepEqual([after.clients[String(seeded.clients[4])], after.suppliers[String(both)]], ['0.00', '160.00']);
});

test('a supplier\'s whole file: its balance, totals, and purchases and payments newest first', async (t) => {
  const { get, seeded } = await session(t);
  const [aqsa] = seeded.suppliers;
  const profile = (await get(`suppliers/${aqsa}/summary_360/`)).json;
  assert.equal(profile.supplier.balance, '800.00');
  assert.deepEqual(profile.totals, { purchases: '1200.00', payments: '400.00', returns: '0.00', purchases_count: 1 });
  assert.deepEqual([profile.purchases[0].serial, profile.payments[0].serial], ['PUR-S-0001', 'PAY-S-0001']);
  assert.equal((await get('suppliers/99999/summary_360/')).status, 404);
});

test('a statement link: one live link per party, a new one replaces the old, a revoke ends it', async (t) => {
  const { seeded, get, post, del } = await session(t);
  const [khalil] = seeded.clients;
  const [aqsa] = seeded.suppliers;
  assert.deepEqual((await get(`clients/${khalil}/portal-link/`)).json, { active: false, url: null });
  const first = await post(`clients/${khalil}/portal-link/`, {});
  assert.equal(first.status, 201);
  assert.match(first.json.pin, /^\d{4}$/);
  assert.match(first.json.whatsapp_text, /خليل العطاري/);
  const second = (await post(`clients/${khalil}/portal-link/`, {})).json;
  assert.notEqual(second.url, first.json.url);
  assert.deepEqual((await get(`clients/${khalil}/portal-link/`)).json, { active: true, url: second.url });
  assert.equal((await get(`suppliers/${aqsa}/portal-link/`)).json.active, false, 'each party has its own');
  await del(`clients/${khalil}/portal-link/`);
  assert.equal((await get(`clients/${khalil}/portal-link/`)).json.active, false);
  assert.equal((await get('clients/999999/portal-link/')).status, 404);
});
