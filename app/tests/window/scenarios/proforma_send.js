// Signed in at the demo shop as the admin: opens the seeded proforma of a
// named client at the till and sends it as the receipt with the previous
// balance, then waits until the PDF is saved in the download folder.
const ipc = window.__KESTO_IPC__;
const { sleep, until } = harness;
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const files = () => ipc.invoke('harness_downloads', {});
const go = (path) => {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
};
const notices = () => [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
const r = {};
try {
  if (!(await until(() => byId('frame-header')))) throw new Error('timed out waiting for the signed-in frame');
  go('/');
  if (!(await until(() => byId('product-card')))) throw new Error('timed out waiting for the catalogue');
  // A shop that requires shifts asks for one first.
  await sleep(1500);
  if (byId('open-float')) {
    const float = byId('open-float');
    float.value = '100';
    float.dispatchEvent(new Event('input', { bubbles: true }));
    byId('open-submit').click();
    if (!(await until(() => !byId('open-float')))) throw new Error('timed out waiting for the opened shift');
  }
  byId('till-drafts').click();
  if (!(await until(() => byId('draft-open-2')))) throw new Error('timed out waiting for the drafts list');
  byId('draft-open-2').click();
  if (!(await until(() => byId('draft-bar-ref')?.textContent.includes('المؤقتة 2')))) throw new Error('timed out waiting for the draft on the till');
  byId('draft-share').click();
  if (!(await until(() => byId('share-receipt')))) throw new Error('timed out waiting for the send menu');
  byId('share-receipt').click();
  const saved = await until(async () => {
    const names = Object.keys(await files());
    return names.some((n) => n.endsWith('.pdf')) && !names.some((n) => n.startsWith('.'));
  }, 30000);
  if (!saved) throw new Error(`timed out waiting for the PDF; notices: ${notices().join(' | ')}`);
  await until(() => notices().some((n) => n.includes('نُزّلت الفاتورة')), 5000);
  await sleep(500);
  r.files = await files();
  r.notices = notices();
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.notices = notices();
}
return JSON.stringify(r);
