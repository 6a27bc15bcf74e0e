// Printing from the page's bridge: a receipt's bytes to a network printer
// on `port`, then the printer list.
const ipc = window.__KESTO_IPC__;
const settle = (promise) => promise.then((ok) => ({ ok }), (error) => ({ error }));
const receipt = [27, 64, ...new TextEncoder().encode('إيصال كستو'), 10, 29, 86, 0];
const tcp = await settle(ipc.invoke('print_escpos_tcp', { host: '127.0.0.1', port: Number(port), data: receipt }));
const printers = await settle(ipc.invoke('list_system_printers', {}));
return JSON.stringify({ receipt, tcp, printers });
