// A later start, signed in at the shop: the page loads the shop's mirror
// with `sync_bootstrap` (after creating the mirror tables from `statements`
// in database `db`) and notes the events it gets.
const ipc = window.__KESTO_IPC__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const r = {};
try {
  const deadline = Date.now() + 15000;
  while (!byId('current-user') && Date.now() < deadline) await sleep(50);
  if (!byId('current-user')) throw new Error('the page is not signed in');
  const events = [];
  await ipc.listen('kesto:sync-progress', (e) => events.push(e.payload.phase));
  await ipc.listen('kesto:mirror-changed', (e) => events.push(`changed:${e.payload.mode}`));
  await ipc.invoke('execute_sqlite_batch_tx', { dbName: db, statements: JSON.parse(statements) });
  const config = {
    db_name: db,
    api_base_url: `http://${localStorage.getItem('kesto_desktop_tenant_host')}/api`,
    access_token: localStorage.getItem('access_token'),
    refresh_anchors: true,
  };
  const result = await ipc.invoke('sync_bootstrap', { config });
  const until = Date.now() + 5000;
  while (!events.includes('changed:bootstrap') && Date.now() < until) await sleep(20);
  const counted = await ipc.invoke('db_query', { dbName: db, sql: 'SELECT COUNT(*) AS n FROM clients', params: [] });
  // The page's own close checkpoints the database while the program ends;
  // the mirror's writes are folded in now so that it has little left to do.
  await ipc.invoke('db_wal_checkpoint', { dbName: db, truncate: true });
  r.mode = result.mode;
  r.applied = result.applied_labels.length;
  r.authExpired = result.auth_expired;
  r.firstEvent = events[0];
  r.lastEvents = events.slice(-3);
  r.clients = counted[0].n;
} catch (error) {
  r.failed = String(error.message ?? error);
}
return JSON.stringify(r);
