// A file chooser the user opens with a click; the harness answers it and
// the page reads the chosen file.
const ipc = window.__KESTO_IPC__;
const { sleep } = harness;
const input = document.createElement('input');
input.type = 'file';
input.accept = '.csv';
input.style.cssText = 'position:fixed;top:20px;left:20px;width:300px;height:60px;z-index:2147483647';
document.body.append(input);
const chosen = new Promise((resolve) => input.addEventListener('change', async () => {
  const file = input.files[0];
  resolve({ name: file.name, size: file.size, text: await file.text() });
}));
await sleep(300);
const box = input.getBoundingClientRect();
await ipc.invoke('harness_click', { x: box.left + box.width / 2, y: box.top + box.height / 2 });
const file = await Promise.race([chosen, sleep(5000).then(() => null)]);
return JSON.stringify({ file });
