'use strict';

const http = require('node:http');
const path = require('node:path');
const { Clock } = require('./clock');
const { ShopRegistry } = require('./shops');
const { TokenStore } = require('./tokens');
const { Faults } = require('./faults');
const { RequestLog } = require('./request-log');
const { MutationLedger } = require('./idempotency');
const { Feed } = require('./feed');
const { ChatSockets } = require('./chat-sockets');
const { onSocketFrame } = require('./api/chat');
const { applyCors, isPreflight, answerPreflight } = require('./cors');
const { HttpError, readBody, sendJson } = require('./http-util');
const { handleApi } = require('./api');
const { handleControl, CONTROL_PREFIX } = require('./control');
const { serveStatic } = require('./static');
const { serveMedia } = require('./media');

const REPO_ROOT = path.resolve(__dirname, '..', '..');
const DEFAULTS = {
  fixturePath: path.join(REPO_ROOT, 'testing', 'fixtures', 'demo-shop.json'),
  webRoot: path.join(REPO_ROOT, 'frontend', 'dist', 'kesto', 'browser'),
  accessLifetimeS: 300,
  refreshLifetimeS: 7 * 24 * 3600,
  rotateRefresh: true,
  allowedOrigins: ['kesto://app'],
};

/** The fake shop server: one HTTP server on 127.0.0.1 for the API, the feed, the page and the control API. */
class ShopServer {
  constructor(options = {}) {
    const o = { ...DEFAULTS, ...options };
    this.clock = new Clock();
    this.registry = o.fixture ? new ShopRegistry(o.fixture, this.clock) : ShopRegistry.fromFile(o.fixturePath, this.clock);
    this.webRoot = o.webRoot ? path.resolve(o.webRoot) : null;
    this.allowedOrigins = o.allowedOrigins;
    this.initialSettings = {
      accessLifetimeS: o.accessLifetimeS,
      refreshLifetimeS: o.refreshLifetimeS,
      rotateRefresh: o.rotateRefresh,
    };
    this.settings = { ...this.initialSettings };
    this.tokens = new TokenStore(this.clock, this.settings);
    this.faults = new Faults();
    this.log = new RequestLog(this.clock);
    this.mutations = new MutationLedger();
    this.feed = new Feed(this.registry);
    this.chatSockets = new ChatSockets(this.registry);
    this.chatSockets.onFrame = onSocketFrame(this);
    this.port = null;
    this.http = http.createServer((req, res) => this.onRequest(req, res));
    this.http.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head));
  }

  listen(port = 0) {
    return new Promise((resolve, reject) => {
      this.http.once('error', reject);
      this.http.listen(port, '127.0.0.1', () => {
        this.port = this.http.address().port;
        resolve(this.port);
      });
    });
  }

  async close() {
    this.feed.terminateAll();
    this.chatSockets.terminateAll();
    this.http.closeAllConnections();
    await new Promise((resolve) => this.http.close(() => resolve()));
  }

  /** Back to the fixture's state: data, tokens, faults, clock, settings and the log. */
  reset() {
    this.registry.reset();
    Object.assign(this.settings, this.initialSettings);
    this.tokens.reset();
    this.faults.reset();
    this.clock.reset();
    this.log.clear();
    this.mutations.reset();
    this.feed.terminateAll();
    this.chatSockets.terminateAll();
  }

  setOffline(offline) {
    this.faults.offline = offline;
    if (offline) {
      this.feed.terminateAll();
      this.chatSockets.terminateAll();
    }
  }

  async onRequest(req, res) {
    const url = new URL(`http://server${req.url}`);
    res.setHeader('Date', new Date(this.clock.now()).toUTCString());
    try {
      if (url.pathname.startsWith(CONTROL_PREFIX)) {
        await handleControl(this, req, res, url);
        return;
      }
      await this.serve(req, res, url);
    } catch (err) {
      if (err instanceof HttpError) {
        if (!res.headersSent) sendJson(res, err.status, err.body, err.headers);
        return;
      }
      console.error(err);
      if (!res.headersSent) sendJson(res, 500, { detail: 'Internal server error.' });
      else res.destroy();
    }
  }

  async serve(req, res, url) {
    const entry = this.log.open(req, url, this.registry.byHost(req.headers.host));
    res.on('finish', () => {
      entry.status = res.statusCode;
    });
    const corsAllowed = applyCors(req, res, this.allowedOrigins);
    if (this.faults.offline === true || (this.faults.offline === 'api' && url.pathname.startsWith('/api/'))) {
      entry.status = 0;
      entry.fault = 'offline';
      req.socket.destroy();
      return;
    }
    if (isPreflight(req)) {
      answerPreflight(req, res, corsAllowed);
      return;
    }
    // Chat attachments may be up to 10 MiB.
    const rawBody = await readBody(req, url.pathname.startsWith('/api/chat/') ? 12 << 20 : undefined);
    entry.body = RequestLog.bodyForLog(rawBody);
    const rule = this.faults.take(req.method, url.pathname);
    if (rule) {
      entry.fault = rule.id;
      if (await this.applyFault(rule, req, res, entry)) return;
    }
    if (url.pathname.startsWith('/api/')) {
      const shopKey = this.registry.byHost(req.headers.host)?.slug ?? req.headers.host;
      const { reply, replayed } = await this.mutations.run(req, url, shopKey, () => handleApi(this, req, url, rawBody));
      entry.replayed = replayed;
      // A push batch cut short by a rule on one of its operations.
      if (reply.cut === 'drop' || reply.cut === 'hang') {
        entry.status = 0;
        if (reply.cut === 'drop') req.socket.destroy();
        return;
      }
      if (reply.cut === 'malformed') {
        const text = JSON.stringify(reply.body).slice(0, -2);
        res.writeHead(reply.status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
        return;
      }
      if (rule?.action === 'drop_after_commit' || reply.cut === 'after_commit') {
        // Headers out, body cut: the client sees a network error and, unlike
        // a connection reset before any answer, does not send the request again.
        entry.status = 0;
        res.writeHead(reply.status, { 'Content-Type': 'application/json', 'Content-Length': 4096 });
        res.flushHeaders();
        res.write('{');
        setImmediate(() => req.socket.destroy());
        return;
      }
      if (reply.cookies?.length) res.setHeader('Set-Cookie', reply.cookies);
      if (Buffer.isBuffer(reply.body)) {
        res.writeHead(reply.status, { ...reply.headers, ...rule?.headers, 'Content-Length': reply.body.length });
        res.end(reply.body);
        return;
      }
      sendJson(res, reply.status, reply.body, { ...reply.headers, ...rule?.headers });
      return;
    }
    for (const [name, value] of Object.entries(rule?.headers ?? {})) res.setHeader(name, value);
    if (url.pathname.startsWith('/media/')) return serveMedia(this.registry.byHost(req.headers.host), req, res, url);
    await serveStatic(this.webRoot, req, res, url);
  }

  /** Carries out a fault rule; true when the request has been answered (or dropped) by it. */
  async applyFault(rule, req, res, entry) {
    if (rule.delay_ms > 0) await sleep(rule.delay_ms);
    if (req.socket.destroyed) return true;
    switch (rule.action) {
      case 'pass':
      case 'drop_after_commit':
        return false;
      case 'drop':
        entry.status = 0;
        req.socket.destroy();
        return true;
      case 'hang':
        entry.status = 0;
        return true;
      case 'malformed': {
        const text = '{"detail": "truncated';
        res.writeHead(rule.status, { ...rule.headers, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
        return true;
      }
      default:
        if (rule.text !== null) {
          res.writeHead(rule.status, { 'Content-Type': 'text/plain; charset=utf-8', ...rule.headers, 'Content-Length': Buffer.byteLength(rule.text) });
          res.end(rule.text);
        } else sendJson(res, rule.status, rule.body, rule.headers);
        return true;
    }
  }

  async onUpgrade(req, socket, head) {
    const url = new URL(`http://server${req.url}`);
    const entry = this.log.open(req, url, this.registry.byHost(req.headers.host));
    entry.websocket = true;
    socket.on('error', () => {});
    const chat = this.chatSockets.isChatPath(url.pathname);
    if ((!this.feed.isFeedPath(url.pathname) && !chat) || this.faults.offline) {
      entry.status = this.faults.offline ? 0 : 404;
      entry.fault = this.faults.offline ? 'offline' : null;
      if (!this.faults.offline) socket.write('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
      socket.destroy();
      return;
    }
    const rule = this.faults.take(req.method, url.pathname);
    if (rule) {
      entry.fault = rule.id;
      if (rule.delay_ms > 0) await sleep(rule.delay_ms);
      if (rule.action !== 'pass') {
        entry.status = rule.action === 'status' ? rule.status : 0;
        if (rule.action === 'status') socket.write(`HTTP/1.1 ${rule.status} Injected\r\nConnection: close\r\n\r\n`);
        if (rule.action !== 'hang') socket.destroy();
        return;
      }
    }
    entry.status = 101;
    if (chat) this.chatSockets.accept(req, socket, head);
    else this.feed.accept(req, socket, head);
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms).unref());
}

module.exports = { ShopServer, DEFAULTS };
