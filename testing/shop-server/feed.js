'use strict';

const { WebSocketServer } = require('ws');

const FEED_PATHS = new Set(['/ws/sync/', '/ws/sync']);
const UNKNOWN_SHOP = 4404;

/**
 * The live change feed "ws/sync/": every socket belongs to the shop of its
 * Host header; a host that names no shop is closed with 4404 (the client does
 * not reconnect after that code). Tests push events and close sockets through
 * the control API.
 */
class Feed {
  constructor(registry) {
    this.registry = registry;
    this.wss = new WebSocketServer({ noServer: true });
    this.sockets = new Map();
  }

  isFeedPath(pathname) {
    return FEED_PATHS.has(pathname);
  }

  accept(req, socket, head) {
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const shop = this.registry.byHost(req.headers.host);
      if (!shop) {
        ws.close(UNKNOWN_SHOP, 'Unknown shop');
        return;
      }
      const set = this.socketsOf(shop.slug);
      set.add(ws);
      ws.on('close', () => set.delete(ws));
      ws.on('error', () => set.delete(ws));
    });
  }

  socketsOf(slug) {
    if (!this.sockets.has(slug)) this.sockets.set(slug, new Set());
    return this.sockets.get(slug);
  }

  count(slug) {
    return this.sockets.get(slug)?.size ?? 0;
  }

  /** Sends `message` (a value is sent as JSON, a text as it is) to every socket of the shop. */
  push(slug, message) {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    const open = [...this.socketsOf(slug)].filter((ws) => ws.readyState === ws.OPEN);
    for (const ws of open) ws.send(text);
    return open.length;
  }

  close(slug, code, reason = '') {
    const all = [...this.socketsOf(slug)];
    for (const ws of all) ws.close(code, reason);
    return all.length;
  }

  /** Cuts every socket without a closing handshake, as a lost network does. */
  terminateAll() {
    for (const set of this.sockets.values()) for (const ws of set) ws.terminate();
  }
}

module.exports = { Feed };
