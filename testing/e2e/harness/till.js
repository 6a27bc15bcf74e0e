'use strict';

const { fillLogin, signIn } = require('./screens');

/** Signs in (on the shop's own address, or another origin) and opens the till with its catalogue shown. */
async function openTill(s, user = 'cashier', { page: given, origin } = {}) {
  const page = given ?? (await s.newPage());
  await page.setViewportSize({ width: 1366, height: 900 });
  if (origin) {
    await page.goto(`${origin}/login`);
    await page.locator('[data-testid="login-username"]').waitFor();
    await fillLogin(page, user, 'branch1234');
    await page.waitForURL((url) => url.pathname !== '/login');
  } else {
    await signIn(s, page, user);
  }
  await page.goto(origin ? `${origin}/` : s.url('/'));
  await page.locator('[data-testid="till"]').waitFor();
  await page.locator('[data-testid="product-card"]').first().waitFor();
  return page;
}

/** The manager's till: the shop requires a shift, so the gate opens one first. */
async function managerTill(s, options) {
  const page = await openTill(s, 'admin', options);
  await page.locator('[data-testid="open-float"]').fill('100');
  await page.locator('[data-testid="open-submit"]').click();
  await page.locator('[data-testid="open-float"]').waitFor({ state: 'detached' });
  return page;
}

/** Chooses the sale's client in the till's client panel by typing its name (or phone) and clicking its row. */
async function chooseTillClient(page, name, typed = name) {
  const box = page.locator('[data-testid="till-client"]');
  await box.fill(typed);
  await page.locator('[data-testid="client-option"]').filter({ hasText: name }).first().click();
  await page.locator('[data-testid="client-strip-name"]').filter({ hasText: name }).waitFor();
}

module.exports = { chooseTillClient, managerTill, openTill };
