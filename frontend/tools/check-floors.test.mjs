// The floors check against small trees of its own: a tree that keeps the
// floors passes; a wrong-way import and a stylesheet of another area fail it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { areaOf, crossAreaStylesheets } from './check-floors.mjs';

const checker = path.join(path.dirname(fileURLToPath(import.meta.url)), 'check-floors.mjs');

const made = [];
after(() => made.forEach((root) => fs.rmSync(root, { recursive: true, force: true })));

/** Writes `files` (path → text) under a fresh folder (removed after the tests) and returns it. */
function tree(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'floors-'));
  made.push(root);
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.join(root, path.dirname(file)), { recursive: true });
    fs.writeFileSync(path.join(root, file), text);
  }
  return root;
}

const sound = {
  'src/app/core/money/amount.ts': 'export const cents = (n: number) => Math.round(n * 100);\n',
  'src/app/shared/styles/screens.css': '.p-table { width: 100%; }\n',
  'src/app/domain/clients/client.ts': "import { cents } from '../../core/money/amount';\nexport const owed = cents(1);\n",
  'src/app/features/clients/clients-list.ts':
    "import { owed } from '../../domain/clients/client';\n@Component({ styleUrls: ['../../shared/styles/screens.css', './clients.css'] })\nexport class ClientsList { owed = owed; }\n",
  'src/app/features/clients/clients.css': '.c { color: red; }\n',
  'src/app/pos/till/till.ts': "import { owed } from '../../domain/clients/client';\nexport const shown = owed;\n",
  'src/app/frame/routes.ts': "export const routes = [() => import('../features/clients/clients-list'), () => import('../pos/till/till')];\n",
  'src/app/core/money/amount.spec.ts': "import { routes } from '../../frame/routes';\nexport const any = routes;\n",
};

function check(root) {
  return spawnSync(process.execPath, [checker, '--root', root], { encoding: 'utf8' });
}

test('a tree that keeps the floors passes, a test reaching any floor included', () => {
  const run = check(tree(sound));
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /no import against the floors/);
});

for (const [name, file, text, expected] of [
  ['the ground importing a screen', 'src/app/core/session/menu.ts', "import { ClientsList } from '../../features/clients/clients-list';\nexport const m = ClientsList;\n", /floors: core.*core\/session\/menu\.ts → src\/app\/features\/clients\/clients-list\.ts/],
  ['the back office importing the till', 'src/app/features/clients/till-link.ts', "import { shown } from '../../pos/till/till';\nexport const s = shown;\n", /floors: features.*features\/clients\/till-link\.ts → src\/app\/pos\/till\/till\.ts/],
  ['the kit importing the domain', 'src/app/shared/list/owed.ts', "import { owed } from '../../domain/clients/client';\nexport const o = owed;\n", /floors: shared/],
  ['a screen importing the frame', 'src/app/pos/till/back.ts', "export const r = () => import('../../frame/routes');\n", /floors: pos/],
  ['a stylesheet of another area', 'src/app/features/suppliers/suppliers-list.ts', "@Component({ styleUrl: '../clients/clients.css' })\nexport class SuppliersList {}\n", /stylesheet of another area: src\/app\/features\/suppliers\/suppliers-list\.ts → src\/app\/features\/clients\/clients\.css/],
]) {
  test(`fails on ${name}`, () => {
    const run = check(tree({ ...sound, [file]: text }));
    assert.equal(run.status, 1, run.stdout);
    assert.match(run.stderr, expected);
  });
}

test('areas: a folder of features or domain, else the top folder', () => {
  assert.equal(areaOf('src/app/features/clients/x/y.ts'), 'features/clients');
  assert.equal(areaOf('src/app/domain/chat/chat.ts'), 'domain/chat');
  assert.equal(areaOf('src/app/pos/till/header/h.ts'), 'pos');
  assert.equal(areaOf('src/app/shared/styles/screens.css'), 'shared');
  assert.deepEqual(crossAreaStylesheets(tree(sound)), []);
});
