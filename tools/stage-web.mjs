#!/usr/bin/env node
// Stages the face's files flat into one folder (default build/web): the shared page scripts (ry/web), this plug-in's
// pages (zuzov/web), zuzov-settings.js made from zuzov/settings.json, zuzov-version.js holding the release number of
// the top-level CMakeLists.txt (the one place it is set, so the footer shows what the package and the hosts show), and the four fonts, renamed from their npm
// packages. The native build embeds exactly this folder,
// so this is the one place that knows the file set. Pages refer to each other by bare name, so the staged folder also
// works opened from disk or from any static server.
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageModule, readSettings, writeIfChanged } from './settings-table.mjs';

// The VERSION of the project() call in the top-level CMakeLists.txt: three dot-separated numbers.
function projectVersion(file = join(root, 'CMakeLists.txt')) {
  const found = /^project\s*\([^)]*\bVERSION\s+(\d+\.\d+\.\d+)\b/m.exec(readFileSync(file, 'utf8'));
  if (!found) throw new Error(`${file}: no project(... VERSION X.Y.Z)`);
  return found[1];
}

function versionModule(version) {
  return [
    '// Written by tools/stage-web.mjs from the project() call of CMakeLists.txt: change the version there.',
    '\'use strict\';',
    '',
    `var ZuzovVersion = '${version}';`,
    ''
  ].join('\n');
}

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(process.argv[2] || join(root, 'build', 'web'));
const sources = ['ry/web', 'zuzov/web'];
const fonts = {
  'Italiana-n400.woff2': '@fontsource/italiana/files/italiana-latin-400-normal.woff2',
  'Montserrat-n400.woff2': '@fontsource/montserrat/files/montserrat-latin-400-normal.woff2',
  'Montserrat-n500.woff2': '@fontsource/montserrat/files/montserrat-latin-500-normal.woff2',
  'Montserrat-n600.woff2': '@fontsource/montserrat/files/montserrat-latin-600-normal.woff2',
};

// A file whose bytes are unchanged keeps its time stamp, so the native build re-embeds only when a page changed.
function stage(from, name) {
  const to = join(out, name);
  if (!existsSync(to) || !readFileSync(from).equals(readFileSync(to))) copyFileSync(from, to);
  wanted.add(name);
}

const wanted = new Set();
mkdirSync(out, { recursive: true });
for (const dir of sources) {
  for (const name of readdirSync(join(root, dir))) {
    const from = join(root, dir, name);
    if (!name.startsWith('.') && statSync(from).isFile()) stage(from, name);
  }
}
try {
  writeIfChanged(join(out, 'zuzov-settings.js'), pageModule(readSettings()));
} catch (e) {
  console.error(e.message);
  process.exit(1);
}
wanted.add('zuzov-settings.js');
try {
  writeIfChanged(join(out, 'zuzov-version.js'), versionModule(projectVersion()));
} catch (e) {
  console.error(e.message);
  process.exit(1);
}
wanted.add('zuzov-version.js');
for (const [name, from] of Object.entries(fonts)) {
  stage(join(root, 'node_modules', from), name);
}
for (const name of readdirSync(out)) {
  if (!wanted.has(name)) rmSync(join(out, name), { recursive: true, force: true });
}
