'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { startServer, signIn } = require('./helpers');

/** A signed-in user's calls and chat socket; `frames` collects what the socket receives. */
async function chatUser(srv, username) {
  const token = (await signIn(srv.call, username)).json.access;
  const call = (method, path, body) => srv.call(method, `/api/${path}`, { body, headers: { Authorization: `Bearer ${token}` } });
  return { call, token };
}

function openSocket(port, ticket) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/chat/?ticket=${encodeURIComponent(ticket)}`);
    const frames = [];
    ws.on('message', (d) => frames.push(JSON.parse(String(d))));
    ws.on('open', () => resolve({ ws, frames, closed: null }));
    ws.on('close', (code) => resolve({ ws, frames, closed: code }));
  });
}

const until = async (what, check) => {
  for (let i = 0; i < 100; i += 1) {
    if (check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
};

async function setup(t) {
  const srv = await startServer(t);
  await srv.control('POST', 'seed-chat', {});
  return srv;
}

test('a ticket opens one socket; a spent or unknown ticket is closed with 4401', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const { ticket } = (await admin.call('POST', 'chat/ws-ticket/')).json;
  const first = await openSocket(srv.port, ticket);
  assert.equal(first.closed, null);
  for (const bad of [ticket, 'nope', '']) {
    const again = await openSocket(srv.port, bad);
    if (again.closed === null) await new Promise((r) => again.ws.on('close', (code) => r((again.closed = code))));
    assert.equal(again.closed, 4401, `ticket ${JSON.stringify(bad)}`);
  }
  first.ws.send(JSON.stringify({ type: 'ping' }));
  await until('the pong', () => first.frames.some((f) => f.type === 'pong'));
  first.ws.close();
});

test('a message reaches the room\'s members only and a repeated client id is stored once', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const cashier = await chatUser(srv, 'cashier');
  const clerk = await chatUser(srv, 'clerk');
  await srv.control('PATCH', 'users/clerk', { permissions_list: ['chat.access'] });
  const sockets = {};
  for (const [name, u] of Object.entries({ admin, cashier, clerk })) {
    sockets[name] = await openSocket(srv.port, (await u.call('POST', 'chat/ws-ticket/')).json.ticket);
  }
  const rooms = (await cashier.call('GET', 'chat/rooms/')).json;
  const direct = rooms.find((r) => r.kind === 'direct');
  assert.equal(direct.direct_peer.username, 'admin');
  const body = { kind: 'text', body: 'هل وصلت الشحنة؟', client_uuid: 'c-1', client_msg_id: 'c-1' };
  const sent = await cashier.call('POST', `chat/rooms/${direct.id}/messages/`, body);
  assert.equal(sent.status, 201);
  const repeat = await cashier.call('POST', `chat/rooms/${direct.id}/messages/`, body);
  assert.equal(repeat.status, 200);
  assert.equal(repeat.json.id, sent.json.id);
  await until('the admin\'s frame', () => sockets.admin.frames.some((f) => f.type === 'room.message'));
  const list = (await admin.call('GET', `chat/rooms/${direct.id}/messages/`)).json;
  assert.equal(list.filter((m) => m.client_msg_id === 'c-1').length, 1);
  assert.equal(sockets.clerk.frames.filter((f) => f.type === 'room.message').length, 0, 'not a member of the direct room');
  assert.equal((await admin.call('GET', 'chat/overview/')).json.total_unread >= 1, true);
  for (const s of Object.values(sockets)) s.ws.close();
});

test('approvals: the requester cannot decide; a manager can, once', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const cashier = await chatUser(srv, 'cashier');
  const made = await admin.call('POST', 'chat/approvals/', { room_id: 1, action_type: 'sale_cancel', reason: 'خطأ في الفاتورة', title: 'إلغاء فاتورة بيع', client_uuid: 'a-1' });
  assert.equal(made.status, 201);
  assert.equal((await admin.call('POST', `chat/approvals/${made.json.id}/decide/`, { decision: 'approve' })).status, 403);
  assert.equal((await cashier.call('POST', 'chat/approvals/1/decide/', { decision: 'approve' })).status, 403, 'no chat.approve_requests');
  const decided = await admin.call('POST', 'chat/approvals/1/decide/', { decision: 'reject', note: 'لا' });
  assert.equal(decided.json.status, 'rejected');
  assert.equal((await admin.call('POST', 'chat/approvals/1/decide/', { decision: 'approve' })).status, 400);
});

test('attachments: a renamed non-PDF is refused, a PDF is stored and downloads', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const form = (name, bytes, type) => {
    const boundary = 'xyz';
    const head = `--${boundary}\r\nContent-Disposition: form-data; name="kind"\r\n\r\nfile\r\n--${boundary}\r\nContent-Disposition: form-data; name="client_uuid"\r\n\r\n${name}\r\n`
      + `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n`;
    return { body: Buffer.concat([Buffer.from(head), bytes, Buffer.from(`\r\n--${boundary}--\r\n`)]), type: `multipart/form-data; boundary=${boundary}` };
  };
  const post = (f) => srv.call('POST', '/api/chat/rooms/1/messages/', { body: f.body.toString('latin1'), headers: { Authorization: `Bearer ${admin.token}`, 'Content-Type': f.type, 'Content-Length': f.body.length } });
  assert.equal((await post(form('x.pdf', Buffer.from('PK\x03\x04 not a pdf'), 'application/pdf'))).status, 400);
  const ok = await post(form('y.pdf', Buffer.from('\n  %PDF-1.4\n%%EOF'), 'application/pdf'));
  assert.equal(ok.status, 201);
  const url = ok.json.attachments[0].download_url;
  const got = await srv.call('GET', url, { headers: { Authorization: `Bearer ${admin.token}` } });
  assert.equal(got.status, 200);
  assert.match(got.text, /%PDF-1.4/);
});

test('a control call closes chat sockets with its code', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const s = await openSocket(srv.port, (await admin.call('POST', 'chat/ws-ticket/')).json.ticket);
  const closed = new Promise((r) => s.ws.on('close', r));
  assert.equal((await srv.control('POST', 'chat/close', { code: 4403 })).json.closed, 1);
  assert.equal(await closed, 4403);
});

test('the document picker finds every kind a card can name, and a card carries the title the picker showed', async (t) => {
  const srv = await setup(t);
  const admin = await chatUser(srv, 'admin');
  const add = (collection, fields) => srv.control('POST', 'documents', { collection, fields });
  await add('sales', { serial: 'INV-7001', client_name: 'أحمد الخليلي', final_total: '42.00' });
  await add('purchases', { serial: 'PUR-7001', supplier: 1, total_amount: '310.00', invoice_number: 'F-889' });
  await add('expenses', { serial: 'EXP-7001', category_name: 'كهرباء', description: 'فاتورة الشهر', amount: '120.00' });
  await add('stocktakes', { serial: 'STK-7001', name: 'جرد رف القهوة' });
  const cases = [
    ['sale', 'inv-7001', 'INV-7001'],
    ['purchase', 'F-889', 'PUR-7001'],
    ['draft_sale', 'معلّقة', 'فاتورة معلّقة #'],
    ['client', 'الخليلي', 'أحمد الخليلي'],
    ['supplier', 'الأمل', 'شركة الأمل للتوريد'],
    ['cheque', '100231', 'شيك 100231'],
    ['shift', '102', 'وردية #102'],
    ['stocktake', 'القهوة', 'جرد رف القهوة'],
    ['radar_alert', 'INV-2026-00031', 'سحب أضخم من عادة الزبون'],
    ['online_order', 'هالة', 'ON-0003'],
    ['expense', 'كهرباء', 'EXP-7001'],
  ];
  const room = (await admin.call('GET', 'chat/rooms/')).json.find((r) => r.kind === 'general');
  for (const [type, q, title] of cases) {
    const found = (await admin.call('GET', `chat/entities/search/?type=${type}&q=${encodeURIComponent(q)}`)).json.results;
    assert.ok(found.length >= 1 && found.every((r) => r.entity_type === type), `${type}: ${JSON.stringify(found)}`);
    assert.ok(found[0].title.startsWith(title), `${type}: ${found[0].title}`);
    const sent = await admin.call('POST', `chat/rooms/${room.id}/messages/`,
      { kind: 'entity_card', body: '', client_uuid: `card-${type}`, client_msg_id: `card-${type}`, entity_type: type, entity_id: found[0].entity_id });
    assert.equal(sent.json.entity_card.title, found[0].title, type);
  }
  const none = (await admin.call('GET', `chat/entities/search/?type=cheque&q=${encodeURIComponent('لا-يوجد')}`)).json.results;
  assert.deepEqual(none, []);
  const unknown = await admin.call('GET', 'chat/entities/search/?type=invoice&q=');
  assert.equal(unknown.status, 400);
  assert.equal(unknown.json.detail, 'نوع المستند غير مدعوم.');
});
