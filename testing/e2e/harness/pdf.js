'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

/**
 * The PDF the page handed to its hidden print frame: the frame after the
 * `before` frames already there, read back from its blob address.
 */
async function framedPdf(page, before = 0) {
  const frames = page.locator('iframe[src^="blob:"]');
  const deadline = Date.now() + 30_000;
  while ((await frames.count()) <= before) {
    if (Date.now() > deadline) throw new Error('no PDF reached the print frame');
    await new Promise((r) => setTimeout(r, 100));
  }
  const src = await frames.nth(before).getAttribute('src');
  const base64 = await page.evaluate(async (url) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return btoa(binary);
  }, src);
  return Buffer.from(base64, 'base64');
}

/** Keeps a PDF under the scenario's folder with its first page drawn as a PNG; answers its text and page size in points. */
function keepPdf(dir, name, pdf) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.pdf`);
  fs.writeFileSync(file, pdf);
  execFileSync('pdftoppm', ['-r', '60', '-png', '-singlefile', file, path.join(dir, name)]);
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info) ?? [];
  return { text: execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }), width: Number(width), height: Number(height) };
}

module.exports = { framedPdf, keepPdf };
