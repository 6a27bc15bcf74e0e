// The floors check: imports against the floors (dependency-cruiser, with the
// floors of .dependency-cruiser.cjs) and stylesheets loaded across areas.
// A component loads stylesheets of its own area (a folder of features/ or
// domain/, else a top folder of src/app) and the kit's (src/app/shared/);
// the look screens share lives in the kit, not in one feature.
//
//   node tools/check-floors.mjs [--root <dir>]   (default: the frontend folder)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const at = process.argv.indexOf('--root');
const root = at > 0 ? path.resolve(process.argv[at + 1]) : frontend;

/** The area a file under src/app belongs to: `features/<area>`, `domain/<area>`, else its top folder. */
export function areaOf(file) {
  const parts = file.split('/');
  if (parts[0] !== 'src' || parts[1] !== 'app' || parts.length < 4) return parts.slice(0, 2).join('/');
  return ['features', 'domain'].includes(parts[2]) && parts.length > 4 ? parts.slice(2, 4).join('/') : parts[2];
}

function* sources(dir) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* sources(p);
    else if (entry.name.endsWith('.ts') && !entry.name.endsWith('.spec.ts')) yield p;
  }
}

/** Stylesheets a component loads from another area than its own, as "file → stylesheet". */
export function crossAreaStylesheets(base) {
  const found = [];
  for (const abs of sources(path.join(base, 'src/app'))) {
    const file = path.relative(base, abs).split(path.sep).join('/');
    const text = fs.readFileSync(abs, 'utf8');
    for (const m of text.matchAll(/styleUrls?\s*:\s*(\[[^\]]*\]|'[^']*'|"[^"]*")/g)) {
      for (const [, url] of m[1].matchAll(/['"]([^'"]+)['"]/g)) {
        const sheet = path.posix.normalize(path.posix.join(path.posix.dirname(file), url));
        const area = areaOf(sheet);
        if (area !== areaOf(file) && area !== 'shared') found.push(`${file} → ${sheet}`);
      }
    }
  }
  return found;
}

function importViolations(base) {
  const bin = path.join(frontend, 'node_modules/.bin/depcruise');
  const run = spawnSync(bin, ['src', '--config', path.join(frontend, '.dependency-cruiser.cjs'), '--output-type', 'err'],
    { cwd: base, encoding: 'utf8' });
  if (run.error) throw run.error;
  return { ok: run.status === 0, text: `${run.stdout}${run.stderr}`.trim() };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const imports = importViolations(root);
  const sheets = crossAreaStylesheets(root);
  if (!imports.ok) console.error(imports.text);
  for (const s of sheets) console.error(`  error stylesheet of another area: ${s}`);
  if (sheets.length) console.error(`\nx ${sheets.length} stylesheets loaded across areas (the shared look belongs in src/app/shared/).`);
  if (imports.ok && !sheets.length) console.log('floors: no import against the floors, no stylesheet across areas');
  process.exit(imports.ok && !sheets.length ? 0 : 1);
}
