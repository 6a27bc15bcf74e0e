'use strict';

const { chromium } = require('playwright-core');

const CHROMIUM = process.env.KESTO_CHROMIUM ?? '/usr/bin/chromium';
// The shop directory the build asks (the same variable sets it at build time).
const DIRECTORY_ORIGIN = process.env.KESTO_SHOP_DIRECTORY_ORIGIN ?? 'https://directory.kesto.app';
const LOOPBACK = new Set(['127.0.0.1', 'localhost', '[::1]']);

/** Debian's chromium, headless; never a downloaded browser. */
function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no user namespace for the sandbox.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--lang=ar'],
  });
}

/**
 * A fresh profile (own storage, cookies) per scenario. Nothing leaves the
 * machine: the shop directory is answered by the fake server, any other
 * address off loopback is refused.
 */
async function newContext(browser, shop) {
  const context = await browser.newContext({
    locale: 'ar',
    viewport: { width: 1280, height: 800 },
    serviceWorkers: 'block',
  });
  await context.route(
    (url) => !LOOPBACK.has(url.hostname) && url.protocol !== 'data:' && url.protocol !== 'blob:',
    async (route) => {
      const url = new URL(route.request().url());
      if (url.origin !== DIRECTORY_ORIGIN) return route.abort('blockedbyclient');
      const response = await route.fetch({ url: `${shop.origin}${url.pathname}${url.search}` });
      const origin = (await route.request().headerValue('origin')) ?? '*';
      return route.fulfill({ response, headers: { ...response.headers(), 'access-control-allow-origin': origin } });
    },
  );
  return context;
}

module.exports = { launchBrowser, newContext };
