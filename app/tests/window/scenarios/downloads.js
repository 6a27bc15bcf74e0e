// Downloads the page starts: blob: and data: links with a name, replies
// with an attachment, untrusted names, no name, and downloads that end
// early or are cancelled.
const ipc = window.__KESTO_IPC__;
const { sleep, until, windows } = harness;
const files = () => ipc.invoke('harness_downloads', {});
// Waits until `count` files are saved and no temporary one is left.
const saved = (count) => until(async () => {
  const names = Object.keys(await files());
  return names.filter((n) => !n.startsWith('.')).length >= count && !names.some((n) => n.startsWith('.'));
});
const download = (href, name) => {
  const link = document.createElement('a');
  link.href = href;
  if (name !== undefined) link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
};
const notice = async () => (await windows())[0].notice;
const r = {};

const csv = '\ufeffالاسم,الرصيد\nزبون نقدي,12.50\n';
for (let i = 0; i < 2; i++) {
  download(URL.createObjectURL(new Blob([csv], { type: 'text/csv' })), 'كشف_حساب_زبون.csv');
  await saved(i + 1);
}
r.csvNotice = await notice();
await ipc.invoke('harness_picture', { name: 'download-notice' });
r.openFolder = await ipc.invoke('harness_click_notice_button', {}).then(() => 'clicked', String);
await sleep(300);
r.noticeAfterClick = await notice();
const pdf = '%PDF-1.4\n% كستو\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n';
const pdfBase64 = btoa(String.fromCharCode(...new TextEncoder().encode(pdf)));
for (let i = 0; i < 2; i++) {
  download('data:application/pdf;base64,' + pdfBase64, 'فاتورة.pdf');
  await saved(3 + i);
}
for (let i = 0; i < 2; i++) {
  download(server + '/attachment');
  await saved(5 + i);
}
r.attachmentNotice = await notice();
download(server + '/climbing');
await saved(7);
download(URL.createObjectURL(new Blob(['no name'], { type: 'application/octet-stream' })), '');
await saved(8);
download(URL.createObjectURL(new Blob(['dots'], { type: 'application/octet-stream' })), '...');
await saved(9);
r.pageStayed = location.protocol === 'kesto:';

// A reply that ends early, and one cancelled while it runs: nothing is left.
download(server + '/broken');
await sleep(1500);
r.brokenNotice = await notice();
download(server + '/stall');
r.stallStarted = !!(await until(async () => Object.keys(await files()).some((n) => n.startsWith('.')), 10000));
await ipc.invoke('harness_cancel_downloads', {});
await until(async () => !Object.keys(await files()).some((n) => n.startsWith('.')), 10000);
await sleep(500);
r.files = await files();
return JSON.stringify(r);
