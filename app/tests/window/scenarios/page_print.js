// The page's print request, and a report window that prints itself once
// loaded; the test setting writes each as a PDF file.
const { sleep } = harness;
const report = document.createElement('main');
report.innerHTML = '<h1>تقرير إقفال الوردية</h1><p>النقد المتوقع في الدرج</p>';
document.body.replaceChildren(report);
window.print();
await sleep(1500);
const a4 = window.open('', '_blank', 'width=900,height=700');
a4.document.write('<!doctype html><html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>تقرير A4</title></head>' +
                  '<body><h1>نظام كستو المحاسبي</h1><script>window.onload = () => window.print();<\/script></body></html>');
a4.document.close();
await sleep(3000);
return JSON.stringify({ printed: true });
