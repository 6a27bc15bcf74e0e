// Signed in at the demo shop as the admin: at the till a client with a debt
// is sent the WhatsApp reminder. The balance is read from the server first,
// and only then does the chat's address leave, for the system browser.
const { sleep, until, byId, go, windows } = harness;
const notices = () => [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
const r = {};
try {
  if (!(await until(() => byId('frame-header')))) throw new Error('timed out waiting for the signed-in frame');
  go('/');
  if (!(await until(() => byId('product-card')))) throw new Error('timed out waiting for the catalogue');
  await harness.openShiftIfAsked();
  const box = byId('till-client');
  box.value = 'سارة';
  box.dispatchEvent(new Event('input', { bubbles: true }));
  const option = () => [...document.querySelectorAll('[data-testid="client-option"]')].find((o) => o.textContent.includes('سارة النابلسي'));
  if (!(await until(() => option()))) throw new Error('timed out waiting for the client in the drop-down');
  option().click();
  if (!(await until(() => byId('client-strip-name')?.textContent.includes('سارة النابلسي')))) throw new Error('timed out waiting for the client strip');
  byId('client-remind').click();
  // The balance's read, then the address; nothing to wait on in the page.
  await sleep(3000);
  r.windows = (await windows()).length;
  r.notices = notices();
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.notices = notices();
}
return JSON.stringify(r);
