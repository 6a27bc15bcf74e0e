'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { once } = require('node:events');
const { request } = require('./helpers');

const MAIN = path.join(__dirname, '..', 'main.js');

test('the command line starts on a free port, prints it and stops on SIGTERM', async (t) => {
  const child = spawn(process.execPath, [MAIN, '--port', '0', '--print-port', '--access-lifetime', '30'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  t.after(() => child.exitCode === null && child.kill('SIGKILL'));
  const [line] = await once(child.stdout, 'data');
  const port = Number(line.toString().trim());
  assert.ok(Number.isInteger(port) && port > 0, line.toString());
  const login = await request(port, 'POST', '/api/auth/login/', { body: { username: 'admin', password: 'admin1234' } });
  const payload = JSON.parse(Buffer.from(login.json.access.split('.')[1], 'base64url').toString());
  assert.equal(payload.exp - payload.iat, 30);
  child.kill('SIGTERM');
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
});

test('with --stop-with-stdin the server stops when its standard input closes', async (t) => {
  const child = spawn(process.execPath, [MAIN, '--port', '0', '--print-port', '--stop-with-stdin'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  t.after(() => child.exitCode === null && child.kill('SIGKILL'));
  await once(child.stdout, 'data');
  child.stdin.end();
  const [code] = await once(child, 'exit');
  assert.equal(code, 0);
});

test('bad arguments are refused with their value', async () => {
  for (const [args, message] of [
    [['--port', 'eighty'], 'invalid --port: eighty'],
    [['--access-lifetime', '0'], 'invalid --access-lifetime: 0'],
  ]) {
    const child = spawn(process.execPath, [MAIN, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const [code] = await once(child, 'exit');
    assert.equal(code, 2);
    assert.match(stderr, new RegExp(message));
  }
});
