'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { outbox } = require('./outbox');

/**
 * What one scenario works with: the shop server, a fresh browser context, its
 * pages, and the place for its screenshots. Console errors are kept for the
 * failure report, uncaught page errors also for the scenario to check.
 */
class Scenario {
  constructor({ name, shop, browser, context, artifacts, log = console.log }) {
    this.name = name;
    this.log = log;
    this.shop = shop;
    this.browser = browser;
    this.context = context;
    this.dir = path.join(artifacts, slug(name));
    this.shots = 0;
    this.consoleErrors = [];
    this.consoleWarnings = [];
    this.pageErrors = [];
    this.pages = [];
    context.on('page', (page) => this.watch(page));
  }

  /** A new tab; the first one is the scenario's main page. */
  async newPage() {
    const page = await this.context.newPage();
    return page;
  }

  watch(page) {
    this.pages.push(page);
    page.on('console', (msg) => {
      if (msg.type() === 'error') this.consoleErrors.push(msg.text());
      else if (msg.type() === 'warning') this.consoleWarnings.push(msg.text());
    });
    page.on('pageerror', (err) => {
      this.pageErrors.push(String(err));
      this.consoleErrors.push(String(err));
    });
  }

  /** Opens `route` on the shop server's origin (web mode: the page is served by the shop). */
  url(route = '/') {
    return `${this.shop.origin}${route}`;
  }

  async screenshot(page, label) {
    fs.mkdirSync(this.dir, { recursive: true });
    this.shots += 1;
    const file = path.join(this.dir, `${String(this.shots).padStart(2, '0')}-${slug(label)}.png`);
    await page.screenshot({ path: file, fullPage: true });
    return file;
  }

  async onFailure() {
    for (const page of this.pages) {
      if (!page.isClosed()) await this.screenshot(page, 'failure').catch(() => {});
    }
    if (this.consoleErrors.length) {
      this.log(`    console errors:\n${this.consoleErrors.slice(-10).map((e) => `      ${e}`).join('\n')}`);
    }
    if (this.consoleWarnings.length) {
      this.log(`    console warnings:\n${this.consoleWarnings.slice(-10).map((e) => `      ${e}`).join('\n')}`);
    }
    for (const page of this.pages) {
      if (page.isClosed()) continue;
      const shown = await page.evaluate(() => window.__kestoNotices ?? []).catch(() => []);
      if (shown.length) this.log(`    notices shown on ${page.url()}:\n${shown.map((n) => `      ${n}`).join('\n')}`);
      const jobs = await outbox(page).catch(() => []);
      if (!jobs.length) continue;
      const row = (j) => `      #${j.id} ${j.type} ${j.status}${j.failure_kind ? ` ${j.failure_kind}` : ''} tries ${j.retry_count ?? 0}${j.error ? `: ${j.error}` : ''}`;
      this.log(`    outbox of ${page.url()}:\n${jobs.slice(0, 15).map(row).join('\n')}`);
    }
    const log = await this.shop.requests().catch(() => []);
    // The whole exchange goes with the screenshots; the report shows its tail.
    if (log.length) {
      fs.mkdirSync(this.dir, { recursive: true });
      fs.writeFileSync(path.join(this.dir, 'requests.json'), JSON.stringify(log, null, 1));
    }
    const tail = log.slice(-15).map((e) => `      ${e.method} ${e.path} -> ${e.status}${e.fault ? ` (fault ${e.fault})` : ''}`);
    if (tail.length) this.log(`    last requests:\n${tail.join('\n')}`);
  }
}

/**
 * Runs in every page of a scenario before its own scripts: keeps the last
 * notices the page showed (kind and text), for the failure report; a notice
 * is gone after a few seconds, long before a wait for another one times out.
 */
function recordNotices() {
  const shown = [];
  Object.defineProperty(window, '__kestoNotices', { get: () => shown.slice(-20) });
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== 1 || node.getAttribute('data-testid') !== 'notice') continue;
        shown.push(`${node.getAttribute('data-kind') ?? ''}: ${node.textContent.replace(/\s+/g, ' ').trim().slice(0, 200)}`);
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

function slug(text) {
  return text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '').slice(0, 60) || 'scenario';
}

module.exports = { Scenario, recordNotices };
