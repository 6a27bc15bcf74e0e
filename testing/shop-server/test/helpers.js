'use strict';

const http = require('node:http');
const { ShopServer } = require('../server');

/**
 * Starts a server on a free loopback port for one test file; `t.after` stops
 * it. With `now` (ISO text) its clock starts there, before any token is issued.
 */
async function startServer(t, { now, ...options } = {}) {
  const server = new ShopServer({ webRoot: null, ...options });
  if (now !== undefined) server.clock.set(Date.parse(now));
  const port = await server.listen(0);
  t.after(() => server.close());
  const call = (method, path, opts = {}) => request(port, method, path, opts);
  return { server, port, call, control: (method, path, body) => call(method, `/__control/${path}`, { body }) };
}

/**
 * One HTTP request with full control over the headers (Host included).
 * Resolves {status, headers, text, json, bytes}; a dropped connection, or an answer cut short, resolves status 0.
 */
function request(port, method, path, { body, headers = {}, host, timeoutMs = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const payload = body === undefined ? undefined : typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body);
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        method,
        path,
        agent: false,
        headers: {
          Host: host ?? `127.0.0.1:${port}`,
          ...(payload !== undefined ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) } : {}),
          ...headers,
        },
      },
      (res) => {
        const chunks = [];
        // An answer cut short after its headers (a reply lost after the commit) counts as none.
        res.on('aborted', () => resolve({ status: 0, cut: true }));
        res.on('error', () => resolve({ status: 0, cut: true }));
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const bytes = Buffer.concat(chunks);
          const text = bytes.toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, text, json, bytes });
        });
      },
    );
    req.setTimeout(timeoutMs, () => req.destroy(new Error('timeout')));
    req.on('error', (err) => (err.message === 'timeout' ? reject(err) : resolve({ status: 0, error: err })));
    if (payload !== undefined) req.write(payload);
    req.end();
  });
}

/** Signs `username` in and returns the session's tokens. */
async function signIn(call, username = 'admin', password = `${username}1234`, headers = {}) {
  const res = await call('POST', '/api/auth/login/', { body: { username, password }, headers });
  if (res.status !== 200) throw new Error(`sign-in of ${username} failed: ${res.status} ${res.text}`);
  return res;
}

module.exports = { startServer, request, signIn };
