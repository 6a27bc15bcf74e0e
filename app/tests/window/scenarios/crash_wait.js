// A signed-in start that goes to `route` (with its query part) and then,
// by `mode`: "wait" stays there until the test ends the program, "hide"
// hides the window first, "abort" waits until the page has sent the error
// reports it holds and then has the program abort on its main thread,
// "settle" only lets the page send its reports and returns.
const ipc = window.__KESTO_IPC__;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
const pendingReports = () => JSON.parse(localStorage.getItem('kesto_pending_error_reports') || '[]').length;
const r = {};

try {
  await waitFor('the signed-in frame', () => byId('current-user'));
  if (mode === 'settle') {
    await sleep(1500);
    await waitFor('the reports to be sent', () => pendingReports() === 0, 10000);
    r.path = location.pathname;
    return JSON.stringify(r);
  }
  history.pushState({}, '', route);
  dispatchEvent(new PopStateEvent('popstate', { state: {} }));
  const path = route.split(/[?#]/)[0];
  await waitFor(`the route ${path}`, () => location.pathname === path);
  if (mode === 'hide') {
    await ipc.invoke('harness_window_visible', { visible: false });
    await waitFor('the page to be hidden', () => document.visibilityState === 'hidden');
  }
  if (mode === 'abort') {
    await waitFor('the reports to be sent', () => pendingReports() === 0, 10000);
    // The route reaches the sentinel by the page's own breadcrumb, which may come after the route changed.
    for (const deadline = Date.now() + 15000; (await ipc.invoke('harness_sentinel_route', {})) !== path; await sleep(50)) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for the route ${path} on record`);
    }
    await ipc.invoke('harness_abort', {});
  }
  await sleep(60000);
  r.path = location.pathname;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
