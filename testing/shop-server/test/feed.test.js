'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { startServer } = require('./helpers');

/** Opens a feed socket; resolves {ws, messages, closed} once open (or closed before opening). */
function connect(port, { host = `127.0.0.1:${port}`, path = '/ws/sync/' } = {}) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}${path}`, { headers: { Host: host } });
    const messages = [];
    let resolveClosed;
    const closed = new Promise((r) => (resolveClosed = r));
    ws.on('message', (data) => messages.push(data.toString()));
    ws.on('close', (code, reason) => resolveClosed({ code, reason: reason.toString() }));
    ws.on('error', () => {});
    ws.on('open', () => resolve({ ws, messages, closed }));
    ws.on('unexpected-response', (req, res) => resolve({ ws, messages, closed, status: res.statusCode }));
    closed.then(() => resolve({ ws, messages, closed }));
  });
}

const until = async (check) => {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
};

test('pushed events reach the shop\'s sockets only', async (t) => {
  const { control, port } = await startServer(t);
  const demo = await connect(port);
  const branch = await connect(port, { host: `localhost:${port}` });
  assert.equal((await control('GET', 'state')).json.shops[0].feed_sockets, 1);
  const event = { model: 'Product', action: 'updated', id: 17 };
  assert.equal((await control('POST', 'feed/push', { event })).json.sent, 1);
  await control('POST', 'feed/push', { raw: 'not json' });
  await until(() => demo.messages.length === 2);
  assert.deepEqual(demo.messages, [JSON.stringify(event), 'not json']);
  assert.deepEqual(branch.messages, []);
  demo.ws.close();
  branch.ws.close();
});

test('an unknown shop is closed with 4404', async (t) => {
  const { port } = await startServer(t);
  const { closed } = await connect(port, { host: `nowhere.test:${port}` });
  assert.deepEqual(await closed, { code: 4404, reason: 'Unknown shop' });
});

test('the control API closes sockets with a chosen code', async (t) => {
  const { control, port } = await startServer(t);
  const { closed } = await connect(port);
  assert.equal((await control('POST', 'feed/close', { code: 4404, reason: 'gone' })).json.closed, 1);
  assert.deepEqual(await closed, { code: 4404, reason: 'gone' });
  assert.equal((await control('POST', 'feed/close', { code: 1006 })).status, 400);
});

test('going offline cuts the sockets and refuses new ones', async (t) => {
  const { control, port } = await startServer(t);
  const { closed } = await connect(port);
  await control('POST', 'offline', { offline: true });
  assert.equal((await closed).code, 1006);
  const again = await connect(port);
  assert.equal((await again.closed).code, 1006);
  await control('POST', 'offline', { offline: false });
  const back = await connect(port);
  assert.equal(back.ws.readyState, WebSocket.OPEN);
  back.ws.close();
});

test('other paths and injected statuses refuse the upgrade', async (t) => {
  const { control, port } = await startServer(t);
  assert.equal((await connect(port, { path: '/ws/other/' })).status, 404);
  await control('POST', 'rules', { path: '/ws/sync/', count: 1, status: 403 });
  assert.equal((await connect(port)).status, 403);
  const log = (await control('GET', 'requests?path=/ws/*')).json;
  assert.deepEqual(log.map((e) => [e.websocket, e.status]), [[true, 404], [true, 403]]);
});
