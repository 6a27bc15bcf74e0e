'use strict';

const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');

const MAIN = path.join(__dirname, '..', '..', 'shop-server', 'main.js');

/**
 * The fake shop server as a child process on 127.0.0.1, driven through its
 * control API. Started once per run, reset before every scenario, stopped by
 * its pid.
 */
class ShopProcess {
  static async start({ webRoot, accessLifetimeS = 300, allowOrigins = [] } = {}) {
    const args = [MAIN, '--port', '0', '--print-port', '--access-lifetime', String(accessLifetimeS)];
    if (webRoot) args.push('--web-root', webRoot);
    for (const origin of allowOrigins) args.push('--allow-origin', origin);
    // The server stops when its standard input closes: also when this process dies.
    args.push('--stop-with-stdin');
    const child = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    const [line] = await Promise.race([
      once(child.stdout, 'data'),
      once(child, 'exit').then(([code]) => {
        throw new Error(`shop server exited with ${code} before listening`);
      }),
    ]);
    const port = Number(String(line).trim());
    if (!Number.isInteger(port)) throw new Error(`shop server printed "${line}" instead of its port`);
    return new ShopProcess(child, port);
  }

  constructor(child, port) {
    this.child = child;
    this.port = port;
    this.origin = `http://127.0.0.1:${port}`;
    this.host = `127.0.0.1:${port}`;
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = once(this.child, 'exit');
    process.kill(this.child.pid, 'SIGTERM');
    const timer = setTimeout(() => process.kill(this.child.pid, 'SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
  }

  async control(method, route, body) {
    const res = await fetch(`${this.origin}/__control/${route}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`control ${method} ${route}: ${res.status} ${JSON.stringify(json)}`);
    return json;
  }

  reset() {
    return this.control('POST', 'reset');
  }

  setOffline(offline) {
    return this.control('POST', 'offline', { offline });
  }

  /** Adds a fault rule (see the server's faults module); resolves its id. */
  async rule(spec) {
    return (await this.control('POST', 'rules', spec)).id;
  }

  clearRules() {
    return this.control('DELETE', 'rules');
  }

  /** The logged requests, optionally those whose path matches a glob and/or of one method. */
  requests(pathGlob, method) {
    const q = new URLSearchParams();
    if (pathGlob) q.set('path', pathGlob);
    if (method) q.set('method', method);
    return this.control('GET', `requests?${q}`);
  }

  clearRequests() {
    return this.control('DELETE', 'requests');
  }

  clock(change) {
    return this.control('POST', 'clock', change);
  }

  expireTokens(options = {}) {
    return this.control('POST', 'tokens/expire', options);
  }

  patchUser(username, changes) {
    return this.control('PATCH', `users/${encodeURIComponent(username)}`, changes);
  }

  patchSettings(changes) {
    return this.control('PATCH', 'store-settings', changes);
  }

  reports() {
    return this.control('GET', 'reports');
  }

  async feedSockets(shop = 'demo') {
    const { shops } = await this.control('GET', 'state');
    return shops.find((s) => s.slug === shop).feed_sockets;
  }

  feedPush(event) {
    return this.control('POST', 'feed/push', { event });
  }

  feedClose(code, reason = '') {
    return this.control('POST', 'feed/close', { code, reason });
  }
}

module.exports = { ShopProcess };
