// Production build with the values the application shows and reports about
// itself: build time (to the minute), short revision id and the shop directory
// (KESTO_SHOP_DIRECTORY_ORIGIN in the environment overrides the default).
// The document fonts are written first (tools/pdf-fonts.mjs). The builder
// merges its chunks (the start is one script, not dozens fetched six at a
// time). Afterwards the entry page names, before the main script, every
// script a cold start needs: the main script's imports, the store of the
// page's kind (the window's or a browser's) and the sign-in screen, each with
// the scripts it imports, so that they are fetched together instead of one
// round of imports after another. The scripts of the screens a sign-in lands on are
// marked to be compiled whole while they are parsed.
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

// The screens most sign-ins land on (the routes the landing preload fetches once the first
// screen is rendered): the frame and the till.
const LANDING_MODULES = ['src/app/frame/layout.ts', 'src/app/pos/till/pos-dashboard.component.ts'];

// Tells the engine to compile every function of a script while it parses it, off the page's thread.
const COMPILE_WHOLE = '//# allFunctionsCalledOnLoad\n';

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

/**
 * The scripts with no code of their own (only names taken from scripts in
 * `scripts`, not all from the main script's) that a script of `scripts` imports when it runs: a dynamic import
 * of a module that shares its script with others goes through one, a round
 * trip of its own at the moment it is asked for unless it is preloaded too.
 */
function facadesOf(outputs, scripts, mainScripts) {
  const facades = new Set();
  for (const file of scripts) {
    for (const i of outputs[file]?.imports ?? []) {
      const target = outputs[i.path];
      if (i.kind !== 'dynamic-import' || !target || Object.keys(target.inputs).length > 0) continue;
      const from = target.imports.filter((t) => t.kind === 'import-statement').map((t) => t.path);
      if (from.every((t) => scripts.has(t)) && from.some((t) => !mainScripts.has(t))) facades.add(i.path);
    }
  }
  return facades;
}

/** The script that holds a module. */
function holderOf(outputs, module) {
  const holder = Object.keys(outputs).find((file) => file.endsWith('.js') && module in outputs[file].inputs);
  if (!holder) throw new Error(`no script holds ${module}`);
  return holder;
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
  const more = (modules) => {
    const scripts = new Set([...mainScripts, ...modules.flatMap((module) => [...withImports(outputs, holderOf(outputs, module))])]);
    return [...scripts, ...facadesOf(outputs, scripts, mainScripts)].filter((file) => !mainScripts.has(file));
  };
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
  compileLandingWhole(outputs, mainScripts, dir);
}

/**
 * Marks the scripts of the landing screens (not the main script's) to be
 * compiled whole as they are parsed. They are fetched and parsed while the
 * sign-in form waits, so their compiling costs the start nothing; otherwise
 * the page's thread compiles each function the first time the frame and the
 * till call it, between the sign-in and the till's first frame.
 */
function compileLandingWhole(outputs, mainScripts, dir) {
  const scripts = new Set(LANDING_MODULES.flatMap((module) => [...withImports(outputs, holderOf(outputs, module))]));
  for (const file of scripts) {
    if (mainScripts.has(file)) continue;
    const script = path.join(dir, file);
    fs.writeFileSync(script, COMPILE_WHOLE + fs.readFileSync(script, 'utf8'));
  }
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
