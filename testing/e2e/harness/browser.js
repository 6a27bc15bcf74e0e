'use strict';

const { chromium } = require('playwright-core');

const CHROMIUM = process.env.KESTO_CHROMIUM ?? '/usr/bin/chromium';

/** Debian's chromium, headless; never a downloaded browser. */
function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no user namespace for the sandbox.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--lang=ar'],
  });
}

/** A fresh profile (own storage, cookies, service workers) per scenario. */
function newContext(browser) {
  return browser.newContext({ locale: 'ar', viewport: { width: 1280, height: 800 }, serviceWorkers: 'block' });
}

module.exports = { launchBrowser, newContext };
