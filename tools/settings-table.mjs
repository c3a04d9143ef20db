#!/usr/bin/env node
// The de-esser's settings live once, in zuzov/settings.json; this module reads and checks that file and writes what
// the two sides compile or load from it: a C++ header of constant tables for the catalogue (written when CMake
// configures: `node tools/settings-table.mjs OUT.h`) and the pages' zuzov-settings.js (written by the page stager).
// A file that breaks a rule below stops the build here, so a bad edit never reaches a host or a saved project.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const settingsFile = join(root, 'zuzov', 'settings.json');

const CURVES = ['automatic', 'linear', 'logarithmic', 'time', 'decibel'];
const IDENTIFIER = /^[a-z][a-z0-9]*$/;
const PRINTABLE = /^[\x20-\x7e]*$/;

function fail(message) {
  throw new Error(message);
}

function text(value, what) {
  if (typeof value !== 'string' || !PRINTABLE.test(value)) fail(`${what} must be a string of printable ASCII`);
  return value;
}

function number(value, what) {
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(`${what} must be a finite number`);
  return value;
}

// The name hosts list a setting under: its own "host" entry, or its name with only the first letter a capital
// ("STEREO LINK" is "Stereo link"), as the renderer's messages name it too.
function hostName(s, id, name) {
  if (s.host === undefined) return name.slice(0, 1).toUpperCase() + name.slice(1).toLowerCase();
  const host = text(s.host, `${id}'s host name`);
  if (host.trim() === '') fail(`${id}: the host name must not be empty`);
  return host;
}

// One entry as the catalogue holds it: a choice runs from 0 to its last index (at least 1, since a range needs two
// ends even with one choice) and a toggle from 0 to 1, both with no unit and the automatic curve. `render` is
// whether zuzov-render offers it as an option (true unless the file says false).
function entry(s) {
  const id = text(s.id, 'an id');
  if (!IDENTIFIER.test(id)) fail(`'${id}' is not a lower-case identifier`);
  const name = text(s.name, `${id}'s name`);
  const host = hostName(s, id, name);
  if (s.render !== undefined && typeof s.render !== 'boolean') fail(`${id}: render must be true or false`);
  const render = s.render !== false;
  const made = (fields) => Object.assign({ id, name, host }, fields, { render });
  if (s.toggle === true) {
    const def = number(s.default ?? 0, `${id}'s default`);
    if (def !== 0 && def !== 1) fail(`${id}: a toggle's default is 0 or 1`);
    return made({ kind: 'toggle', unit: '', min: 0, max: 1, def, curve: 'automatic', choices: [], keys: [] });
  }
  if (s.choices !== undefined) {
    const choices = s.choices, keys = s.keys;
    if (!Array.isArray(choices) || choices.length === 0) fail(`${id}: choices must be a list of names`);
    if (!Array.isArray(keys) || keys.length !== choices.length) fail(`${id}: keys must name each choice`);
    choices.forEach((c, i) => text(c, `${id}'s choice ${i}`));
    keys.forEach((k, i) => text(k, `${id}'s key ${i}`));
    if (new Set(keys).size !== keys.length) fail(`${id}: keys must differ`);
    const def = number(s.default, `${id}'s default`);
    if (!Number.isInteger(def) || def < 0 || def >= choices.length) fail(`${id}: the default must be a choice's index`);
    return made({
      kind: 'choice', unit: '', min: 0, max: Math.max(1, choices.length - 1), def, curve: 'automatic',
      choices: [...choices], keys: [...keys]
    });
  }
  const min = number(s.min, `${id}'s min`), max = number(s.max, `${id}'s max`), def = number(s.default, `${id}'s default`);
  if (!(min < max)) fail(`${id}: min must lie below max`);
  if (!(def >= min && def <= max)) fail(`${id}: the default must lie in the range`);
  if (!CURVES.includes(s.curve)) fail(`${id}: the curve must be one of ${CURVES.join(', ')}`);
  return made({
    kind: 'continuous', unit: text(s.unit ?? '', `${id}'s unit`), min, max, def, curve: s.curve, choices: [], keys: []
  });
}

// The checked table: { settings: [entry...], lite: { shown: [{ id, name }], fixed: { id: value } } }.
export function readSettings(file = settingsFile) {
  try {
    return checked(JSON.parse(readFileSync(file, 'utf8')));
  } catch (e) {
    throw new Error(`${file}: ${e.message}`, { cause: e });
  }
}

function checked(raw) {
  if (!Array.isArray(raw.settings) || raw.settings.length === 0) fail('settings must be a list');
  const settings = raw.settings.map(entry);
  const byId = new Map(settings.map((s) => [s.id, s]));
  if (byId.size !== settings.length) fail('ids must differ');
  if (byId.has('count')) fail("'count' is taken by the number of settings");

  const lite = raw.lite ?? {};
  if (!Array.isArray(lite.shown)) fail('lite.shown must be a list');
  const shown = lite.shown.map((s) => {
    if (!byId.has(s.id)) fail(`lite.shown: no setting '${s.id}'`);
    return { id: s.id, name: text(s.name, `lite.shown ${s.id}'s name`) };
  });
  if (new Set(shown.map((s) => s.id)).size !== shown.length) fail('lite.shown lists a setting twice');
  const fixed = {};
  for (const [id, value] of Object.entries(lite.fixed ?? {})) {
    const s = byId.get(id);
    if (!s) fail(`lite.fixed: no setting '${id}'`);
    if (shown.some((x) => x.id === id)) fail(`lite.fixed: '${id}' is shown, so it cannot be fixed`);
    number(value, `lite.fixed ${id}`);
    if (!(value >= s.min && value <= s.max)) fail(`lite.fixed: ${id} lies outside its range`);
    if (s.kind !== 'continuous' && !Number.isInteger(value)) fail(`lite.fixed: ${id} takes a whole index`);
    fixed[id] = value;
  }
  return { settings, lite: { shown, fixed } };
}

// ---------------------------------------------------------------- the C++ header

function cppFloat(v) {
  const s = String(v);
  return (/[.e]/.test(s) ? s : `${s}.0`) + 'f';
}

function cppString(s) {
  return JSON.stringify(s); // printable ASCII only: JSON's escapes are C++'s
}

export function cppHeader(table) {
  const kinds = { continuous: 'ry::ParamSpec::continuous', choice: 'ry::ParamSpec::choice', toggle: 'ry::ParamSpec::toggle' };
  const lines = [
    '// Made from zuzov/settings.json by tools/settings-table.mjs when CMake configures: edit that file, not this one.',
    '#pragma once',
    '',
    '#include <array>',
    '',
    '#include "ry/shell/ParamSpec.h"',
    '',
    'namespace zuzov::fxp',
    '{',
    '/** Each setting\'s catalogue index. */',
    'enum Index',
    '{',
    ...table.settings.map((s) => `    ${s.id},`),
    '    count',
    '};',
    '',
    'namespace table',
    '{',
    '/** One setting as the catalogue describes it, in its own units. */',
    'struct Setting',
    '{',
    '    const char* id;',
    '    const char* name;',
    '    int kind;',
    '    const char* unit;',
    '    float min;',
    '    float max;',
    '    float def;',
    '    int curve;',
    '    const char* const* choices;',
    '    int choiceCount;',
    '    const char* const* keys; // each choice\'s short name, as the page twin and the command line spell it',
    '    const char* hostName;    // the name hosts list it under',
    '    bool rendered;           // offered by zuzov-render as an option',
    '};',
    ''
  ];
  for (const s of table.settings.filter((x) => x.choices.length > 0)) {
    lines.push(`inline constexpr const char* ${s.id}Choices[] = { ${s.choices.map(cppString).join(', ')} };`);
    lines.push(`inline constexpr const char* ${s.id}Keys[] = { ${s.keys.map(cppString).join(', ')} };`);
  }
  lines.push('', 'inline constexpr Setting settings[] = {');
  for (const s of table.settings) {
    const choices = s.choices.length > 0 ? `${s.id}Choices, ${s.choices.length}, ${s.id}Keys` : 'nullptr, 0, nullptr';
    lines.push(`    { ${cppString(s.id)}, ${cppString(s.name)}, ${kinds[s.kind]}, ${cppString(s.unit)}, ${cppFloat(s.min)}, `
      + `${cppFloat(s.max)}, ${cppFloat(s.def)}, ry::ParamSpec::${s.curve}, ${choices}, ${cppString(s.host)}, `
      + `${s.render} },`);
  }
  lines.push(
    '};',
    'static_assert (sizeof (settings) / sizeof (settings[0]) == count);',
    '} // namespace table',
    '} // namespace zuzov::fxp',
    '',
    'namespace zuzov::lite::table',
    '{',
    '/** A setting the Lite shows: its catalogue index and display name, in host order. */',
    'struct Shown',
    '{',
    '    int index;',
    '    const char* name;',
    '};',
    '',
    `inline constexpr std::array<Shown, ${table.lite.shown.length}> shown { {`,
    ...table.lite.shown.map((s) => `    { fxp::${s.id}, ${cppString(s.name)} },`),
    '} };',
    '',
    '/** A hidden setting the Lite holds at a value of its own, whatever the catalogue\'s default. */',
    'struct Fixed',
    '{',
    '    int index;',
    '    float value;',
    '};',
    '',
    `inline constexpr std::array<Fixed, ${Object.keys(table.lite.fixed).length}> fixed { {`,
    ...Object.entries(table.lite.fixed).map(([id, v]) => `    { fxp::${id}, ${cppFloat(v)} },`),
    '} };',
    '} // namespace zuzov::lite::table',
    ''
  );
  return lines.join('\n');
}

// ---------------------------------------------------------------- the page module

export function pageModule(table) {
  return [
    '// Made from zuzov/settings.json by tools/stage-web.mjs: edit that file, not this one.',
    '//',
    "// The de-esser's settings in catalogue order, as the plug-in describes them (kind, unit, range, default, curve,",
    "// choices and the page twin's keys for them), and the Lite's: the settings it shows with their display names,",
    '// in host order, and the hidden settings it holds at values of its own (the others keep their defaults).',
    "'use strict';",
    '',
    `var ZuzovSettings = ${JSON.stringify(table, null, 2)};`,
    ''
  ].join('\n');
}

// Writes a file only when its bytes change, so that builds that depend on it do not redo their work.
export function writeIfChanged(path, content) {
  mkdirSync(dirname(path), { recursive: true });
  if (!existsSync(path) || readFileSync(path, 'utf8') !== content) writeFileSync(path, content);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: settings-table.mjs OUT.h');
    process.exit(2);
  }
  try {
    writeIfChanged(resolve(out), cppHeader(readSettings()));
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}
