// The outbox drain against a plain loop of the same requests, in the same
// run: N sale jobs in the browser database (Dexie on an in-memory IndexedDB)
// drained in batches and one by one through a server that answers at once,
// beside loops that only build and "send" the same requests: the batches the
// drain sends (8, then 16, then 25 jobs each) for the batched drain, one
// request per job for the drain one by one. Jobs per second for N = 100,
// 1,000, 5,000 and 20,000 (KESTO_BENCH_JOBS for others) show how the drain
// grows with N.
// Beside them, the same loops with the writes no drain can skip, bare: per
// batch of 25 (or per job), one write marking the jobs taken and one removing
// them with the five local forms each is known by.
// The answers above are a function in the same process: no request crosses a
// wire. Up to 5,000 jobs, the plain loops and both drains run again over real
// HTTP to a server on 127.0.0.1 in a process of its own (bench/loopback-answers.mjs)
// that answers the same at once, each request's body sent as JSON and its
// answer read back.
// Then the web first load of 20,000 products (KESTO_BENCH_PRODUCTS) against a
// raw IndexedDB put of the same rows and against a plain loop fetching the
// same pages and putting them raw, in memory (page.bench.ts: 50,000 in chromium).
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { prepareJobRequest } from '../src/app/offline/effects/job-request';
import { ALIAS_STORE } from '../src/app/offline/store/alias-rows';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { WebOfflineDatabase } from '../src/app/offline/store/web-offline-database';
import { BATCH_MAX, BATCH_START, DrainRequest, OutboxDrain } from '../src/app/offline/sync/drain/outbox-drain';
import { pushBatchRequest } from '../src/app/offline/sync/drain/job-selection';
import { bootstrapAgainstRawPut } from './bootstrap-case';

// The mirror reads a table by a key range, which a browser holds as a global.
globalThis.IDBKeyRange ??= IDBKeyRange;

type Doc = Record<string, unknown>;
const SIZES = (process.env.KESTO_BENCH_JOBS ?? '100,1000,5000,20000').split(',').map(Number);
const WIRE_UP_TO = 5000;
const results: Doc[] = [];
let nextId = 1;

/** Where the requests go and how: the base of their addresses, and what sends one and answers its answer. */
interface Wire {
  base: string;
  send(r: DrainRequest): Promise<unknown>;
}

function jobs(n: number): OutboxJob[] {
  return Array.from({ length: n }, (_, i) => ({
    type: 'sale', status: 'pending', retry_count: 0, created_at: i, next_attempt_at: 0, client_uuid: `m-${i}`,
    payload: { client_uuid: `m-${i}`, client: 7, amount: '5.00', fund: 1, sale_date: '2026-03-10', items: [{ product: 1, quantity: 1, price: '5.00' }] },
  }));
}

/** A server that takes every request at once (batches answered per operation). */
async function answer(r: DrainRequest): Promise<unknown> {
  if (r.url.endsWith('/push-batch/')) {
    const ops = (r.body as Doc)['operations'] as Doc[];
    return { results: ops.map(() => ({ status_code: 201, data: { id: nextId++ } })) };
  }
  return { id: nextId++ };
}

const IN_PROCESS: Wire = { base: 'http://shop/api', send: answer };

/** The loopback server in a process of its own, and the wire to it; `stop` ends the process by its id. */
async function loopback(): Promise<{ wire: Wire; stop(): Promise<void> }> {
  const child = spawn(process.execPath, ['bench/loopback-answers.mjs'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = (await once(createInterface({ input: child.stdout! }), 'line')) as [string];
  const base = `http://127.0.0.1:${Number(line)}/api`;
  const send = async (r: DrainRequest): Promise<unknown> => {
    const res = await fetch(r.url, { method: r.method, headers: { ...r.headers, 'content-type': 'application/json' }, body: JSON.stringify(r.body) });
    const body = await res.json();
    if (!res.ok) throw { status: res.status, error: body };
    return body;
  };
  return {
    wire: { base, send },
    stop: async () => {
      const exited = once(child, 'exit');
      process.kill(child.pid!, 'SIGTERM');
      await exited;
    },
  };
}

async function drained(n: number, batched: boolean, wire: Wire = IN_PROCESS): Promise<number> {
  const db = new WebOfflineDatabase({ tenantKey: `b${n}${batched}`, indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  for (const j of jobs(n)) await db.offlineQueue.add(j as OutboxJob & Doc);
  const drain = new OutboxDrain({
    db, apiBase: () => wire.base, isOnline: () => true, userId: () => '1', token: () => 'token', deviceId: () => undefined,
    shopDecimals: () => 2, locks: null, store: null,
    send: async (r) => (!batched && r.url.endsWith('/push-batch/') ? Promise.reject({ status: 404 }) : wire.send(r)),
  });
  const t = performance.now();
  const result = await drain.drain({ ignoreBackoff: true });
  const ms = performance.now() - t;
  if (result.size !== n || (await db.offlineQueue.count()) !== 0) throw new Error(`drain of ${n} left jobs`);
  await db.close();
  return ms;
}

async function plainLoop(n: number, wire: Wire = IN_PROCESS): Promise<number> {
  const list = jobs(n).map((j, i) => ({ ...j, id: i + 1 }));
  const t = performance.now();
  for (const j of list) {
    const r = prepareJobRequest(j, wire.base);
    await wire.send({ method: r.method, url: r.url!, headers: r.headers, body: r.body });
  }
  return performance.now() - t;
}

/** The same jobs as the batched drain sends them: batches of 8, 16, then 25, a last lone job on its own. */
async function plainBatchLoop(n: number, wire: Wire = IN_PROCESS): Promise<number> {
  const list = jobs(n).map((j, i) => ({ ...j, id: i + 1 }));
  const t = performance.now();
  for (let i = 0, size = BATCH_START; i < n; size = Math.min(BATCH_MAX, size * 2)) {
    const some = list.slice(i, i + size);
    i += some.length;
    if (some.length < 2) {
      const r = prepareJobRequest(some[0], wire.base);
      await wire.send({ method: r.method, url: r.url!, headers: r.headers, body: r.body });
      continue;
    }
    const r = pushBatchRequest(some, wire.base, {});
    await wire.send({ method: 'POST', url: r.url, headers: {}, body: r.body });
  }
  return performance.now() - t;
}

async function plainLoopWithBareWrites(n: number, size: number): Promise<number> {
  const db = new WebOfflineDatabase({ tenantKey: `w${n}-${size}`, indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null });
  const queue = db.db.table<OutboxJob, number>('offlineQueue');
  const aliases = db.db.table(ALIAS_STORE);
  await queue.bulkAdd(jobs(n));
  const list = await queue.toArray();
  const t = performance.now();
  for (let i = 0; i < n; i += size) {
    const some = list.slice(i, i + size);
    const ids = some.map((j) => j.id!);
    await db.db.transaction('rw', queue, async () => {
      const found = await queue.bulkGet(ids);
      await queue.bulkPut(found.map((j) => ({ ...j!, status: 'syncing', syncing_since: t })));
    });
    for (const j of some) {
      const r = prepareJobRequest(j, 'http://shop/api');
      await answer({ method: r.method, url: r.url!, headers: r.headers, body: r.body });
    }
    await db.db.transaction('rw', queue, aliases, async () => {
      await queue.bulkDelete(ids);
      const forms = (id: number) => [`offline-${id}`, `offline-p-${id}`, `offline-ret-${id}`, `offline-pr-${id}`, `offline-p-m-${id}`];
      await aliases.bulkPut(ids.flatMap((id) => forms(id).map((local_id) => ({ local_id, server_id: String(id), created_at: t }))));
    });
  }
  const ms = performance.now() - t;
  await db.close();
  return ms;
}

const server = await loopback();
for (const n of SIZES) {
  const loop = await plainLoop(n);
  const batchLoop = await plainBatchLoop(n);
  const bare = await plainLoopWithBareWrites(n, 25);
  const bareSingle = await plainLoopWithBareWrites(n, 1);
  const batched = await drained(n, true);
  const single = await drained(n, false);
  for (const [label, ms] of [['plain loop of the same requests (baseline)', loop], ['plain loop of the same batch requests (baseline of the batches)', batchLoop],
    ['plain loop with the bare writes of a drain in batches of 25', bare], ['plain loop with the bare writes of a drain one by one', bareSingle],
    ['drain, batched', batched], ['drain, one by one', single]] as const) {
    const perSecond = Math.round(n / (ms / 1000));
    console.error(`${n} jobs, ${label}: ${ms.toFixed(1)} ms, ${perSecond} jobs/s`);
    results.push({ label: `${n} jobs, ${label}`, jobs: n, ms: Math.round(ms * 100) / 100, jobs_per_second: perSecond });
  }
  for (const [label, ms, base] of [['drain, batched, against the plain loop of the same batch requests', batched, batchLoop],
    ['drain, one by one, against the plain loop of the same requests', single, loop],
    ['drain, batched, against its bare writes', batched, bare], ['drain, one by one, against its bare writes', single, bareSingle]] as const) {
    const ratio = Math.round((ms / base) * 100) / 100;
    console.error(`${n} jobs, ${label}: ${ratio}x`);
    results.push({ label: `${n} jobs, ${label}`, jobs: n, ratio });
  }
  if (n > WIRE_UP_TO) continue;
  const { wire } = server;
  const wireLoop = await plainLoop(n, wire);
  const wireBatchLoop = await plainBatchLoop(n, wire);
  const wireBatched = await drained(n, true, wire);
  const wireSingle = await drained(n, false, wire);
  for (const [label, ms] of [['plain loop of the same requests over loopback HTTP (baseline)', wireLoop],
    ['plain loop of the same batch requests over loopback HTTP (baseline of the batches)', wireBatchLoop],
    ['drain, batched, over loopback HTTP', wireBatched], ['drain, one by one, over loopback HTTP', wireSingle]] as const) {
    const perSecond = Math.round(n / (ms / 1000));
    console.error(`${n} jobs, ${label}: ${ms.toFixed(1)} ms, ${perSecond} jobs/s`);
    results.push({ label: `${n} jobs, ${label}`, jobs: n, ms: Math.round(ms * 100) / 100, jobs_per_second: perSecond });
  }
  for (const [label, ms, base] of [['drain, batched, against the plain loop of the same batch requests, over loopback HTTP', wireBatched, wireBatchLoop],
    ['drain, one by one, against the plain loop of the same requests, over loopback HTTP', wireSingle, wireLoop]] as const) {
    const ratio = Math.round((ms / base) * 100) / 100;
    console.error(`${n} jobs, ${label}: ${ratio}x`);
    results.push({ label: `${n} jobs, ${label}`, jobs: n, ratio });
  }
}
await server.stop();
// The web first load of N products against a raw IndexedDB put of the same rows (in chromium: page.bench.ts).
const PRODUCTS = Number(process.env.KESTO_BENCH_PRODUCTS ?? 20_000);
for (const figure of await bootstrapAgainstRawPut(PRODUCTS, () => new IDBFactory())) {
  console.error('ms' in figure ? `${figure.label}: ${figure.ms.toFixed(1)} ms` : `${figure.label}: ${figure.ratio}x`);
  results.push({ ...figure });
}
console.log(JSON.stringify({ results }, null, 2));
