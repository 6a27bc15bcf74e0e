/**
 * The web application's floors, lowest first. A file under `src/app/<folder>`
 * imports only from its own folder and from the floors below it; the tills
 * (`pos`) and the back office (`features`) stand side by side and import
 * neither each other nor the frame. Tests (`*.spec.ts`) may reach any floor.
 * `tools/check-floors.mjs` runs this and the stylesheet check in `make test`.
 */
const floors = [['core'], ['offline'], ['shared'], ['domain'], ['printing'], ['pos', 'features'], ['frame']];

const notTest = '\\.spec\\.ts$';
const forbidden = floors.flatMap((floor, level) => floor.map((folder) => {
  const higher = floors.slice(level).flat().filter((other) => other !== folder);
  return {
    name: `floors: ${folder}`,
    comment: `${folder}/ imports only from the floors below it: not from ${higher.join(', ')}`,
    severity: 'error',
    from: { path: `^src/app/${folder}/`, pathNot: notTest },
    to: { path: `^src/app/(${higher.join('|')})/` },
  };
}));

forbidden.push({
  name: 'test helpers',
  comment: 'the application does not import the test helpers',
  severity: 'error',
  from: { path: '^src/app/', pathNot: notTest },
  to: { path: '^src/testing/' },
});

module.exports = {
  forbidden,
  options: {
    tsPreCompilationDeps: true,
    doNotFollow: { path: 'node_modules' },
    exclude: { path: 'node_modules' },
  },
};
