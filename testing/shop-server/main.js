#!/usr/bin/env node
'use strict';

// Starts the fake shop server on 127.0.0.1.
//   node testing/shop-server/main.js [--port N] [--print-port] [--fixture FILE]
//        [--web-root DIR] [--access-lifetime SECONDS] [--allow-origin GLOB]...
//        [--stop-with-stdin]
// --port 0 picks a free port; --print-port prints only the port number (for
// scripts that start the server and read where it listens). --allow-origin
// names an origin that gets CORS headers ("*" matches anything); kesto://app
// (the desktop window) by default. --stop-with-stdin stops the server when its
// standard input closes (a test runner that dies takes its server along).

const { parseArgs } = require('node:util');
const { ShopServer, DEFAULTS } = require('./server');

const OPTIONS = {
  port: { type: 'string', default: '8765' },
  'print-port': { type: 'boolean', default: false },
  fixture: { type: 'string', default: DEFAULTS.fixturePath },
  'web-root': { type: 'string', default: DEFAULTS.webRoot },
  'access-lifetime': { type: 'string', default: String(DEFAULTS.accessLifetimeS) },
  'allow-origin': { type: 'string', multiple: true, default: DEFAULTS.allowedOrigins },
  'stop-with-stdin': { type: 'boolean', default: false },
};

const USAGE = `usage: node testing/shop-server/main.js [--port N] [--print-port] [--fixture FILE]
       [--web-root DIR] [--access-lifetime SECONDS] [--allow-origin GLOB]... [--stop-with-stdin]`;

/** The options; --help or -h prints the usage, a wrong option is refused with exit 2. */
function options() {
  if (process.argv.slice(2).some((a) => a === '--help' || a === '-h')) {
    console.log(USAGE);
    process.exit(0);
  }
  try {
    return parseArgs({ options: OPTIONS }).values;
  } catch (err) {
    console.error(`shop-server: ${err.message}\n${USAGE}`);
    process.exit(2);
  }
}

function main() {
  const values = options();
  const port = Number(values.port);
  const accessLifetimeS = Number(values['access-lifetime']);
  if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`invalid --port: ${values.port}`);
  if (!(accessLifetimeS > 0)) fail(`invalid --access-lifetime: ${values['access-lifetime']}`);

  const server = new ShopServer({
    fixturePath: values.fixture,
    webRoot: values['web-root'],
    accessLifetimeS,
    allowedOrigins: values['allow-origin'],
  });
  server.listen(port).then(
    (actual) => {
      if (values['print-port']) console.log(actual);
      else console.log(`shop server listening on http://127.0.0.1:${actual} (web root ${server.webRoot})`);
    },
    (err) => fail(`cannot listen on 127.0.0.1:${port}: ${err.message}`),
  );
  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  if (values['stop-with-stdin']) {
    process.stdin.on('end', stop);
    process.stdin.resume();
  }
}

function fail(message) {
  console.error(`shop-server: ${message}`);
  process.exit(2);
}

main();
