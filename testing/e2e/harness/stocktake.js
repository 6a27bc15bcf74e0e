'use strict';

const { signIn } = require('./screens');

/** Signs the manager in on a new page and starts a stocktake of the main warehouse, its panel open. */
async function startStocktake(s, name) {
  const page = await s.newPage();
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(s, page, 'admin');
  await page.goto(s.url('/inventory?tab=stocktakes'));
  await page.locator('[data-testid="stocktake-warehouse"]').selectOption('1');
  await page.locator('[data-testid="stocktake-name"]').fill(name);
  await page.locator('[data-testid="stocktake-start"]').click();
  await page.locator('[data-testid="stocktake-panel"]').waitFor();
  return page;
}

module.exports = { startStocktake };
