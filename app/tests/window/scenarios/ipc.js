// The page's side of the native contract, driven through the real bridge.
const ipc = window.__KESTO_IPC__;
const raw = window.webkit.messageHandlers.kesto;
const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error, type: typeof error }));
const rawAnswer = async (message) => {
  const reply = await raw.postMessage(message);
  return typeof reply === 'string' ? JSON.parse(reply) : { notText: String(reply) };
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const r = {};

r.desktop = window.__KESTO_DESKTOP__ === true;
r.origin = location.origin;
r.secure = window.isSecureContext === true;
r.subtle = !!(window.crypto && window.crypto.subtle);
r.locks = !!navigator.locks;
r.lang = document.documentElement.lang;
r.dir = document.documentElement.dir;

// what the page sees of the embedded files: status, content type, size
const mainScript = new URL(document.querySelector('script[type="module"]').src).pathname;
r.served = {};
for (const path of ['/', '/settings/print?tab=2#top', mainScript, '/kesto-icon.svg', '/icons/icon-72x72.png',
                    '/manifest.webmanifest']) {
  const response = await fetch(path);
  const blob = await response.blob();
  r.served[path === mainScript ? 'main script' : path] =
      [response.status, response.headers.get('content-type'), blob.type, blob.size > 0];
}

// commands: inline, task, unknown, differing in case, the real table
r.inline = await settle(ipc.invoke('harness_inline_echo', { value: 'مرحبا' }));
r.task = await settle(ipc.invoke('harness_echo', { value: { n: 1.5, s: 'نص', list: [1, null, true] } }));
r.unknown = await settle(ipc.invoke('no_such_command', {}));
r.caseDiffering = await settle(ipc.invoke('DB_OPEN', { dbName: 'x.db' }));
r.realInline = await settle(ipc.invoke('native_tafqeet', { amount: 12.35, currency: 'ILS' }));
r.realInlineMissing = await settle(ipc.invoke('native_tafqeet', {}));
r.realTask = await settle(ipc.invoke('native_pbkdf2_sha256', { password: 'password', salt: 'salt', iterations: 2 }));

// the operations feed of a shop the page wrote through the database commands
const feedDb = 'sqlite:kesto_web_feed.db';
for (const sql of ['CREATE TABLE sales (id TEXT PRIMARY KEY, client, amount, sale_date, purchaser, is_deleted)',
                   'CREATE TABLE clients (id TEXT PRIMARY KEY, client_name)',
                   "INSERT INTO sales VALUES ('s1', NULL, '1,500', '2024-05-01', 'أحمد', 0), ('s2', 7, 3, '2024-05-02', NULL, 0)",
                   "INSERT INTO clients VALUES ('7', 'سعيد')"]) {
  await settle(ipc.invoke('db_exec', { dbName: feedDb, sql }));
}
r.feed = await settle(ipc.invoke('local_operations', { dbName: feedDb, params: { search: 'احمد', page_size: 30 } }));
r.clientStatement = await settle(ipc.invoke('local_client_statement', { dbName: feedDb, clientId: '7' }));
// a shop the page has not written yet: an empty fund
r.fundStatement = await settle(ipc.invoke('local_fund_statement', { dbName: 'sqlite:kesto_web_new.db', fundId: '1', page: 1, pageSize: 200 }));
r.supplierStatement = await settle(ipc.invoke('local_supplier_statement', { dbName: feedDb, supplierId: '3', startDate: null }));
// the dashboard of a shop whose tables carry the columns the mirror has
const dashDb = 'sqlite:kesto_web_dashboard.db';
for (const sql of ['CREATE TABLE sales (id TEXT PRIMARY KEY, client_uuid, client, amount, payment_type, fund, ' +
                   'clearing_supplier, note, sale_date, created_at, is_cancelled, is_deleted, local_pending)',
                   'CREATE TABLE clients (id TEXT PRIMARY KEY, client_name, phone, balance, is_active, is_deleted)',
                   "INSERT INTO sales (id, client, amount, payment_type, sale_date) VALUES " +
                   "('s1', NULL, '1,500', 'cash', '2024-05-01'), ('s2', 7, 3, 'credit', '2024-05-02T08:00:00Z')",
                   "INSERT INTO clients (id, client_name, balance) VALUES ('7', 'سعيد', '3.00')"]) {
  await settle(ipc.invoke('db_exec', { dbName: dashDb, sql }));
}
const dashboard = await settle(ipc.invoke('local_dashboard_summary', { dbName: dashDb, startDate: null, endDate: null,
                                                                      todayIso: '2024-05-02T10:00:00Z' }));
r.dashboard = dashboard.error !== undefined ? { error: dashboard.error } : {
  keys: Object.keys(dashboard.ok),
  sales: dashboard.ok.sales,
  debts: dashboard.ok.debts,
  chart: dashboard.ok.chart,
  newest: dashboard.ok.recent_operations[0],
};
r.throwing = await settle(ipc.invoke('harness_throws', {}));

// local search: the answers' member order and a fractional took_ms reach the
// page (without a configuration folder the calls answer its error instead)
const searchDb = 'sqlite:kesto_window_search.db';
await settle(ipc.invoke('db_exec', { dbName: searchDb, sql: 'CREATE TABLE products (id TEXT PRIMARY KEY, product_name, barcode, is_deleted)' }));
await settle(ipc.invoke('db_exec', { dbName: searchDb, sql: "INSERT INTO products VALUES ('p1', 'حليب طازج', '0012', 0)" }));
const found = await settle(ipc.invoke('search_products', { dbName: searchDb, params: { query: 'حليب' } }));
const match = await settle(ipc.invoke('search_lookup_barcode', { dbName: searchDb, barcode: '12' }));
r.search = found.error !== undefined ? { error: found.error } : {
  keys: Object.keys(found.ok),
  itemKeys: Object.keys(found.ok.items[0]),
  total: found.ok.total,
  tookIsFraction: typeof found.ok.took_ms === 'number' && !Number.isInteger(found.ok.took_ms),
  matchKeys: Object.keys(match.ok),
  matchKind: match.ok.match_kind,
};

// bad input
r.bad = {
  amountAsText: await settle(ipc.invoke('harness_typed', { amount: '12.5' })),
  requiredNull: await settle(ipc.invoke('harness_typed', { amount: null })),
  missing: await settle(ipc.invoke('harness_typed', {})),
  inBackgroundAsOne: await settle(ipc.invoke('harness_typed', { amount: 1, inBackground: 1 })),
  limitNegative: await settle(ipc.invoke('harness_typed', { amount: 1, limit: -1 })),
  limitFraction: await settle(ipc.invoke('harness_typed', { amount: 1, limit: 1.5 })),
  fine: await settle(ipc.invoke('harness_typed', { amount: 2, inBackground: null, limit: 3 })),
  bytesPayload: await settle(ipc.invoke('harness_typed', new Uint8Array([1, 2, 3]))),
  loneSurrogate: await settle(ipc.invoke('harness_echo', { value: 'a\ud800b' })),
  notJson: await rawAnswer('{not json'),
  notText: await rawAnswer({ cmd: 'harness_echo' }),
  forgedKey: await rawAnswer(JSON.stringify({ key: '0'.repeat(32), cmd: 'harness_emit', args: { tag: 'forged' } })),
  missingKey: await rawAnswer(JSON.stringify({ cmd: 'harness_emit', args: { tag: 'missing' } })),
  deep: await settle(ipc.invoke('harness_echo', { value: JSON.parse('['.repeat(200) + ']'.repeat(200)) })),
};

// the shell's own commands
r.shell = {
  version: await settle(ipc.invoke('plugin:app|version')),
  fullscreenBefore: await settle(ipc.invoke('plugin:window|is_fullscreen')),
  setFullscreen: await settle(ipc.invoke('plugin:window|set_fullscreen', { value: true })),
};
for (let i = 0; i < 40; i++) {
  const now = await ipc.invoke('plugin:window|is_fullscreen');
  if (now) break;
  await sleep(50);
}
r.shell.fullscreenAfter = await settle(ipc.invoke('plugin:window|is_fullscreen'));
await ipc.invoke('plugin:window|set_fullscreen', { value: false });
r.shell.setFullscreenBadArg = await settle(ipc.invoke('plugin:window|set_fullscreen', { value: 'yes' }));
r.shell.supportedElsewhere = await settle(ipc.invoke('plugin:menu|new', {}));
r.shell.refused = {};
for (const name of ['plugin:window|close', 'plugin:window|set_title', 'plugin:webview|create_webview',
                    'plugin:app|exit', 'plugin:window|set_size', 'plugin:nothing|at_all', 'plugin:']) {
  r.shell.refused[name] = await settle(ipc.invoke(name, {}));
}

// events from a worker thread reach listeners; forged calls emitted nothing
const received = [];
const stop = await ipc.listen('kesto:harness-event', (message) => received.push(message));
r.listenType = typeof stop;
r.emit = await settle(ipc.invoke('harness_emit', { tag: 'first' }));
for (let i = 0; i < 100 && received.length === 0; i++) await sleep(20);
await sleep(200);
r.eventsWhileListening = received.slice();
stop();
await sleep(100);
await ipc.invoke('harness_emit', { tag: 'after-unlisten' });
await sleep(300);
r.eventsAfterUnlisten = received.length - r.eventsWhileListening.length;

// a thousand concurrent task calls, each answered once with its own value
const count = 1000;
const answers = await Promise.all(Array.from({ length: count }, (_, i) =>
  settle(ipc.invoke('harness_echo', { value: i }))));
r.concurrent = { count: answers.length, right: answers.filter((a, i) => a.ok === i).length };

r.configDir = await settle(ipc.invoke('harness_config_dir', {}));

// a value for the next run to find in local storage
r.storedBefore = localStorage.getItem('kesto_harness_probe');
localStorage.setItem('kesto_harness_probe', 'kept-' + location.origin);
return JSON.stringify(r);
