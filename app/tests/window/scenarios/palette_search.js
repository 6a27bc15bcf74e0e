// Signed in with the shop's mirror loaded: opens the palette away from the
// till, types `query` and tells the live rows it shows, by section.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
async function waitFor(what, ready, ms = 15000) {
  const deadline = Date.now() + ms;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
/** Waits for a line of the harness's trace. */
async function traced(what, line, ms = 30000) {
  const deadline = Date.now() + ms;
  while (!(await window.__KESTO_IPC__.invoke('harness_trace', {})).some((l) => line.test(l))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
const rows = (section) => [...document.querySelectorAll(`[data-testid="palette-row"][data-section="${section}"]`)]
  .map((row) => row.textContent.replace(/\s+/g, ' ').trim());
const r = {};
try {
  await waitFor('the signed-in frame', () => byId('frame-header'));
  // The frame's first mirror round of this start writes the rows the searches must find.
  await traced('the mirror round', /^done:sync_(pull|bootstrap) ok/);
  history.pushState({}, '', '/hub');
  dispatchEvent(new PopStateEvent('popstate', { state: {} }));
  // The address changes at once; Ctrl+K opens the palette only once the
  // router has left the till for the hub and the hub is drawn.
  await waitFor('the hub', () => byId('hub'));
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
  await waitFor('the palette', () => byId('palette-input'));
  r.sections = {};
  for (const [text, section] of JSON.parse(queries)) {
    const input = byId('palette-input');
    // The rows of the text before stay until the new ones come.
    const before = JSON.stringify(rows(section));
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await waitFor(`${section} rows for ${text}`, () => rows(section).length > 0 && JSON.stringify(rows(section)) !== before);
    r.sections[text] = rows(section);
  }
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
