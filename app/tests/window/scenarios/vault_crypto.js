// Signed in at the demo shop: the page runs on the secure scheme with Web
// Crypto, and the sign-in sealed the admin's password vault as an AES-GCM
// record of this shop, with no key left in the session storage.
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sealedKey = () => Object.keys(localStorage).find((k) => k.startsWith('kesto_auth_vault_v2::vault::') && k.endsWith('::pwd:admin'));
const r = {};
try {
  const deadline = Date.now() + 15000;
  while (!sealedKey()) {
    if (Date.now() > deadline) throw new Error('timed out waiting for the sealed vault');
    await sleep(50);
  }
  r.scheme = `${location.protocol}//${location.host}`;
  r.secure = isSecureContext;
  r.subtle = typeof crypto?.subtle?.deriveKey === 'function';
  r.key = sealedKey();
  r.mode = JSON.parse(localStorage.getItem(r.key)).mode;
  r.sessionKeys = Object.keys(sessionStorage).filter((k) => k.includes('vault')).length;
} catch (error) {
  r.failed = String(error.message ?? error);
}
return JSON.stringify(r);
