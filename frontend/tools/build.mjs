// Production build with the values the application shows and reports about
// itself: build time (to the minute), short revision id and the shop directory
// (KESTO_SHOP_DIRECTORY_ORIGIN in the environment overrides the default).
// The document fonts are written first (tools/pdf-fonts.mjs). Afterwards the
// entry page preloads every script the main one imports, not only the first ten
// the builder names, so that a cold start fetches them in one go.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { writePdfFonts } from './pdf-fonts.mjs';

function shortSha() {
  try {
    return execFileSync('git', ['rev-parse', '--short', 'HEAD'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

const defines = {
  KESTO_BUILD_TIME: new Date().toISOString().slice(0, 16) + 'Z',
  KESTO_BUILD_SHA: shortSha(),
  ...(process.env.KESTO_SHOP_DIRECTORY_ORIGIN ? { KESTO_SHOP_DIRECTORY_ORIGIN: process.env.KESTO_SHOP_DIRECTORY_ORIGIN } : {}),
};
writePdfFonts();
const args = ['build', ...Object.entries(defines).flatMap(([k, v]) => ['--define', `${k}=${JSON.stringify(v)}`]), ...process.argv.slice(2)];
/** Adds a module preload to index.html for each script the main script imports, directly or not. */
function preloadInitialScripts(dir) {
  const indexFile = path.join(dir, 'index.html');
  let html = fs.readFileSync(indexFile, 'utf8');
  const main = html.match(/<script src="(main-[A-Z0-9]+\.js)" type="module">/)?.[1];
  if (!main) throw new Error(`no main script in ${indexFile}`);
  const seen = new Set();
  const walk = (file) => {
    for (const [, chunk] of fs.readFileSync(path.join(dir, file), 'utf8').matchAll(/(?:^|;|\})import(?:\{[^}]*\}from)?"\.\/(chunk-[A-Z0-9]+\.js)"/g)) {
      if (!seen.has(chunk)) {
        seen.add(chunk);
        walk(chunk);
      }
    }
  };
  walk(main);
  const missing = [...seen].filter((chunk) => !html.includes(`href="${chunk}"`));
  if (!missing.length) return;
  const links = missing.map((chunk) => `<link rel="modulepreload" href="${chunk}">`).join('');
  html = html.replace(/(<script src="main-)/, `${links}$1`);
  fs.writeFileSync(indexFile, html);
}

const ng = spawnSync(process.execPath, ['node_modules/@angular/cli/bin/ng.js', ...args], { stdio: 'inherit' });
if (ng.status === 0) {
  const given = process.argv.indexOf('--output-path');
  preloadInitialScripts(path.join(given >= 0 ? process.argv[given + 1] : 'dist/kesto', 'browser'));
}
process.exit(ng.status ?? 1);
