// A start whose database is damaged and could not be moved aside: waits for
// the page's notice and tells what it says.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const deadline = Date.now() + 15000;
const notice = () => document.querySelector('[data-testid="notice"][data-kind="error"]');
while (!notice() && Date.now() < deadline) await sleep(50);
await sleep(500);
const shown = notice();
return JSON.stringify({
  title: shown?.querySelector('[data-testid="notice-title"]')?.textContent ?? null,
  detail: shown?.querySelector('[data-testid="notice-detail"]')?.textContent ?? null,
});
