// Signed in at the demo shop as the admin: opens the seeded proforma of a
// named client at the till and sends it as the receipt with the previous
// balance, then waits until the PDF is saved in the download folder.
const { sleep, until, byId, go } = harness;
const files = () => window.__KESTO_IPC__.invoke('harness_downloads', {});
const notices = () => [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
const r = {};
try {
  if (!(await until(() => byId('frame-header')))) throw new Error('timed out waiting for the signed-in frame');
  go('/');
  if (!(await until(() => byId('product-card')))) throw new Error('timed out waiting for the catalogue');
  await harness.openShiftIfAsked();
  // The shared drafts are rows of the held panel: open draft 2 there.
  if (!byId('held-panel')) byId('held-toggle').click();
  const draftRow = () => [...document.querySelectorAll('[data-testid="held-row"]')]
    .find((row) => row.querySelector('[data-testid="held-number"]')?.textContent.trim() === '2');
  if (!(await until(() => draftRow()))) throw new Error('timed out waiting for the held panel');
  draftRow().querySelector('[data-testid="held-open"]').click();
  byId('held-close')?.click();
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
