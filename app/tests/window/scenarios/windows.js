// The page's own windows: the customer display opened, fed and closed; a
// second open of the same name; bad feature texts, names and addresses.
const ipc = window.__KESTO_IPC__;
const { sleep, until, windows, started } = harness;
const r = {};

localStorage.setItem('kesto_shell_probe', 'من النافذة الرئيسية');
const display = window.open('/customer-display', 'kesto_customer_display', 'popup=yes,width=1024,height=768');
r.opened = display !== null;
r.started = !!(await until(() => started(display)));
await until(async () => (await windows()).length === 2 && (await windows())[1].visible);
await sleep(500);
r.second = {
  desktop: display.__KESTO_DESKTOP__ === true,
  opener: display.opener === window,
  origin: display.location.origin,
  path: display.location.pathname,
  storage: display.eval('localStorage.getItem("kesto_shell_probe")'),
  answer: await display.__KESTO_IPC__.invoke('harness_inline_echo', { value: 'من الشاشة الثانية' }),
};

// A message on a broadcast channel reaches the other window.
display.eval(`window.kestoReceived = [];
  new BroadcastChannel('kesto_customer_display').onmessage = (e) => window.kestoReceived.push(e.data);`);
new BroadcastChannel('kesto_customer_display').postMessage({ mode: 'cart', grandTotal: 1250, storeName: 'متجر كستو' });
r.broadcast = await until(() => display.kestoReceived.length > 0 && display.kestoReceived);

// Events reach each window's own listeners.
const mainEvents = [];
await ipc.listen('kesto:harness-event', (m) => mainEvents.push(m.payload.tag));
// (From a timer of that window: a call made from this page's script would
// be this page's message.)
display.eval(`window.kestoEvents = [];
  setTimeout(() => window.__KESTO_IPC__.listen('kesto:harness-event', (m) => window.kestoEvents.push(m.payload.tag)));`);
await sleep(300);
await ipc.invoke('harness_emit', { tag: 'to-all' });
await until(() => mainEvents.length > 0 && display.kestoEvents.length > 0, 5000);
await sleep(300);
r.events = { main: mainEvents.slice(), display: display.kestoEvents.slice() };

await ipc.invoke('harness_snapshot_windows', {});
await sleep(1500);
r.windowsOpen = await windows();

// The same name again: that window, focused and navigated; no third one.
await ipc.invoke('harness_present_main', {});
await until(async () => (await windows())[0].active, 3000);
r.mainActiveBefore = (await windows())[0].active;
const again = window.open('/customer-display?again=1', 'kesto_customer_display', 'popup=yes,width=1024,height=768');
r.sameWindow = again === display;
await until(() => display.location.search === '?again=1', 5000);
await sleep(800);
r.afterSecondOpen = await windows();

// Bad input: sizes that are not sizes, a huge name, addresses no window may have.
const odd = window.open('/customer-display', 'odd', 'width=-5,height=99999');
const long = window.open('/customer-display', 'n'.repeat(10000), 'width=99999,height=-1');
await until(async () => (await windows()).filter((w) => w.visible).length === 4, 10000);
await sleep(500);
r.oddSizes = (await windows()).slice(2).map((w) => [w.width, w.height]);
r.refused = {};
for (const address of ['javascript:alert(1)', 'file:///etc/passwd', 'data:text/html,<h1>x</h1>',
                       'kesto://other/', 'blob:https://example.com/1']) {
  const w = window.open(address, '_blank');
  r.refused[address] = w === null;
}
await sleep(800);
r.afterRefused = (await windows()).length;

// The page closes its windows; the others stay.
odd.close();
long.close();
await until(async () => (await windows()).length === 2, 5000);
display.close();
r.closed = await until(async () => (await windows()).length === 1, 5000);

// A window left open when `main` closes goes with it.
window.open('/customer-display', 'kesto_customer_display', 'popup=yes');
await until(async () => (await windows()).length === 2);
r.leftOpen = (await windows()).length;
return JSON.stringify(r);
