'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

test('partners: balance from movements, a repeated client_uuid records once, a cancel reverses, an edit that sends the balance back undoes movements, shares up to 100', async (t) => {
  const s = await startServer(t);
  const { json } = await signIn(s.call);
  const h = { Authorization: `Bearer ${json.access}` };
  const call = (method, path, body) => s.call(method, `/api/${path}`, { body, headers: h });
  const balance = async (id) => (await call('GET', `partners/${id}/`)).json.current_balance;

  assert.deepEqual((await call('GET', 'partners/')).json.map((p) => [p.name, p.current_balance]), [['خالد التميمي', '15700.00'], ['ليلى الجعبري', '12000.00']]);
  const body = { partner: 1, transaction_type: 'cash_withdrawal', amount: '250.50', client_uuid: 'pm-1' };
  const first = await call('POST', 'partners/transactions/', body);
  const again = await call('POST', 'partners/transactions/', body);
  assert.deepEqual([first.status, again.json.id, first.json.amount, first.json.fund], [201, first.json.id, '-250.50', null]);
  assert.equal(await balance(1), '15449.50');
  for (const [b, field] of [[{ ...body, client_uuid: 'pm-2', amount: '0' }, 'amount'], [{ ...body, client_uuid: 'pm-3', fund: null }, 'fund'], [{ ...body, client_uuid: 'pm-4', partner: 9 }, 'partner']]) {
    assert.ok((await call('POST', 'partners/transactions/', b)).json[field], field);
  }
  assert.equal((await call('POST', `partners/transactions/${first.json.id}/cancel/`, {})).json.is_cancelled, true);
  assert.equal((await call('POST', `partners/transactions/${first.json.id}/cancel/`, {})).status, 400);
  assert.equal(await balance(1), '15700.00');
  const page = (await call('GET', 'partners/transactions/?partner=1&page=1')).json;
  assert.deepEqual([page.count, page.results[0].id], [3, first.json.id]);

  // Read 15700.00, a withdrawal lands meanwhile, the edit sends 15700.00 back: the withdrawal is undone.
  await call('POST', 'partners/transactions/', { ...body, client_uuid: 'pm-5', amount: '100' });
  assert.equal((await call('PUT', 'partners/1/', { name: 'خالد التميمي', profit_percentage: '60', current_balance: '15700.00' })).json.current_balance, '15700.00');
  assert.equal((await call('PUT', 'partners/1/', { name: 'خالد التميمي', profit_percentage: '60' })).json.current_balance, '15700.00');

  assert.equal((await call('POST', 'partners/', { name: 'شريك', profit_percentage: '100.5' })).status, 400);
  const made = await call('POST', 'partners/', { name: 'شريك ثالث', profit_percentage: '100', current_balance: '500' });
  assert.deepEqual([made.status, made.json.current_balance, made.json.profit_percentage], [201, '500.00', '100.00']);
  const cashier = (await signIn(s.call, 'cashier')).json.access;
  const refused = await s.call('POST', '/api/partners/transactions/', { body, headers: { Authorization: `Bearer ${cashier}` } });
  assert.deepEqual([refused.status, refused.json.detail], [403, 'ليست لديك صلاحية تسجيل حركات الشركاء.']);
});

test('cancelling a partner movement needs the right to cancel, not the right to record', async (t) => {
  const s = await startServer(t);
  const as = async (name) => {
    const { json } = await signIn(s.call, name);
    return (method, path, body) => s.call(method, `/api/${path}`, { body, headers: { Authorization: `Bearer ${json.access}` } });
  };
  const admin = await as('admin');
  const move = (await admin('POST', 'partners/transactions/', { partner: 1, transaction_type: 'cash_withdrawal', amount: '40', client_uuid: 'pm-c1' })).json;
  await s.control('PATCH', 'users/clerk', { permissions_list: ['partners.view', 'partners.transact'] });
  assert.equal((await (await as('clerk'))('POST', `partners/transactions/${move.id}/cancel/`, {})).status, 403);
  await s.control('PATCH', 'users/clerk', { permissions_list: ['partners.view', 'partners.cancel'] });
  assert.equal((await (await as('clerk'))('POST', `partners/transactions/${move.id}/cancel/`, {})).json.is_cancelled, true);
});
