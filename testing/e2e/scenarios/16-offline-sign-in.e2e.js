'use strict';

const assert = require('node:assert/strict');
const { booted, loginForm, fillLogin, signIn, landedOn, storage } = require('../harness/screens');
const { waitUntil } = require('../harness/wait');

const WRONG = 'اسم المستخدم أو كلمة المرور غير صحيحة';
const LOCKED = 'تم قفل الدخول مؤقتاً بعد عدة محاولات خاطئة. حاول لاحقاً.';

/** Signs the cashier in online, waits for the password vault to be sealed, then signs out. */
async function sealThenSignOut(s, page) {
  await signIn(s, page, 'cashier');
  const token = await storage(page, 'access_token');
  await waitUntil('the sealed vault', () => page.evaluate(() =>
    Object.keys(localStorage).some((k) => k.startsWith('kesto_auth_vault_v2::vault::') && k.endsWith('::pwd:cashier'))));
  await page.locator('[data-testid="logout"]').click();
  await page.waitForURL((url) => url.pathname === '/login');
  return token;
}

/**
 * Submits one password and answers the error shown for it: the form clears its
 * error on submit and shows the new one when the try is over (an unchanged page
 * after two seconds means the same text again).
 */
async function offlineAttempt(page, password) {
  const form = loginForm(page);
  await form.username.fill('cashier');
  await form.password.fill(password);
  return page.evaluate(() => new Promise((resolve) => {
    const error = () => document.querySelector('[data-testid="login-error"]');
    const submit = () => document.querySelector('[data-testid="login-submit"]');
    let cleared = !error();
    const done = () => { observer.disconnect(); resolve(error()?.textContent?.trim() ?? null); };
    const observer = new MutationObserver(() => {
      if (!error()) cleared = true;
      else if (cleared && !submit().disabled) done();
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    setTimeout(done, 2000);
    submit().click();
  }));
}

module.exports = [
  {
    name: 'with the API down a cashier signs in from the vault, and the sealed token serves once the server is back',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      const token = await sealThenSignOut(s, page);
      const vault = await page.evaluate(() => Object.entries(localStorage).filter(([k]) => k.startsWith('kesto_auth_vault_v2::vault::')));
      assert.equal(vault.length, 1);
      assert.ok(!vault[0][1].includes(token), 'the token is sealed, not stored in the clear');
      assert.equal(await page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.includes('vault')).length), 0);

      await s.shop.setOffline('api');
      await page.goto(s.url('/login'));
      await booted(page);
      await fillLogin(page, 'cashier', 'cashier1234');
      assert.equal(await landedOn(page, '/'), '/');
      assert.equal(await storage(page, 'access_token'), token, 'the real server token, not an offline one');
      assert.equal(JSON.parse(await storage(page, 'current_user')).username, 'cashier');
      await s.screenshot(page, 'signed in offline');

      await s.shop.setOffline(false);
      await s.shop.clearRequests();
      await page.reload();
      await booted(page);
      await waitUntil('a request of the restored session', async () =>
        (await s.shop.requests('/api/*')).some((e) => e.authorization === `Bearer ${token}` && e.status === 200));
    },
  },
  {
    name: 'offline, the 5th wrong password locks sign-in and the right one is refused during the lock',
    timeoutMs: 60_000,
    async run(s) {
      const page = await s.newPage();
      await sealThenSignOut(s, page);
      await s.shop.setOffline('api');
      await page.goto(s.url('/login'));
      await booted(page);
      const texts = [];
      for (let i = 0; i < 5; i++) texts.push(await offlineAttempt(page, `wrong-${i}`));
      assert.deepEqual(texts, [WRONG, WRONG, WRONG, WRONG, LOCKED]);
      assert.equal(await offlineAttempt(page, 'cashier1234'), LOCKED);
      await s.screenshot(page, 'locked');
      assert.equal(new URL(page.url()).pathname, '/login');
      const meta = await page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('kesto_auth_vault_v2::meta::'))[1]);
      assert.equal(JSON.parse(meta).failedAttempts, 5);
    },
  },
];
