// The page's print request and a frame's, without the test setting: each
// opens the print dialog over the window (which the harness cancels), and
// the page goes on.
const { sleep } = harness;
const r = {};
window.print();
r.afterPage = true;
const frame = document.createElement('iframe');
frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0';
document.body.append(frame);
frame.contentDocument.open();
frame.contentDocument.write('<!doctype html><html lang="ar" dir="rtl"><body><h1>إيصال البيع</h1></body></html>');
frame.contentDocument.close();
await sleep(300);
frame.contentWindow.focus();
frame.contentWindow.print();
r.afterFrame = true;
frame.remove();
return JSON.stringify(r);
