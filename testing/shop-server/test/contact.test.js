'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, signIn } = require('./helpers');

async function session(t, options) {
  const started = await startServer(t, options);
  const { json } = await signIn(started.call, 'cashier');
  const as = (method, path, body) => started.call(method, `/api/${path}`, { body, headers: { Authorization: `Bearer ${json.access}` } });
  return { ...started, as };
}

test('a direct change needs the current password', async (t) => {
  const { as } = await session(t);
  const wrong = await as('PATCH', 'auth/me/', { email: 'a@b.test', current_password: 'x' });
  assert.deepEqual([wrong.status, Object.keys(wrong.json)], [400, ['current_password']]);
  const right = await as('PATCH', 'auth/me/', { phone: ' 0599000111 ', current_password: 'cashier1234' });
  assert.equal(right.json.phone, '0599000111');
});

test('a new e-mail address is confirmed with the mailed code', async (t) => {
  const { as, control } = await session(t);
  const cases = [
    [{ email: 'new@shop.test', current_password: 'bad' }, 400, 'current_password'],
    [{ email: 'not-an-address', current_password: 'cashier1234' }, 400, 'email'],
  ];
  for (const [body, status, field] of cases) {
    const res = await as('POST', 'auth/me/email/send-code/', body);
    assert.deepEqual([res.status, Object.keys(res.json)], [status, [field]], JSON.stringify(body));
  }
  assert.deepEqual((await as('POST', 'auth/me/email/send-code/', { email: 'new@shop.test', current_password: 'cashier1234' })).json, {
    email: 'new@shop.test',
  });
  const { code } = (await control('GET', 'users/cashier')).json.pending_email;
  assert.equal((await as('POST', 'auth/me/email/confirm/', { email: 'other@shop.test', code })).status, 400, 'another address');
  assert.equal((await as('POST', 'auth/me/email/confirm/', { email: 'new@shop.test', code: '000000x' })).status, 400);
  const done = await as('POST', 'auth/me/email/confirm/', { email: 'new@shop.test', code });
  assert.equal(done.json.email, 'new@shop.test');
  assert.ok(!('pending_email' in done.json));
  assert.equal((await as('POST', 'auth/me/email/confirm/', { email: 'new@shop.test', code })).status, 400, 'the code works once');
});

test('a new phone number is confirmed through a WhatsApp challenge', async (t) => {
  const { as, control } = await session(t);
  const challenge = (await as('POST', 'auth/me/phone/start/', { phone: '0599111222', current_password: 'cashier1234' })).json;
  const poll = () => as('POST', 'auth/me/phone/status/', { challenge_id: challenge.challenge_id, poll_secret: challenge.poll_secret });
  assert.deepEqual([(await poll()).json.status, (await poll()).json.verified], ['pending', false]);
  const stolen = await as('POST', 'auth/me/phone/status/', { challenge_id: challenge.challenge_id, poll_secret: 'guess' });
  assert.equal(stolen.status, 404);

  await control('POST', `phone-challenges/${challenge.challenge_id}/message`, {});
  const verified = (await poll()).json;
  assert.equal(verified.verified, true);
  assert.equal(typeof verified.phone_verification_token, 'string');
  const confirm = (phone, token) => as('POST', 'auth/me/phone/confirm/', { phone, phone_verification_token: token });
  assert.equal((await confirm('0599999999', verified.phone_verification_token)).status, 400, 'another number');
  const user = (await confirm('0599111222', verified.phone_verification_token)).json;
  assert.deepEqual([user.phone, user.phone_verified], ['0599111222', true]);
  assert.equal((await poll()).json.status, 'used');
  assert.equal((await confirm('0599111222', verified.phone_verification_token)).status, 400, 'the token works once');
});

test('a phone challenge answered from another number or too late is not verified', async (t) => {
  // Long-lived tokens: the clock moves past the challenge's life, not the session's.
  const { as, control } = await session(t, { accessLifetimeS: 3600 });
  const start = async () => (await as('POST', 'auth/me/phone/start/', { phone: '0599111222', current_password: 'cashier1234' })).json;
  const status = (c) => as('POST', 'auth/me/phone/status/', { challenge_id: c.challenge_id, poll_secret: c.poll_secret });

  const other = await start();
  await control('POST', `phone-challenges/${other.challenge_id}/message`, { sender: '0560000000' });
  const mismatch = (await status(other)).json;
  assert.deepEqual([mismatch.verified, mismatch.mismatch_detected, mismatch.phone_verification_token], [false, true, null]);

  const late = await start();
  await control('POST', 'clock', { advance_ms: 11 * 60_000 });
  assert.equal((await status(late)).json.status, 'expired');
  assert.equal((await control('POST', `phone-challenges/${late.challenge_id}/message`, {})).status, 409);
});
