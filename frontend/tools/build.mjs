// Production build with the values the application shows and reports about
// itself: build time (to the minute), short revision id and the shop directory
// (KESTO_SHOP_DIRECTORY_ORIGIN in the environment overrides the default).
// The document fonts are written first (tools/pdf-fonts.mjs).
import { execFileSync, spawnSync } from 'node:child_process';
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
const ng = spawnSync(process.execPath, ['node_modules/@angular/cli/bin/ng.js', ...args], { stdio: 'inherit' });
process.exit(ng.status ?? 1);
