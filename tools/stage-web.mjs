#!/usr/bin/env node
// Stages the face's files flat into one folder (default build/web): the shared page scripts (ry/web), this plug-in's
// pages (zuzov/web) and the four fonts, renamed from their npm packages. The native build embeds exactly this folder,
// so this is the one place that knows the file set. Pages refer to each other by bare name, so the staged folder also
// works opened from disk or from any static server.
import { copyFileSync, mkdirSync, readdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(process.argv[2] || join(root, 'build', 'web'));
const sources = ['ry/web', 'zuzov/web'];
const fonts = {
  'Italiana-n400.woff2': '@fontsource/italiana/files/italiana-latin-400-normal.woff2',
  'Montserrat-n400.woff2': '@fontsource/montserrat/files/montserrat-latin-400-normal.woff2',
  'Montserrat-n500.woff2': '@fontsource/montserrat/files/montserrat-latin-500-normal.woff2',
  'Montserrat-n600.woff2': '@fontsource/montserrat/files/montserrat-latin-600-normal.woff2',
};

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });
for (const dir of sources) {
  for (const name of readdirSync(join(root, dir))) {
    const from = join(root, dir, name);
    if (!name.startsWith('.') && statSync(from).isFile()) copyFileSync(from, join(out, name));
  }
}
for (const [name, from] of Object.entries(fonts)) {
  copyFileSync(join(root, 'node_modules', from), join(out, name));
}
