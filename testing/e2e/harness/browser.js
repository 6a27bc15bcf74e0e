'use strict';

const { chromium } = require('playwright-core');

const CHROMIUM = process.env.KESTO_CHROMIUM ?? '/usr/bin/chromium';
// The shop directory the build asks (the same variable sets it at build time).
const DIRECTORY_ORIGIN = process.env.KESTO_SHOP_DIRECTORY_ORIGIN ?? 'https://directory.kesto.app';

/** Debian's chromium, headless; never a downloaded browser (`extraArgs` after the usual switches). */
function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no user namespace for the sandbox.
    // A fake microphone that needs no prompt, for voice notes.
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--lang=ar', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', ...extraArgs],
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
  await context.addInitScript(countRequestsInFlight);
  await context.route(
    (url) => !isLoopback(url.hostname) && url.protocol !== 'data:' && url.protocol !== 'blob:',
    async (route) => {
      const url = new URL(route.request().url());
      if (url.origin !== DIRECTORY_ORIGIN) return route.abort('blockedbyclient');
      let response;
      try {
        response = await route.fetch({ url: `${shop.origin}${url.pathname}${url.search}` });
      } catch {
        return route.abort('connectionreset');
      }
      const origin = (await route.request().headerValue('origin')) ?? '*';
      return route.fulfill({ response, headers: { ...response.headers(), 'access-control-allow-origin': origin } });
    },
  );
  return context;
}

/**
 * Runs in every page before its own scripts: counts the fetch and XHR
 * requests not yet settled, so a scenario that moves the page's clock can let
 * each request end before the next jump.
 */
function countRequestsInFlight() {
  let inFlight = 0;
  const settled = () => {
    inFlight -= 1;
  };
  const fetch = window.fetch;
  window.fetch = function (...args) {
    inFlight += 1;
    return fetch.apply(this, args).finally(settled);
  };
  const send = XMLHttpRequest.prototype.send;
  XMLHttpRequest.prototype.send = function (...args) {
    inFlight += 1;
    this.addEventListener('loadend', settled, { once: true });
    return send.apply(this, args);
  };
  Object.defineProperty(window, '__kestoRequestsInFlight', { get: () => inFlight });
}

/** Chromium resolves "localhost" and every name under it to the loopback address itself. */
function isLoopback(hostname) {
  return hostname === '127.0.0.1' || hostname === '[::1]' || hostname === 'localhost' || hostname.endsWith('.localhost');
}

module.exports = { launchBrowser, newContext };
