'use strict';

// `make demo`'s first step: signs in to the demo shop as its admin and loads
// the shop's local mirror through kesto-invoke (the database the page uses
// for this address), printing the progress and the result.
//   node testing/demo-sync.js PORT path/to/kesto-invoke

const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { readArgs } = require('./cli');

const usage = 'usage: node testing/demo-sync.js PORT path/to/kesto-invoke';
const { args } = readArgs(usage, { max: 2 });
if (args.length !== 2) {
  process.stderr.write(`the port and kesto-invoke are both needed\n${usage}\n`);
  process.exit(2);
}
const [port, invoke] = args;
const host = `127.0.0.1:${port}`;
const dbName = `sqlite:kesto_web_127_0_0_1_${port}.db`;

function signIn() {
  return new Promise((resolve, reject) => {
    const body = JSON.stringify({ username: 'admin', password: 'admin1234' });
    const req = http.request({ host: '127.0.0.1', port, method: 'POST', path: '/api/auth/login/',
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(Buffer.concat(chunks)).access) : reject(new Error(`sign-in: ${res.statusCode}`))));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// The mirror tables as the page's migrations create them (columns untyped,
// an index on the update time and the layout's own indexes).
function mirrorStatements() {
  const layout = JSON.parse(fs.readFileSync(path.join(__dirname, '../schema/local_database.json'), 'utf8'));
  const q = (name) => `"${name}"`;
  const statements = [];
  for (const t of layout.mirror_tables) {
    statements.push(`CREATE TABLE IF NOT EXISTS ${q(t.table)} (id TEXT PRIMARY KEY, ${t.columns.map(q).join(', ')})`);
    if (t.columns.includes('updated_at')) statements.push(`CREATE INDEX IF NOT EXISTS ${q(`idx_${t.table}_updated`)} ON ${q(t.table)} (updated_at, id)`);
    for (const i of t.indexes) statements.push(`CREATE INDEX IF NOT EXISTS ${q(i.name)} ON ${q(t.table)} (${i.columns.map(q).join(', ')})`);
  }
  return statements.map((sql) => ({ sql, params: [] }));
}

async function main() {
  const token = await signIn();
  const child = spawn(invoke, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = new Map();
  lines.on('line', (line) => {
    const message = JSON.parse(line);
    if (message.event === 'kesto:sync-progress') {
      const p = message.payload;
      console.log(`  ${String(p.percent).padStart(3)}%  ${p.phase}${p.display_name ? `  ${p.display_name}` : ''}  (${p.rows_fetched} rows)`);
    } else if (message.id !== undefined) {
      waiting.get(message.id)?.(message);
    }
  });
  let nextId = 1;
  const call = (cmd, args) => new Promise((resolve) => {
    const id = nextId++;
    waiting.set(id, resolve);
    child.stdin.write(`${JSON.stringify({ cmd, args, id })}\n`);
  });
  const tables = await call('execute_sqlite_batch_tx', { dbName, statements: mirrorStatements() });
  if (tables.error) throw new Error(tables.error);
  console.log(`Loading the demo shop's mirror into ${dbName.slice('sqlite:'.length)}:`);
  const config = { db_name: dbName, api_base_url: `http://${host}/api`, access_token: token, device_id: 'kesto-demo' };
  const result = await call('sync_bootstrap', { config });
  child.stdin.end();
  await new Promise((resolve) => child.on('close', resolve));
  if (result.error) throw new Error(result.error);
  console.log(`Mirror loaded: ${JSON.stringify(result.ok)}`);
}

main().catch((error) => {
  console.error(`demo: the mirror was not loaded: ${error.message}`);
  process.exitCode = 1;
});
