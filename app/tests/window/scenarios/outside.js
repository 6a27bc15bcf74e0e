// Outside addresses leave the application: opened after an await with no
// gesture left, in a loop, by a mailto link, by a page of the outside
// world in this window and in a window the page opened.
const ipc = window.__KESTO_IPC__;
const { sleep, until, windows } = harness;
const r = {};

const button = document.createElement('button');
button.textContent = 'تذكير عبر واتساب';
button.style.cssText = 'position:fixed;top:20px;left:20px;width:240px;height:60px;z-index:2147483647';
document.body.append(button);
let clicks = 0;
button.addEventListener('click', async () => {
  clicks += 1;
  await sleep(2000);
  window.open(whatsapp, '_blank');
});
await sleep(300);
const box = button.getBoundingClientRect();
await ipc.invoke('harness_click', { x: box.left + box.width / 2, y: box.top + box.height / 2 });
await sleep(2600);
r.clicks = clicks;

for (let i = 0; i < 10; i++) window.open(`https://example.com/loop/${i}`, '_blank');
await sleep(700);
location.href = 'mailto:shop@example.com?subject=' + encodeURIComponent('كشف حساب');
await sleep(700);

const before = location.href;
location.href = outsidePage;
await sleep(1500);
r.mainStayed = location.href === before;
// One that cannot be reached from here: the browser may try it.
location.href = unreachable;
await sleep(1500);
r.unreachableStayed = location.href === before && document.body.contains(button);

const display = window.open('/customer-display', 'kesto_customer_display', 'popup=yes');
await until(async () => (await windows()).length === 2 && harness.started(display));
await sleep(700);
display.location.href = outsidePage + '?from=display';
await sleep(1500);
r.displayOrigin = display.location.origin;
r.windows = (await windows()).length;
return JSON.stringify(r);
