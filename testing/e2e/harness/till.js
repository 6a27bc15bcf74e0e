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

module.exports = { openTill };
