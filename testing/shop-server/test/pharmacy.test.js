'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, now) {
  const s = await startServer(t, { now });
  const { json } = await signIn(s.call);
  const auth = { Authorization: `Bearer ${json.access}` };
  return {
    s,
    get: (path) => s.call('GET', `/api/${path}`, { headers: auth }),
    send: (method, path, body) => s.call(method, `/api/${path}`, { body, headers: auth }),
  };
}

test('batches are expired from the shop\'s midnight, not from UTC\'s', async (t) => {
  // 22:30 UTC on the 14th is 00:30 on the 15th in Hebron.
  const { s, get } = await session(t, '2026-12-14T22:30:00Z');
  await s.control('PATCH', 'store-settings', { timezone: 'Asia/Hebron' });
  await s.control('POST', 'seed-pharmacy');
  const all = (await get('pharmacy/batches/?page_size=100')).json.results;
  const insulin = all.filter((b) => b.product === 3004).map((b) => [b.batch_number, b.expiry_date, b.is_expired]);
  assert.deepEqual(insulin, [['INS-031', '2026-12-15', true], ['INS-044', '2026-12-16', false]]);
  const near = (await get('pharmacy/batches/near-expiry/?days=30')).json.results.map((b) => b.batch_number);
  assert.deepEqual(near, ['INS-044', 'PCM-2407']);
  const expired = (await get('pharmacy/batches/expired/')).json.results.map((b) => b.batch_number);
  assert.deepEqual(expired, ['AMX-097', 'INS-031']);
  assert.deepEqual((await get('pharmacy/batches/?warehouse_id=3')).json.results.map((b) => b.batch_number), ['AMX-097']);
});

test('a batch and a register entry are refused without their required fields, and kept once complete', async (t) => {
  const { get, send } = await session(t);
  const cases = [
    [{ product: 3001, expiry_date: '2027-01-01', warehouse: 1 }, 'batch_number'],
    [{ product: 3001, batch_number: 'X1', expiry_date: '2027-01-01', warehouse: 1, quantity: '0' }, 'quantity'],
    [{ product: 3001, batch_number: 'PCM-2407', expiry_date: '2027-01-01', warehouse: 1 }, 'batch_number'],
  ];
  for (const [body, field] of cases) {
    const r = await send('POST', 'pharmacy/batches/', body);
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.ok(r.json[field], field);
  }
  const ok = await send('POST', 'pharmacy/batches/', { product: 3001, batch_number: 'PCM-9', expiry_date: '2027-03-01', warehouse: 1, quantity: '5', is_active: true });
  assert.equal(ok.status, 201);
  assert.equal(ok.json.product_name, 'باراسيتامول 500 ملغ');

  const entry = { product: 3003, patient_name: 'سعاد', patient_national_id: '9', doctor_name: 'د. أ', prescription_number: 'RX-1', prescription_date: '2026-01-01', quantity: '2' };
  const short = await send('POST', 'pharmacy/controlled-logs/', { ...entry, patient_national_id: '' });
  assert.equal(short.status, 400);
  assert.ok(short.json.patient_national_id);
  assert.equal((await send('POST', 'pharmacy/controlled-logs/', entry)).status, 201);
  const found = (await get('pharmacy/controlled-logs/?page_size=100&search=RX-1')).json.results;
  assert.deepEqual(found.map((e) => [e.patient_name, e.product_name]), [['سعاد', 'ترامادول 50 ملغ']]);
});

test('a sale\'s dispensing record enters the register once, for the quantity it sold in base units', async (t) => {
  const { get, send } = await session(t);
  await get('pharmacy/controlled-logs/');
  const form = { patient_name: ' يوسف ', patient_national_id: '401223344', patient_phone: '', doctor_name: 'د. رنا', doctor_license: '', prescription_number: 'RX-9001', prescription_date: '2026-12-01', notes: '' };
  const sale = await send('POST', 'sales/', {
    amount: '78.00', discount: '0', rounding: '0.00', payment_type: 'cash', fund: 1,
    items: [
      { product: 3003, product_name: 'ترامادول 50 ملغ', quantity: '1', price: '22.00', total_price: '22.00' },
      { product: 3003, product_name: 'ترامادول 50 ملغ', quantity: '1', price: '44.00', total_price: '44.00', conversion_factor: 2 },
      { product: 3005, product_name: 'ديازيبام 5 ملغ', quantity: '1', price: '12.00', total_price: '12.00' },
    ],
    payments: [{ method: 'cash', amount: '78.00', fund: 1 }],
    // A form for a product the sale did not give is no dispensing.
    controlled_drugs: { 3003: form, 3001: form },
  });
  assert.equal(sale.status, 201);
  const read = async () => (await get('pharmacy/controlled-logs/?page_size=100&search=RX-9001')).json.results
    .map((e) => [e.product_name, e.quantity, e.patient_name, e.patient_national_id, e.prescription_date, e.sale]);
  const expected = [['ترامادول 50 ملغ', '3', 'يوسف', '401223344', '2026-12-01', sale.json.id]];
  assert.deepEqual(await read(), expected);
  assert.deepEqual(await read(), expected);
  // The newest first: the sale's entry heads the seeded ones.
  assert.equal((await get('pharmacy/controlled-logs/?page_size=100')).json.results[0].prescription_number, 'RX-9001');
});

test('settling 100 of two claims worth 150 records a receipt of 100 and writes off 50 from the company\'s account', async (t) => {
  const { get, send } = await session(t);
  const open = (await get('pharmacy/insurance-claims/?page_size=100&status=pending,approved,rejected&company_id=1')).json.results;
  assert.deepEqual(open.map((c) => c.insurance_share), ['50.00', '100.00']);
  const before = (await get('pharmacy/insurance-companies/?pagination=false')).json.find((c) => c.id === 1);
  assert.deepEqual([before.client_balance, before.open_claims_total], ['150.00', '150.00']);

  const ids = open.map((c) => c.id);
  const refused = [
    [{ claims: ids, received_amount: '150.002', fund: 1 }, 'received_amount'],
    [{ claims: ids, received_amount: '-1', fund: 1 }, 'received_amount'],
    [{ claims: ids, received_amount: '100', fund: null }, 'fund'],
    [{ claims: [...ids, 702], received_amount: '100', fund: 1 }, 'claims'],
  ];
  for (const [body, field] of refused) {
    const r = await send('POST', 'pharmacy/insurance-companies/1/settle/', body);
    assert.equal(r.status, 400, JSON.stringify(body));
    assert.ok(r.json[field], field);
  }
  const fundBefore = Number((await get('funds/1/')).json.balance);
  const r = await send('POST', 'pharmacy/insurance-companies/1/settle/', { claims: ids, received_amount: '100.00', fund: 1, payment_method: 'cash', reference: '', notes: '' });
  assert.equal(r.status, 200);
  assert.deepEqual([r.json.written_off, r.json.company.client_balance, r.json.company.open_claims_total], ['50.00', '0.00', '0.00']);
  assert.equal(Number((await get('funds/1/')).json.balance), fundBefore + 100);
  const paid = (await get('pharmacy/insurance-claims/?status=paid&company_id=1')).json.results;
  assert.equal(paid.length, 3);
});

test('a claim is rejected only with a reason; companies and policies check their fields and a new company gets its account', async (t) => {
  const { get, send } = await session(t);
  const [claim] = (await get('pharmacy/insurance-claims/?status=pending')).json.results;
  assert.equal((await send('PATCH', `pharmacy/insurance-claims/${claim.id}/`, { claim_status: 'rejected', rejection_reason: ' ' })).status, 400);
  const rejected = await send('PATCH', `pharmacy/insurance-claims/${claim.id}/`, { claim_status: 'rejected', rejection_reason: 'بلا موافقة مسبقة' });
  assert.deepEqual([rejected.json.claim_status, rejected.json.rejection_reason], ['rejected', 'بلا موافقة مسبقة']);
  assert.equal((await send('PATCH', `pharmacy/insurance-claims/${claim.id}/`, { claim_status: 'pending' })).json.rejection_reason, '');

  assert.deepEqual((await send('POST', 'pharmacy/insurance-companies/', { name: ' ' })).json, { name: ['اسم الشركة مطلوب.'] });
  const made = await send('POST', 'pharmacy/insurance-companies/', { name: 'التأمين الأهلي', policies: [{ id: 1 }], client: 1, client_balance: '99' });
  assert.equal(made.status, 201);
  assert.deepEqual(made.json.policies, []);
  assert.notEqual(made.json.client, 1);
  assert.equal((await get(`clients/${made.json.client}/`)).json.client_name, 'التأمين الأهلي (ذمم)');
  for (const co of ['101', '-1', 'x']) {
    assert.equal((await send('POST', 'pharmacy/insurance-policies/', { company: made.json.id, policy_name: 'أ', co_pay_percentage: co })).status, 400, co);
  }
  const policy = await send('POST', 'pharmacy/insurance-policies/', { company: made.json.id, policy_name: 'أ', co_pay_percentage: '15', max_coverage_amount: null });
  assert.deepEqual([policy.status, policy.json.co_pay_percentage, policy.json.max_coverage_amount], [201, '15.00', null]);
  const list = (await get(`pharmacy/insurance-policies/?pagination=false&company_id=${made.json.id}`)).json;
  assert.deepEqual(list.map((p) => p.policy_name), ['أ']);
  assert.equal((await send('DELETE', 'pharmacy/insurance-companies/1/')).status, 400);
  assert.equal((await send('DELETE', `pharmacy/insurance-companies/${made.json.id}/`)).status, 204);
});

test('a medicine detail is kept once per product and the drug catalogue names the shop\'s own product', async (t) => {
  const { get, send } = await session(t);
  const [detail] = (await get('pharmacy/medicines/?product=3003')).json.results;
  assert.deepEqual([detail.scientific_name, detail.is_controlled], ['Tramadol', true]);
  assert.equal((await send('POST', 'pharmacy/medicines/', { product: 3003, scientific_name: 'x' })).status, 400);
  const edited = await send('PATCH', `pharmacy/medicines/${detail.id}/`, { strength: '100 mg' });
  assert.equal(edited.json.strength, '100 mg');
  const hits = (await get(`drug-catalog/search/?q=${encodeURIComponent('باراسيتامول')}&limit=12`)).json;
  assert.deepEqual(hits.map((h) => [h.name, h.in_store_product_id]), [['باراسيتامول 500 ملغ', 3001]]);
  assert.deepEqual((await get('drug-catalog/search/?q=a&limit=12')).json, []);
});

test('the till reads its medicine flags and a medicine\'s substitutes in order', async (t) => {
  const { get } = await session(t);
  assert.deepEqual((await get('pharmacy/pos-flags/')).json, { controlled: [3003, 3005], prescription: [3002, 3003, 3004, 3005], refrigerated: [3004] });
  const subs = (await get('pharmacy/substitutes/?product_id=3001')).json;
  assert.deepEqual(subs.map((r) => [r.id, r.strength, r.stock_quantity]), [[3006, '500 mg', 0], [3007, '120 mg/5 ml', 20]]);
  assert.deepEqual((await get('pharmacy/substitutes/?product_id=3003')).json, []);
  // The catalogue carries each medicine's detail.
  assert.equal((await get('products/3006/')).json.medicine_detail.strength, '500 mg');
});
