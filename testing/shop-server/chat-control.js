'use strict';

const { HttpError } = require('./http-util');
const { supportReply, fillRoom } = require('./api/chat');
const { setScan } = require('./api/radar');

// The tests' handles on the chat: the demo switches, the sockets, and the
// support desk's side of a thread.

const CHAT_CODES = ['chat.access', 'chat.direct_messages', 'chat.request_approval', 'chat.support'];

/** Turns chat, support chat, company rooms and the radar on, and gives the demo cashier the chat codes. */
function seedChat({ shop }) {
  Object.assign(shop.settings, {
    enable_chat: true, enable_support_chat: true, enable_company_chat: true, enable_radar: true,
    chat_capabilities: { images: true, files: true, voice: true },
  });
  const cashier = shop.userByUsername?.('cashier') ?? shop.users.find((u) => u.username === 'cashier');
  if (cashier) cashier.permissions_list = [...new Set([...(cashier.permissions_list ?? []), ...CHAT_CODES])];
  return { ok: true };
}

function closeSockets({ server, shop, body }) {
  const code = body.code ?? 1000;
  if (code === 1006) return { closed: server.chatSockets.terminate(shop.slug) };
  if (!(Number.isInteger(code) && (code === 1000 || (code >= 3000 && code <= 4999)))) throw new HttpError(400, { code: ['1000, 1006 or 3000-4999.'] });
  return { closed: server.chatSockets.close(shop.slug, code, body.reason ?? '') };
}

function push({ server, shop, body }) {
  const frame = body.raw !== undefined ? String(body.raw) : body.frame;
  if (frame === undefined) throw new HttpError(400, { frame: ['A frame object or raw text.'] });
  return { sent: server.chatSockets.send(shop.slug, frame) };
}

module.exports = [
  ['POST', 'seed-chat', seedChat],
  ['GET', 'chat/sockets', ({ server, shop }) => ({ count: server.chatSockets.count(shop.slug) })],
  ['POST', 'chat/close', closeSockets],
  ['POST', 'chat/push', push],
  ['POST', 'radar/scan', ({ server, shop, body }) => setScan({ server, shop }, body)],
  ['POST', 'chat/fill-room', ({ server, shop, body }) => fillRoom(server, shop, body ?? {})],
  ['POST', 'chat/support-reply', ({ server, shop, body }) => supportReply(server, shop, body.thread, String(body.body ?? ''))],
];
