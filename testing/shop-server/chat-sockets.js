'use strict';

const { WebSocketServer } = require('ws');

const CHAT_PATHS = new Set(['/ws/chat/', '/ws/chat']);
const BAD_TICKET = 4401;

/**
 * The chat socket "ws/chat/?ticket=": a ticket from chat/ws-ticket/ opens one
 * socket of its user and is spent by it; a missing, unknown or spent ticket
 * is closed with 4401. Frames go to chosen users of one shop.
 */
class ChatSockets {
  constructor(registry) {
    this.registry = registry;
    this.wss = new WebSocketServer({ noServer: true });
    this.sockets = new Map();
    /** Called with (shop, user, frame) for every frame a client sends. */
    this.onFrame = null;
  }

  isChatPath(pathname) {
    return CHAT_PATHS.has(pathname);
  }

  accept(req, socket, head) {
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const shop = this.registry.byHost(req.headers.host);
      const ticket = new URL(`http://server${req.url}`).searchParams.get('ticket') ?? '';
      const entry = shop?.chat?.tickets.get(ticket);
      if (!shop || !entry || entry.used) {
        ws.close(BAD_TICKET, 'Bad ticket');
        return;
      }
      entry.used = true;
      const user = shop.userById(entry.userId);
      const set = this.socketsOf(shop.slug);
      const item = { ws, userId: String(entry.userId) };
      set.add(item);
      const gone = () => set.delete(item);
      ws.on('close', gone);
      ws.on('error', gone);
      ws.on('message', (data) => {
        let frame;
        try {
          frame = JSON.parse(String(data));
        } catch {
          return;
        }
        if (frame?.type === 'ping') ws.send(JSON.stringify({ type: 'pong' }));
        else if (frame && typeof frame === 'object') this.onFrame?.(shop, user, frame);
      });
    });
  }

  socketsOf(slug) {
    if (!this.sockets.has(slug)) this.sockets.set(slug, new Set());
    return this.sockets.get(slug);
  }

  count(slug) {
    return this.sockets.get(slug)?.size ?? 0;
  }

  /** Sends a frame to the users `to` accepts (every user when absent); the number of sockets reached. */
  send(slug, frame, to = () => true) {
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame);
    let sent = 0;
    for (const { ws, userId } of this.socketsOf(slug)) {
      if (ws.readyState !== ws.OPEN || !to(userId)) continue;
      ws.send(text);
      sent += 1;
    }
    return sent;
  }

  close(slug, code, reason = '') {
    const all = [...this.socketsOf(slug)];
    for (const { ws } of all) ws.close(code, reason);
    return all.length;
  }

  /** Cuts every socket without a closing handshake (code 1006 on the page). */
  terminate(slug) {
    const all = [...this.socketsOf(slug)];
    for (const { ws } of all) ws.terminate();
    return all.length;
  }

  terminateAll() {
    for (const set of this.sockets.values()) for (const { ws } of set) ws.terminate();
  }
}

module.exports = { ChatSockets };
