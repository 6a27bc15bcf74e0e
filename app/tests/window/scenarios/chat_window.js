// Signed in at the shop at `control` (its host) with the internal chat on:
// opens the shop's channel, waits for the chat socket through the window's
// web view, sends a message, writes one more with the shop's API offline
// (it waits in the chat outbox), brings the API back and waits for it to be
// sent; then opens the radar's alerts.
const byId = (id) => document.querySelector(`[data-testid="${id}"]`);
const all = (id) => [...document.querySelectorAll(`[data-testid="${id}"]`)];
async function need(what, test, ms = 20000) {
  const value = await harness.until(test, ms);
  if (!value) throw new Error(`timed out waiting for ${what}`);
  return value;
}
const offline = (value) => fetch(`http://${control}/__control/offline`, { method: 'POST', mode: 'no-cors', body: JSON.stringify({ offline: value }) });
function send(text) {
  const box = byId('chat-input');
  box.value = text;
  box.dispatchEvent(new Event('input', { bubbles: true }));
  box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
}
const stored = (text) => all('chat-message').some((m) => !m.hasAttribute('data-local') && m.textContent.includes(text));
const r = {};
try {
  await need('the signed-in frame', () => byId('frame-header'));
  // The chat's button shows once the shop's settings say the chat is on.
  await need('the chat button', () => byId('chat-button'));
  harness.go('/chat?room=1');
  await need('the room', () => byId('chat-room-title')?.textContent.includes('عام'));
  r.socket = !!(await harness.until(() => byId('chat-socket-status')?.textContent.includes('متصل لحظياً'), 20000));
  send('رسالة من نافذة سطح المكتب');
  await need('the message stored', () => stored('رسالة من نافذة سطح المكتب'));
  await offline('api');
  window.dispatchEvent(new Event('offline'));
  send('رسالة كتبت بلا اتصال');
  r.pending = !!(await harness.until(() => all('chat-message').some((m) => m.textContent.includes('رسالة كتبت بلا اتصال') && m.querySelector('[data-testid="chat-pending"]')), 10000));
  // The chat outbox is kept per shop on the desktop.
  r.outbox = Object.keys(localStorage).filter((k) => k.startsWith('kesto_chat_outbox')).reduce((n, k) => n + JSON.parse(localStorage.getItem(k) ?? '[]').length, 0);
  await offline(false);
  window.dispatchEvent(new Event('online'));
  r.flushed = !!(await harness.until(() => stored('رسالة كتبت بلا اتصال') && !byId('chat-pending'), 30000));
  harness.go('/radar');
  r.alerts = (await harness.until(() => all('radar-alert').length || 0, 20000)) || 0;
} catch (error) {
  r.failed = String(error.message ?? error);
  r.path = location.pathname;
}
return JSON.stringify(r);
