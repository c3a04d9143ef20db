#!/usr/bin/env node
// What the DAW suites need to know of one edition, taken from the settings and presets tables the bundles were built
// from, so that the suites hold no copy of either:
//   node edition.mjs lua EDITION NAME URI PRESETS_JSON   the session scripts' edition table, as Lua, on stdout
//   node edition.mjs presets EDITION PRESETS_JSON        the factory presets as "LABEL<tab>id=value ..." lines, in the
//                                                         table's order (every value a preset sets, Bypass aside)
//   node edition.mjs check-listed EDITION FORMAT OUT      whether the session's "param FORMAT ID LABEL LOWER UPPER
//                                                         NORMAL" lines in OUT give each parameter its label, range and
//                                                         default: VST3 in 0..1 (the default through the curve), LV2 in
//                                                         plain units; prints what differs, exits 1 then
// EDITION is lite or full. The Lite's host parameters are its shown four under their Lite names; the full edition's
// are every setting in catalogue order under its host name.
import { readFileSync } from 'node:fs';
import { readSettings } from '../../../tools/settings-table.mjs';
import { readEditions } from '../../../tools/presets-table.mjs';

// How a host's 0..1 reaches a continuous setting (the shell's own rule): logarithmic for a logarithmic curve or a time
// from a positive start, square-law for a time from zero, linear otherwise.
function curveOf(s) {
  if (s.kind !== 'continuous') return 'linear';
  if (s.curve === 'logarithmic' || (s.curve === 'time' && s.min > 0)) return 'log';
  if (s.curve === 'time') return 'square';
  return 'linear';
}

// A plain value as the host's 0..1.
function toUnit(p, v) {
  if (p.curve === 'log') return Math.log(v / p.min) / Math.log(p.max / p.min);
  const t = (v - p.min) / (p.max - p.min);
  return p.curve === 'square' ? Math.sqrt(t) : t;
}

function parameters(table, edition) {
  const byId = new Map(table.settings.map((s) => [s.id, s]));
  const listed = edition === 'lite'
    ? table.lite.shown.map(({ id, name }) => ({ ...byId.get(id), host: name }))
    : table.settings;
  return listed.map((s) => ({
    id: s.id, label: s.host, kind: s.kind, min: s.min, max: s.max, def: s.def, curve: curveOf(s), choices: s.choices
  }));
}

// Each preset's values by id: the Lite's three, or every full-edition setting but Bypass.
function presets(table, edition, file) {
  const lists = readEditions(file, table);
  if (edition === 'lite') return lists.lite.map((p) => ({ label: p.label, values: { freq: p.freq, thr: p.thr, range: p.range } }));
  return lists.full.map((p) => ({
    label: p.label,
    values: Object.fromEntries(table.settings.map((s, i) => [s.id, p.values[i]]).filter(([id]) => byKind(table, id) !== 'toggle'))
  }));
}

function byKind(table, id) {
  return table.settings.find((s) => s.id === id).kind;
}

// A workspace away from every preset, Bypass on: each continuous setting at the first of a few points of its range that
// lies clear of every preset's value; each choice at the one the fewest presets take (a preset loaded over another one
// still shows, since the presets differ from each other).
function away(params, list) {
  const values = {};
  for (const p of params) {
    const taken = list.map((preset) => preset.values[p.id]).filter((v) => v !== undefined);
    if (p.kind === 'toggle') values[p.id] = 1;
    else if (p.kind === 'choice') {
      const uses = p.choices.map((_, i) => taken.filter((v) => v === i).length);
      values[p.id] = uses.indexOf(Math.min(...uses));
    } else if (taken.length > 0) {
      const clear = (v) => taken.every((t) => Math.abs(t - v) > (p.max - p.min) * 0.02);
      const points = [0.37, 0.63, 0.21, 0.79, 0.09, 0.91].map((f) => +(p.min + f * (p.max - p.min)).toPrecision(4));
      values[p.id] = points.find(clear) ?? points[0];
    }
  }
  return values;
}

function lua(value) {
  if (Array.isArray(value)) return `{ ${value.map(lua).join(', ')} }`;
  if (value !== null && typeof value === 'object') {
    return `{ ${Object.entries(value).filter(([, v]) => v !== undefined).map(([k, v]) => `${k} = ${lua(v)}`).join(', ')} }`;
  }
  return typeof value === 'string' ? JSON.stringify(value) : String(value);
}

const [command, edition, ...rest] = process.argv.slice(2);
if (!['lite', 'full'].includes(edition) || !['lua', 'presets', 'check-listed'].includes(command)) {
  console.error('usage: edition.mjs lua EDITION NAME URI PRESETS_JSON | presets EDITION PRESETS_JSON | check-listed EDITION FORMAT OUT');
  process.exit(2);
}
const table = readSettings();
const params = parameters(table, edition);
if (command === 'lua') {
  const [name, uri, file] = rest;
  const list = presets(table, edition, file);
  console.log(`edition = ${lua({ id: edition, name, uri, params, away: away(params, list) })}`);
} else if (command === 'check-listed') {
  const [format, out] = rest;
  const listed = new Map(readFileSync(out, 'utf8').split('\n').map((l) => l.split(' '))
    .filter((w) => w[0] === 'param' && w[1] === format).map((w) => [w[2], w.slice(3)]));
  const problems = [];
  for (const p of params) {
    const [label, lower, upper, normal] = listed.get(p.id) ?? [];
    const def = format === 'vst3' ? toUnit(p, p.def) : p.def;
    const ends = format === 'vst3' ? [0, 1] : [p.min, p.max];
    const near = (a, b) => Math.abs(Number(a) - b) <= 1e-5 * Math.max(1, Math.abs(b));
    if (label === undefined) problems.push(`${p.id}: not listed`);
    else if (label.replace(/_/g, ' ') !== p.label || !near(lower, ends[0]) || !near(upper, ends[1]) || !near(normal, def)) {
      problems.push(`${p.id}: listed as "${label}" ${lower}..${upper} (${normal}), expected "${p.label}" ${ends[0]}..${ends[1]} (${def})`);
    }
  }
  for (const line of problems) console.log(line);
  process.exit(problems.length === 0 ? 0 : 1);
} else {
  for (const p of presets(table, edition, rest[0])) {
    console.log([p.label, ...Object.entries(p.values).map(([id, v]) => `${id}=${v}`)].join('\t'));
  }
}
