// Production build with the values the application shows and reports about
// itself: build time (to the minute), short revision id and the shop directory
// (KESTO_SHOP_DIRECTORY_ORIGIN in the environment overrides the default).
// The document fonts are written first (tools/pdf-fonts.mjs). The builder
// merges its chunks (the start is one script, not dozens fetched six at a
// time). Afterwards the entry page names, before the main script, every
// script a cold start needs: the main script's imports, the store of the
// page's kind (the window's or a browser's) and the sign-in screen, each with
// the scripts it imports, so that they are fetched together instead of one
// round of imports after another.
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
// The builder's account of its scripts (stats.json beside browser/) tells which script holds which module.
const args = ['build', '--stats-json', ...Object.entries(defines).flatMap(([k, v]) => ['--define', `${k}=${JSON.stringify(v)}`]), ...process.argv.slice(2)];

// The modules whose scripts a cold start loads after the main script, by the kind of page
// and by the address it opens at.
const START_MODULES = {
  desktop: ['src/app/offline/store/desktop-local-store.ts'],
  web: ['src/app/offline/store/web-local-store.ts'],
  signIn: ['src/app/frame/screens/login-page.ts'],
  // The frame, the products screen and the service whose download of the whole catalogue it starts.
  products: ['src/app/frame/layout.ts', 'src/app/features/products/products-workspace.ts', 'src/app/domain/products/product.service.ts'],
};

/** A script and every script it imports statically, directly or not. */
function withImports(outputs, script) {
  const seen = new Set();
  const walk = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    for (const i of outputs[file]?.imports ?? []) if (i.kind === 'import-statement' && !i.external) walk(i.path);
  };
  walk(script);
  return seen;
}

/** The script that holds a module. */
function holderOf(outputs, module) {
  const holder = Object.keys(outputs).find((file) => file.endsWith('.js') && module in outputs[file].inputs);
  if (!holder) throw new Error(`no script holds ${module}`);
  return holder;
}

/**
 * The scripts an `import()` of a module loads: its holder, and, when the
 * module's code was merged into a script that other modules share, the small
 * script of no code of its own that the import loads to re-export it from
 * there; each with the scripts it imports.
 */
function loadedBy(outputs, module) {
  const holder = holderOf(outputs, module);
  const imported = new Set(Object.values(outputs).flatMap((o) => (o.imports ?? []).filter((i) => i.kind === 'dynamic-import').map((i) => i.path)));
  const reexports = [...imported].filter((file) => Object.keys(outputs[file]?.inputs ?? {}).length === 0
    && (outputs[file]?.imports ?? []).some((i) => i.kind === 'import-statement' && i.path === holder));
  return [holder, ...reexports].flatMap((file) => [...withImports(outputs, file)]);
}

/**
 * Writes into index.html the module preloads of the start: the main script's
 * own imports as links, and a script that adds the store of this page's kind
 * (the shell's page with its bridge, else a browser's) and, on the sign-in
 * address, the sign-in screen, on the products address, the frame and the
 * products screen.
 */
function preloadStartScripts(base, dir) {
  const indexFile = path.join(dir, 'index.html');
  let html = fs.readFileSync(indexFile, 'utf8');
  const main = html.match(/<script src="(main-[A-Za-z0-9_-]+\.js)" type="module">/)?.[1];
  if (!main) throw new Error(`no main script in ${indexFile}`);
  const { outputs } = JSON.parse(fs.readFileSync(path.join(base, 'stats.json'), 'utf8'));
  const mainScripts = withImports(outputs, main);
  const more = (modules) => [...new Set(modules.flatMap((module) => loadedBy(outputs, module)))].filter((file) => !mainScripts.has(file));
  const links = [...mainScripts].filter((file) => file !== main && !html.includes(`href="${file}"`))
    .map((file) => `<link rel="modulepreload" href="${file}">`).join('');
  const lists = JSON.stringify(Object.fromEntries(Object.entries(START_MODULES).map(([kind, modules]) => [kind, more(modules)])));
  // The store's kind is decided as the application decides it (desktop mode, forced or the shell's flag, with the shell's bridge).
  const script = `<script>(function () {
    var s = ${lists}, g = window, desktop = false;
    try {
      var forced = g.__KESTO_FORCE_DESKTOP__;
      desktop = (typeof forced === 'boolean' ? forced : g.__KESTO_DESKTOP__ === true) && g.__KESTO_IPC__ != null;
    } catch (e) {}
    var at = location.pathname, files = (desktop ? s.desktop : s.web).concat(at === '/login' ? s.signIn : at === '/products' ? s.products : []);
    for (var i = 0; i < files.length; i++) {
      var link = document.createElement('link');
      link.rel = 'modulepreload';
      link.href = files[i];
      document.head.appendChild(link);
    }
  })();</script>`;
  // The script runs before the stylesheet, which a script after it would wait for.
  html = html.replace(/(<link rel="stylesheet")/, `${script}$1`).replace(/(<script src="main-)/, `${links}$1`);
  fs.writeFileSync(indexFile, html);
}

const ng = spawnSync(process.execPath, ['node_modules/@angular/cli/bin/ng.js', ...args], {
  stdio: 'inherit',
  env: { ...process.env, NG_BUILD_OPTIMIZE_CHUNKS: '1' },
});
if (ng.status === 0) {
  const given = process.argv.indexOf('--output-path');
  const base = given >= 0 ? process.argv[given + 1] : 'dist/kesto';
  preloadStartScripts(base, path.join(base, 'browser'));
}
process.exit(ng.status ?? 1);
