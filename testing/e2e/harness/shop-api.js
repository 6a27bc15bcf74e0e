'use strict';

const assert = require('node:assert/strict');

/** Writes a document straight to the shop through its API as the manager, as another device would; answers its reply. */
async function postAsManager(s, path, body) {
  const login = await fetch(s.url('/api/auth/login/'), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username: 'admin', password: 'admin1234' }) });
  const { access } = await login.json();
  const res = await fetch(s.url(`/api/${path}`), { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${access}` }, body: JSON.stringify(body) });
  assert.ok(res.ok, `${path}: ${res.status}`);
  return res.json();
}

module.exports = { postAsManager };
