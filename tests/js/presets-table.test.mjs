// The presets file and the header made from it: every value lies in its setting's range, 'default' is the settings'
// defaults, and an edit that breaks a rule stops the build with a message naming the fault.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cppHeader, presetsFile, readEditions, readPresets } from '../../tools/presets-table.mjs';
import { readSettings } from '../../tools/settings-table.mjs';

test('the header lists every preset in order with its values as C++ doubles', () => {
  const header = cppHeader([
    { name: 'default', label: 'Default', freq: 6500, thr: -14, range: 8 },
    { name: 'low-voice', label: 'Low Voice', freq: 5000.5, thr: -14.25, range: 0 }
  ]);
  assert.match(header, /\{ "default", "Default", 6500\.0, -14\.0, 8\.0 \},\n {4}\{ "low-voice", "Low Voice", 5000\.5, -14\.25, 0\.0 \},/);
  assert.match(header, /struct FactoryPreset\n\{\n {4}const char\* name;\n {4}const char\* label;\n {4}double frequencyHz;\n {4}double thresholdDb;\n {4}double rangeDb;\n\};/);
});

test("the header holds each full-edition preset's every value in catalogue order, unnamed ones at their defaults", () => {
  const { settings } = readSettings();
  const { full } = readEditions(presetsFile);
  const made = { name: 'bell', label: 'Bell', values: { mode: 2, look: 4 } };
  const raw = JSON.parse(readFileSync(presetsFile, 'utf8'));
  raw.full.push(made);
  const dir = mkdtempSync(join(tmpdir(), 'zuzov-presets-'));
  try {
    writeFileSync(join(dir, 'presets.json'), JSON.stringify(raw));
    const withBell = readEditions(join(dir, 'presets.json')).full;
    const values = withBell[withBell.length - 1].values;
    assert.equal(values.length, settings.length);
    settings.forEach((s, i) => {
      const want = s.id === 'mode' ? 2 : s.id === 'look' ? 4 : s.kind === 'toggle' ? 0 : s.def;
      assert.equal(values[i], want, s.id);
    });
    const header = cppHeader(readPresets(join(dir, 'presets.json')), withBell);
    assert.match(header, /namespace full\n\{[\s\S]*double values\[13\];[\s\S]*\{ "bell", "Bell", \{ 6500\.0, 1\.2, -14\.0, 8\.0, 60\.0, 100\.0, 0\.0, 4\.0, 100\.0, 2\.0, 0\.0, 0\.0, 0\.0 \} \},/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(full.map((p) => p.name), ['default']);
});

test('a broken presets file is refused with the reason', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'zuzov-presets-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const good = JSON.parse(readFileSync(presetsFile, 'utf8'));
  const edits = [
    ['a frequency above its range', (j) => { j.presets[1].freq = 13000; }, /gentle: freq lies outside 2000\.\.12000/],
    ['a range below zero', (j) => { j.presets[1].range = -1; }, /gentle: range lies outside 0\.\.24/],
    ['a value as text', (j) => { j.presets[1].thr = '-10'; }, /gentle: thr must be a finite number/],
    ['a missing value', (j) => { delete j.presets[1].range; }, /gentle: range must be a finite number/],
    ['a setting presets do not set', (j) => { j.presets[1].mix = 50; }, /gentle: a preset sets only freq, thr, range, not mix/],
    ['two presets of one name', (j) => { j.presets[1].name = 'default'; }, /names must differ/],
    ['two presets of one label', (j) => { j.presets[1].label = 'Default'; }, /labels must differ/],
    ['a name a command line would quote', (j) => { j.presets[1].name = 'Gentle One'; }, /'Gentle One' is not a lower-case name/],
    ['an empty label', (j) => { j.presets[1].label = ''; }, /gentle: the label must be printable ASCII/],
    ['a default apart from the settings', (j) => { j.presets[0].thr = -15; }, /default: thr must be the setting's default -14/],
    ['no default', (j) => { j.presets[0].name = 'plain'; }, /a preset named 'default' must be there/],
    ['no presets', (j) => { j.presets = []; }, /presets must be a list/],
    ['a full preset naming no setting', (j) => { j.full[0].values.nope = 1; }, /full default: no setting 'nope'/],
    ['a full preset setting Bypass', (j) => { j.full[0].values.bypass = 1; }, /full default: a preset turns bypass off/],
    ['a full choice between two', (j) => { j.full.push({ name: 'x', label: 'X', values: { mode: 1.5 } }); },
      /full x: mode takes a choice's index/],
    ['a full value outside its range', (j) => { j.full.push({ name: 'x', label: 'X', values: { look: 11 } }); },
      /full x: look lies outside 0\.\.10/],
    ['a full default apart from the settings', (j) => { j.full[0].values.mix = 50; },
      /full default: mix must be the setting's default 100/],
    ['two full presets of one label', (j) => { j.full.push({ name: 'x', label: 'Default' }); }, /full: labels must differ/],
    ['no full presets', (j) => { j.full = []; }, /full must be a list/],
    ['not JSON at all', null, /presets\.json: .*JSON/]
  ];
  for (const [what, edit, message] of edits) {
    const file = join(dir, 'presets.json');
    if (edit) {
      const j = structuredClone(good);
      edit(j);
      writeFileSync(file, JSON.stringify(j));
    } else {
      writeFileSync(file, '{ "presets": [');
    }
    assert.throws(() => readPresets(file), message, what);
  }
});
