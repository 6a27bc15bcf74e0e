// Signed in at the demo shop: downloads two backups from the settings
// screen, the second under a name that tries to climb out of the folder,
// and waits until both are saved.
const ipc = window.__KESTO_IPC__;
const { sleep, until } = harness;
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const files = () => ipc.invoke('harness_downloads', {});
const go = (path) => {
  history.pushState(null, '', path);
  dispatchEvent(new PopStateEvent('popstate', { state: null }));
};
const r = {};
try {
  if (!(await until(() => byId('frame-header')))) throw new Error('timed out waiting for the signed-in frame');
  go('/settings?tab=backups');
  if (!(await until(() => document.querySelectorAll('[data-testid="backup-download"]').length >= 2))) throw new Error('timed out waiting for the backup list');
  const buttons = document.querySelectorAll('[data-testid="backup-download"]');
  for (const [i, button] of [...buttons].slice(0, 2).entries()) {
    button.click();
    const saved = await until(async () => {
      const names = Object.keys(await files());
      return names.filter((n) => !n.startsWith('.')).length >= i + 1 && !names.some((n) => n.startsWith('.'));
    });
    if (!saved) throw new Error(`timed out waiting for download ${i + 1}`);
  }
  await sleep(300);
  r.files = await files();
  r.notices = [...document.querySelectorAll('[data-testid="notice"]')].map((n) => n.textContent.trim());
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
  r.page = document.body.innerText.slice(0, 400);
}
return JSON.stringify(r);
