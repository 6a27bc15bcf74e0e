// A download into a folder that cannot be written: the notice says so.
const ipc = window.__KESTO_IPC__;
const { sleep, windows } = harness;
const link = document.createElement('a');
link.href = URL.createObjectURL(new Blob(['a,b\n'], { type: 'text/csv' }));
link.download = 'تصدير.csv';
document.body.append(link);
link.click();
let notice = '';
for (let i = 0; i < 50 && !notice; i++) {
  await sleep(100);
  notice = (await windows())[0].notice;
}
return JSON.stringify({ notice });
