#!/usr/bin/env node
// The factory presets live once, in zuzov/presets.json; this module reads and checks that file against the settings
// table (each value must lie in its setting's range, and 'default' must hold the settings' defaults, so the two files
// cannot drift apart) and writes the C++ header the plug-in's tools compile from it (written when CMake configures:
// `node tools/presets-table.mjs OUT.h`). The formats' own preset files are made from that header by the built
// plug-in itself, so a bad edit stops the build here instead of reaching a host.
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readSettings, writeIfChanged } from './settings-table.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const presetsFile = join(root, 'zuzov', 'presets.json');

// The settings a preset sets, by their ids in the settings table, and the header's field for each.
export const PRESET_VALUES = [
  { id: 'freq', field: 'frequencyHz' },
  { id: 'thr', field: 'thresholdDb' },
  { id: 'range', field: 'rangeDb' }
];

// A name is what a command line takes and what a preset's file is called after, so it stays plain.
const NAME = /^[a-z][a-z0-9]*(-[a-z0-9]+)*$/;
const PRINTABLE = /^[\x20-\x7e]+$/;

function fail(message) {
  throw new Error(message);
}

function checkedPreset(raw, settings) {
  const name = raw.name;
  if (typeof name !== 'string' || !NAME.test(name)) fail(`'${name}' is not a lower-case name with hyphens`);
  if (typeof raw.label !== 'string' || !PRINTABLE.test(raw.label) || raw.label.trim() !== raw.label) {
    fail(`${name}: the label must be printable ASCII without surrounding spaces`);
  }
  const extra = Object.keys(raw).filter((k) => !['name', 'label', ...PRESET_VALUES.map((v) => v.id)].includes(k));
  if (extra.length > 0) fail(`${name}: a preset sets only ${PRESET_VALUES.map((v) => v.id).join(', ')}, not ${extra.join(', ')}`);
  const preset = { name, label: raw.label };
  for (const { id } of PRESET_VALUES) {
    const value = raw[id], setting = settings.get(id);
    if (typeof value !== 'number' || !Number.isFinite(value)) fail(`${name}: ${id} must be a finite number`);
    if (!(value >= setting.min && value <= setting.max)) fail(`${name}: ${id} lies outside ${setting.min}..${setting.max}`);
    preset[id] = value;
  }
  return preset;
}

// A full-edition preset sets every setting but Bypass, which it turns off: those it names to their values (a choice
// by its index), the rest to their defaults. Its values come out in catalogue order.
function checkedFullPreset(raw, settingsTable) {
  const name = raw.name;
  if (typeof name !== 'string' || !NAME.test(name)) fail(`full: '${name}' is not a lower-case name with hyphens`);
  if (typeof raw.label !== 'string' || !PRINTABLE.test(raw.label) || raw.label.trim() !== raw.label) {
    fail(`full ${name}: the label must be printable ASCII without surrounding spaces`);
  }
  const given = raw.values ?? {};
  if (typeof given !== 'object' || Array.isArray(given)) fail(`full ${name}: values must be an object of settings`);
  const byId = new Map(settingsTable.settings.map((s) => [s.id, s]));
  for (const [id, value] of Object.entries(given)) {
    const setting = byId.get(id);
    if (!setting) fail(`full ${name}: no setting '${id}'`);
    if (setting.kind === 'toggle') fail(`full ${name}: a preset turns ${id} off, it does not set it`);
    if (typeof value !== 'number' || !Number.isFinite(value)) fail(`full ${name}: ${id} must be a finite number`);
    if (!(value >= setting.min && value <= setting.max)) fail(`full ${name}: ${id} lies outside ${setting.min}..${setting.max}`);
    if (setting.kind === 'choice' && !Number.isInteger(value)) fail(`full ${name}: ${id} takes a choice's index`);
  }
  const values = settingsTable.settings.map((s) => (s.kind === 'toggle' ? 0 : given[s.id] ?? s.def));
  return { name, label: raw.label, values };
}

function distinct(presets, what) {
  for (const key of ['name', 'label']) {
    if (new Set(presets.map((p) => p[key])).size !== presets.length) fail(`${what}${key}s must differ`);
  }
}

// The checked Lite list: [{ name, label, freq, thr, range }...] in the order hosts list them.
export function readPresets(file = presetsFile, settingsTable = readSettings()) {
  return readEditions(file, settingsTable).lite;
}

// Both editions' checked lists: { lite: [...as readPresets...], full: [{ name, label, values }...] }. The Lite's are
// 'presets', the full edition's 'full'; each edition's 'default' must be the settings' defaults.
export function readEditions(file = presetsFile, settingsTable = readSettings()) {
  try {
    const raw = JSON.parse(readFileSync(file, 'utf8'));
    if (!Array.isArray(raw.presets) || raw.presets.length === 0) fail('presets must be a list');
    const settings = new Map(settingsTable.settings.map((s) => [s.id, s]));
    const presets = raw.presets.map((p) => checkedPreset(p, settings));
    distinct(presets, '');
    const def = presets.find((p) => p.name === 'default');
    if (!def) fail("a preset named 'default' must be there");
    for (const { id } of PRESET_VALUES) {
      if (def[id] !== settings.get(id).def) fail(`default: ${id} must be the setting's default ${settings.get(id).def}`);
    }

    if (!Array.isArray(raw.full) || raw.full.length === 0) fail('full must be a list');
    const full = raw.full.map((p) => checkedFullPreset(p, settingsTable));
    distinct(full, 'full: ');
    const fullDefault = full.find((p) => p.name === 'default');
    if (!fullDefault) fail("full: a preset named 'default' must be there");
    settingsTable.settings.forEach((s, i) => {
      if (s.kind !== 'toggle' && fullDefault.values[i] !== s.def) fail(`full default: ${s.id} must be the setting's default ${s.def}`);
    });
    return { lite: presets, full };
  } catch (e) {
    throw new Error(`${file}: ${e.message}`, { cause: e });
  }
}

function cppDouble(v) {
  const s = String(v);
  return /[.e]/.test(s) ? s : `${s}.0`;
}

// `full` is the full edition's list, each preset's values in catalogue order (the settings table's count of them).
export function cppHeader(presets, full = []) {
  const count = full.length > 0 ? full[0].values.length : 0;
  return [
    '// Made from zuzov/presets.json by tools/presets-table.mjs when CMake configures: edit that file, not this one.',
    '#pragma once',
    '',
    'namespace zuzov',
    '{',
    '/** A factory preset: its command-line name, the label hosts show, and the three values it sets. */',
    'struct FactoryPreset',
    '{',
    '    const char* name;',
    '    const char* label;',
    ...PRESET_VALUES.map((v) => `    double ${v.field};`),
    '};',
    '',
    '/** In the order hosts list them. */',
    'inline constexpr FactoryPreset factoryPresets[] = {',
    ...presets.map((p) => `    { ${[JSON.stringify(p.name), JSON.stringify(p.label), ...PRESET_VALUES.map((v) => cppDouble(p[v.id]))].join(', ')} },`),
    '};',
    '',
    'namespace full',
    '{',
    "/** A full edition's factory preset: its command-line name, the label hosts show, and every setting's value in",
    '    catalogue order (Bypass off). */',
    'struct FactoryPreset',
    '{',
    '    const char* name;',
    '    const char* label;',
    `    double values[${Math.max(count, 1)}];`,
    '};',
    '',
    '/** In the order hosts list them. */',
    `inline constexpr FactoryPreset factoryPresets[] = {`,
    ...full.map((p) => `    { ${JSON.stringify(p.name)}, ${JSON.stringify(p.label)}, { ${p.values.map(cppDouble).join(', ')} } },`),
    '};',
    '} // namespace full',
    '} // namespace zuzov',
    ''
  ].join('\n');
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: presets-table.mjs OUT.h');
    process.exit(2);
  }
  try {
    const editions = readEditions();
    writeIfChanged(resolve(out), cppHeader(editions.lite, editions.full));
  } catch (e) {
    console.error(e.message);
    process.exit(1);
  }
}
