// With `mode` "set": chooses the theme `theme` in the header's display bar.
// With `mode` "read": tells the theme the page started with.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  if (mode === 'set') {
    byId('display-bar-toggle').click();
    await waitFor('the display bar', () => byId('display-bar'));
    document.querySelector(`[data-theme-id="${theme}"]`).click();
    await waitFor('the theme', () => document.documentElement.dataset.theme === theme);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  }
  await sleep(400);
  r.theme = document.documentElement.dataset.theme;
  r.stored = localStorage.getItem('kesto_ui_theme');
  r.themeColor = document.querySelector('meta[name="theme-color"]')?.getAttribute('content') ?? null;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
