'use strict';

const { waitUntil } = require('./wait');

// How the scenarios find things on the screens (by their data-testid
// attributes) and wait for the page.

const BOOT = '#kesto-boot';

async function booted(page) {
  await page.locator(BOOT).waitFor({ state: 'detached' });
}

function loginForm(page) {
  return {
    username: page.locator('[data-testid="login-username"]'),
    password: page.locator('[data-testid="login-password"]'),
    submit: page.locator('[data-testid="login-submit"]'),
    error: page.locator('[data-testid="login-error"]'),
  };
}

/**
 * Opens the sign-in screen of the web page and signs in; resolves once the
 * page left "/login" and holds the user's offline vault. The vault is sealed
 * in the background after an online sign-in: a page left before that (a
 * scenario's next `goto`) would have none to confirm with offline.
 */
async function signIn(s, page, username, password = `${username}1234`) {
  await page.goto(s.url('/login'));
  await booted(page);
  await fillLogin(page, username, password);
  await page.waitForURL((url) => url.pathname !== '/login');
  await page.waitForFunction(
    (id) => Object.keys(localStorage).some((k) => k.startsWith('kesto_auth_vault_v2::vault::') && k.endsWith(id)),
    `::pwd:${username.trim().toLowerCase()}`,
  );
}

async function fillLogin(page, username, password) {
  const form = loginForm(page);
  await form.username.fill(username);
  await form.password.fill(password);
  await form.submit.click();
}

/** The path of the page once it has stopped at `expected` (a path, or a predicate). */
async function landedOn(page, expected) {
  await page.waitForURL((url) => url.pathname === expected);
  return new URL(page.url()).pathname;
}

function shopChooser(page) {
  return {
    slugMode: page.locator('[data-testid="mode-slug"]'),
    addressMode: page.locator('[data-testid="mode-address"]'),
    slug: page.locator('[data-testid="shop-slug"]'),
    search: page.locator('[data-testid="shop-search"]'),
    address: page.locator('[data-testid="shop-address"]'),
    connect: page.locator('[data-testid="shop-connect"]'),
    foundName: page.locator('[data-testid="shop-found-name"]'),
    foundHost: page.locator('[data-testid="shop-found-host"]'),
    confirm: page.locator('[data-testid="shop-confirm"]'),
    error: page.locator('[data-testid="shop-error"]'),
  };
}

/** Waits until the frame's connection badge reads `status` ("online", "slow" or "offline"). */
async function connectionIs(page, status, timeout = 20_000) {
  await page.locator(`[data-testid="connection-status"][data-status="${status}"]`).waitFor({ timeout });
}

/**
 * With the page's clock installed: jumps `ms` ahead (the timers due fire once)
 * and waits until the requests they started have settled, so that no request
 * sees its own time-out fire before its answer.
 */
async function jump(page, ms) {
  await page.clock.fastForward(ms);
  await waitUntil('the page\'s requests to settle', () => page.evaluate(() => window.__kestoRequestsInFlight === 0), {
    intervalMs: 10,
  });
}

/** Jumps `stepMs` at a time (probes are timers too) until the badge reads `status`. */
async function jumpUntilConnection(page, status, { stepMs = 46_000, steps = 4 } = {}) {
  const badge = page.locator(`[data-testid="connection-status"][data-status="${status}"]`);
  for (let i = 0; i < steps && (await badge.count()) === 0; i++) await jump(page, stepMs);
  await connectionIs(page, status, 1000);
}

function storage(page, key) {
  return page.evaluate((k) => localStorage.getItem(k), key);
}

/**
 * Opens a screen inside the running page (no reload) and answers where the
 * navigation ended: on it, or refused (to the hub). The router sets the
 * title once a navigation ends, so a marker title tells when it has.
 */
async function visit(page, route) {
  await page.evaluate((r) => {
    document.title = 'navigating';
    history.pushState(null, '', r);
    dispatchEvent(new PopStateEvent('popstate'));
  }, route);
  await page.waitForFunction(() => document.title !== 'navigating');
  return new URL(page.url()).pathname;
}

module.exports = {
  visit,
  booted, loginForm, signIn, fillLogin, landedOn, shopChooser, connectionIs, jump, jumpUntilConnection, storage,
};
