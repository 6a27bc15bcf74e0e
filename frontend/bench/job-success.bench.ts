// The outbox's handling of sent jobs against bare deletes of the same rows, in
// the same run: a queue of Q sales (100, 1,000, 5,000 and 20,000;
// KESTO_BENCH_QUEUE for others), every one sent in order, on both local
// stores. Each sale is answered with a server id, so each success saves its
// local forms as aliases and rebinds and revives over what is left; a few
// sales name a created client's local id and a failed payment waits for it.
// Handled as the drain does it: with the index of the ids the queued jobs
// name and the mutation ids that have stored attachments, each read once,
// holding the drain's copies of the jobs. Without the drain's index every
// success reads the jobs the outbox's own index (kept by the store) says name
// its ids.
// Then the same in batches of 25, as the drain handles a batch answer,
// against bare deletes of 25 rows at a time.
import { IDBFactory, IDBKeyRange } from 'fake-indexeddb';
import { handleJobSuccessOp, handleJobsSuccessOp } from '../src/app/offline/effects/job-outcomes';
import { NamedIdsIndex } from '../src/app/offline/effects/named-ids-index';
import { OutboxJob } from '../src/app/offline/store/job-row';
import { DesktopOfflineDatabase } from '../src/app/offline/store/desktop-offline-database';
import { OfflineDatabase } from '../src/app/offline/store/offline-database';
import { SqliteStorageEngine } from '../src/app/offline/store/sqlite-storage-engine';
import { WebOfflineDatabase } from '../src/app/offline/store/web-offline-database';
import { createSqliteInvoke } from '../src/testing/sqlite-invoke';

type Doc = Record<string, unknown>;
const SIZES = (process.env.KESTO_BENCH_QUEUE ?? '100,1000,5000,20000').split(',').map(Number);
const BATCH = 25;
// The moment every success is stamped with (2023-11-14T22:13:20Z).
const NOW = 1_700_000_000_000;

function sales(n: number): OutboxJob[] {
  return Array.from({ length: n }, (_, i) => ({
    type: 'sale', status: 'pending', retry_count: 0, created_at: i, next_attempt_at: 0, client_uuid: `m-${i}`,
    payload: {
      id: `s-${i}`, client_uuid: `m-${i}`, client: i % 10 === 0 ? 'offline-c' : 7, amount: '5.00', fund: 1, sale_date: '2026-03-10',
      items: [{ id: `s-${i}-1`, product: 1, quantity: 1, price: '5.00' }],
    },
  }));
}

async function queued(db: OfflineDatabase, n: number): Promise<OutboxJob[]> {
  const out: OutboxJob[] = [];
  for (const j of sales(n)) out.push({ ...j, id: Number(await db.offlineQueue.add(j as OutboxJob & Doc)) });
  await db.offlineQueue.add({ type: 'payment', status: 'failed', failure_kind: 'permanent', created_at: n, payload: { client: 'offline-c', amount: '1.00' } } as OutboxJob & Doc);
  return out;
}

/** The mutation ids with stored attachments, read once as the drain reads them before it sends. */
async function withFiles(db: OfflineDatabase): Promise<Set<string>> {
  return new Set((await db.getAllQueueFiles()).map((f) => f.job_client_uuid));
}

async function ms(fn: () => Promise<unknown>): Promise<number> {
  const t = performance.now();
  await fn();
  return performance.now() - t;
}

const STORES: [string, () => Promise<OfflineDatabase>][] = [
  ['web', async () => new WebOfflineDatabase({ tenantKey: 'bench', indexedDB: new IDBFactory(), IDBKeyRange, requestPersistence: null })],
  ['desktop', async () => new DesktopOfflineDatabase(new SqliteStorageEngine(null, { tenantKey: 'bench', invokeFn: (await createSqliteInvoke()).invoke }))],
];

const results: Doc[] = [];
for (const [mode, open] of STORES) {
  for (const q of SIZES) {
    const cases: [string, (db: OfflineDatabase, jobs: OutboxJob[]) => Promise<unknown>][] = [
      ['bare deletes (baseline)', async (db, jobs) => {
        for (const j of jobs) await db.offlineQueue.delete(j.id!);
      }],
      ['handleJobSuccessOp, as the drain calls it', async (db, jobs) => {
        const index = new NamedIdsIndex((await db.offlineQueue.toArray()) as OutboxJob[]);
        index.hold(jobs);
        const files = await withFiles(db);
        for (let i = 0; i < jobs.length; i++) await handleJobSuccessOp(db, jobs[i], { id: 1000 + i }, jobs, NOW, index, files);
      }],
      [`bare deletes, ${BATCH} at a time (baseline of the batches)`, async (db, jobs) => {
        for (let i = 0; i < jobs.length; i += BATCH) await db.offlineQueue.bulkDelete(jobs.slice(i, i + BATCH).map((j) => j.id!));
      }],
      [`handleJobsSuccessOp, ${BATCH} at a time, as the drain calls it for a batch answer`, async (db, jobs) => {
        const index = new NamedIdsIndex((await db.offlineQueue.toArray()) as OutboxJob[]);
        index.hold(jobs);
        const files = await withFiles(db);
        for (let i = 0; i < jobs.length; i += BATCH) {
          await handleJobsSuccessOp(db, jobs.slice(i, i + BATCH).map((job, k) => ({ job, record: { id: 1000 + i + k } })), jobs, NOW, index, files);
        }
      }],
    ];
    cases.push(['handleJobSuccessOp without the index', async (db, jobs) => {
      for (let i = 0; i < jobs.length; i++) await handleJobSuccessOp(db, jobs[i], { id: 1000 + i }, jobs.slice(i + 1));
    }]);
    for (const [label, run] of cases) {
      const db = await open();
      const jobs = await queued(db, q);
      const total = await ms(() => run(db, jobs));
      if ((await db.offlineQueue.count()) !== 1) throw new Error(`${label} left jobs`);
      await db.close();
      const perJob = Math.round((total / q) * 1000) / 1000;
      console.error(`${mode}, ${q} queued, ${label}: ${total.toFixed(1)} ms, ${perJob} ms per job`);
      results.push({ label: `${mode}: ${q} sent jobs, ${label}`, queue: q, ms: Math.round(total * 100) / 100, ms_per_job: perJob });
    }
  }
}
console.log(JSON.stringify({ results }, null, 2));
