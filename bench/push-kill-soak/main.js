#!/usr/bin/env node
'use strict';

// The outbox push under kills: chains of a client, a sale naming the
// client's local id and the sale's edit, payments, and expenses with a file
// are queued in a shop database, then pushed through kesto-invoke to the fake
// shop server under random faults (refusals, lost connections, answers lost
// after the commit, slow replies) while kesto-invoke is killed with SIGKILL
// at random moments. Marks left "syncing" by a kill are aged instead of
// waited for. A clean run then drains the outbox, and the server's records
// must hold every job exactly once.
//
//   node bench/push-kill-soak/main.js [--invoke build/app/kesto-invoke]
//        [--kills 100] [--chains 60] [--seed 1226]
//
// Prints one JSON summary line; the exit code is 1 when a job was lost or
// stored twice, a local id reached the server, the outbox did not drain, or
// files were left behind or missing.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { readArgs } = require('../../testing/cli');
const { InvokeProcess } = require('./invoke');
const { Random } = require('./random');

const ROOT = path.resolve(__dirname, '..', '..');
const { ShopServer } = require(path.join(ROOT, 'testing', 'shop-server', 'server'));
const LAYOUT = JSON.parse(fs.readFileSync(path.join(ROOT, 'schema', 'local_database.json'), 'utf8'));
const DB = 'sqlite:kesto_web_push_soak.db';
const TENANT = 'soak';
// Paths the faults are drawn for: the batch endpoint and the single jobs'.
const FAULT_PATHS = ['/api/v2/mobile-sync/push-batch/', '/api/clients/', '/api/sales/', '/api/sales/*/edit_sale/', '/api/expenses/', '/api/payments/'];

async function main() {
  const { options } = readArgs('usage: node bench/push-kill-soak/main.js [--invoke build/app/kesto-invoke] [--kills 100] [--chains 60] [--seed 1226]',
    { max: 0, options: ['--invoke', '--kills', '--chains', '--seed'] });
  const values = {
    invoke: options['--invoke'] ?? path.join(ROOT, 'build', 'app', 'kesto-invoke'), kills: options['--kills'] ?? '100',
    chains: options['--chains'] ?? '60', seed: options['--seed'] ?? '1226',
  };
  const kills = Number(values.kills);
  const random = new Random(Number(values.seed));
  const started = Date.now();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kesto-push-soak-'));
  const env = { PATH: process.env.PATH, HOME: '/nonexistent-home', XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data') };
  const server = new ShopServer({ webRoot: null, accessLifetimeS: 24 * 3600 });
  const port = await server.listen(0);
  const invoke = () => new InvokeProcess(values.invoke, env);
  try {
    const token = await signIn(port);
    const config = (extra = {}) => ({ config: { db_name: DB, api_base_url: `http://127.0.0.1:${port}/api`, access_token: token, ...extra } });
    const expected = await queueJobs(invoke(), Number(values.chains));
    const filesQueued = filesUnder(path.join(home, 'data'));

    // Kills that cut a push short, with jobs still queued.
    let interrupted = 0;
    for (let k = 0; k < kills; k++) {
      server.faults.clearRules();
      for (let r = random.int(4); r > 0; r--) server.faults.addRule(randomRule(random));
      // Every request takes a little while, so that the kills land inside the pushes.
      server.faults.addRule({ path: '/api/*', action: 'pass', delay_ms: 8 });
      const s = invoke();
      await s.call('db_exec', ageMarks());
      let answered = false;
      s.call('sync_push_outbox', config({ ignore_backoff: true, batch_size: 2 + random.int(4), max_retries: 1000000 }))
        .then(() => (answered = true), () => {});
      await sleep(10 + random.int(50));
      await s.kill();
      if (!answered) interrupted += 1;
    }

    server.faults.clearRules();
    const s = invoke();
    let cleanRuns = 0;
    for (; cleanRuns < 20 && (await count(s, 'SELECT COUNT(*) AS n FROM offline_queue')) > 0; cleanRuns++) {
      await s.call('db_exec', ageMarks());
      await s.call('sync_push_outbox', config({ ignore_backoff: true, max_retries: 1000000 }));
    }
    const summary = {
      kills,
      killed_mid_run: interrupted,
      clean_runs: cleanRuns,
      jobs: expected.size,
      files_queued: filesQueued,
      ...judge(server, expected),
      outbox_left: await count(s, 'SELECT COUNT(*) AS n FROM offline_queue'),
      journal_not_synced: await count(s, "SELECT COUNT(*) AS n FROM offline_queue_journal WHERE status <> 'synced'"),
      file_rows_left: await count(s, 'SELECT COUNT(*) AS n FROM queue_files'),
      orphan_files: filesUnder(path.join(home, 'data')),
      elapsed_ms: Date.now() - started,
    };
    await s.finish();
    console.log(JSON.stringify(summary));
    const bad = ['lost', 'duplicates', 'local_ids_sent', 'edits_missing', 'files_missing', 'outbox_left', 'journal_not_synced', 'file_rows_left', 'orphan_files'].filter((k) => summary[k] !== 0);
    if (bad.length) {
      console.error(`push kill soak failed: ${bad.map((k) => `${k} ${summary[k]}`).join(', ')}`);
      process.exitCode = 1;
    }
  } finally {
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function signIn(port) {
  const res = await fetch(`http://127.0.0.1:${port}/api/auth/login/`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: 'admin1234' }),
  });
  if (res.status !== 200) throw new Error(`sign-in failed: ${res.status}`);
  return (await res.json()).access;
}

/** Creates the outbox tables and queues the chains; answers the mutation ids queued, with what each must store. */
async function queueJobs(s, chains) {
  const statements = [];
  for (const name of ['offline_queue', 'offline_queue_journal', 'queue_files']) {
    const table = LAYOUT.local_tables.find((t) => t.table === name);
    statements.push(`CREATE TABLE IF NOT EXISTS "${name}" (${table.columns.map((c) => `${c.name} ${c.type}`).join(', ')})`);
  }
  const expected = new Map();
  let id = 1;
  const job = (type, uuid, payload, { entity = null, collection } = {}) => {
    const at = 1000 + id;
    statements.push(
      `INSERT INTO offline_queue (id, client_uuid, type, status, user_id, payload_json, entity_id, retry_count, created_at) VALUES (${id}, '${uuid}', '${type}', 'pending', 'admin', ${quote(JSON.stringify(payload))}, ${entity === null ? 'NULL' : `'${entity}'`}, 0, ${at})`,
      `INSERT INTO offline_queue_journal (job_id, client_uuid, type, status, created_at, payload_json) VALUES (${id}, '${uuid}', '${type}', 'pending', '${at}', ${quote(JSON.stringify(payload))})`,
    );
    expected.set(uuid, { type, collection });
    id += 1;
  };
  for (let c = 0; c < chains; c++) {
    job('client', `c${c}`, { id: `offline-c${c}`, client_name: `زبون ${c}` }, { collection: 'clients' });
    job('sale', `s${c}`, { id: `offline-s${c}`, client: `offline-c${c}`, amount: '2.50', payment_type: 'credit', fund: 1,
      items: [{ id: `offline-i${c}`, product: 1, quantity: 1 }] }, { collection: 'sales' });
    job('sale_edit', `e${c}`, { note: `تعديل ${c}` }, { entity: `offline-s${c}` });
    for (let p = 0; p < 2; p++) job('payment', `p${c}-${p}`, { client: `offline-c${c}`, amount: '1.00', fund: 1 }, { collection: 'payments' });
    if (c % 3 === 0) job('expense', `x${c}`, { amount: '1.00', fund: 1, description: `مصروف ${c}` }, { collection: 'expenses' });
  }
  await s.call('execute_sqlite_batch_tx', { dbName: DB, statements: statements.map((sql) => ({ sql, params: [] })) });
  for (const [uuid] of [...expected].filter(([, e]) => e.type === 'expense')) {
    await s.call('blob_put', { dbName: DB, tenantKey: TENANT, blob: { id: `f-${uuid}`, job_client_uuid: uuid, field: 'receipt',
      filename: 'receipt.png', mime_type: 'image/png', data_base64: Buffer.from(`receipt of ${uuid}`).toString('base64'), created_at: 1 } });
  }
  await s.finish();
  return expected;
}

/** What the server holds against what was queued. */
function judge(server, expected) {
  const records = new Map(server.mutations.list('demo').map((r) => [r.mutation_id, r]));
  let lost = 0;
  let duplicates = 0;
  let replays = 0;
  for (const [uuid] of expected) {
    const record = records.get(uuid);
    if (!record || record.commits === 0) lost += 1;
    else if (record.commits > 1) duplicates += record.commits - 1;
    replays += record?.replays ?? 0;
  }
  // Ids the outbox never queued, and documents stored twice under one job.
  duplicates += [...records.keys()].filter((id) => !expected.has(id)).length;
  const store = server.registry.bySlug('demo').documents;
  for (const collection of ['clients', 'sales', 'payments', 'expenses']) {
    const seen = new Map();
    for (const doc of store.collections[collection]) if (doc.client_uuid) seen.set(doc.client_uuid, (seen.get(doc.client_uuid) ?? 0) + 1);
    for (const n of seen.values()) if (n > 1) duplicates += n - 1;
  }
  const texts = [...records.values()].map((r) => r.path).concat(
    ['sales', 'payments'].flatMap((c) => store.collections[c].map((d) => String(d.client))),
  );
  const count = (type) => [...expected.values()].filter((e) => e.type === type).length;
  const edited = store.collections.sales.filter((s) => typeof s.note === 'string' && s.note.startsWith('تعديل')).length;
  const files = store.collections.expenses.filter((e) => e.attachments?.length === 1).length;
  return {
    lost,
    duplicates,
    local_ids_sent: texts.filter((t) => t.includes('offline-')).length,
    edits_missing: count('sale_edit') - edited,
    files_missing: count('expense') - files,
    replays,
  };
}

function randomRule(random) {
  const path = random.pick(FAULT_PATHS);
  const count = 1 + random.int(3);
  switch (random.int(6)) {
    case 0: return { path, count, action: 'status', status: 503 };
    case 1: return { path, count, action: 'status', status: 500, body: {} };
    case 2: return { path, count, action: 'status', status: 429, headers: { 'Retry-After': '1' } };
    case 3: return { path, count, action: 'drop' };
    case 4: return { path, count, action: 'drop_after_commit' };
    default: return { path, count: count * 4, action: 'pass', delay_ms: 10 + random.int(40) };
  }
}

function ageMarks() {
  return { dbName: DB, sql: "UPDATE offline_queue SET syncing_since = 0 WHERE status = 'syncing'", params: [] };
}

async function count(s, sql) {
  const rows = await s.call('db_query', { dbName: DB, sql, params: [] });
  return rows[0].n;
}

/** Attachment files left in the data folder's queue_blobs. */
function filesUnder(folder) {
  if (!fs.existsSync(folder)) return 0;
  return fs.readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile() && path.join(e.parentPath ?? e.path, e.name).includes(`${path.sep}queue_blobs${path.sep}`)).length;
}

const quote = (text) => `'${text.replaceAll("'", "''")}'`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
