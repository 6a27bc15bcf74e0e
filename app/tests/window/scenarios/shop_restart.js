// A later start with the shop chosen before: waits until the page has
// settled on a screen and tells which.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const deadline = Date.now() + 15000;
const settled = () => byId('current-user') || byId('login-page') || byId('select-shop-page');
while (!settled() && Date.now() < deadline) await sleep(50);
await sleep(500);
return JSON.stringify({
  path: location.pathname,
  role: byId('current-user')?.dataset.role ?? null,
  screen: byId('placeholder-page')?.dataset.route ?? null,
});
