// The settings file and what is made from it: the pages' module holds the checked table and nothing else, and an
// edit that breaks the table stops the build with a message naming the fault instead of reaching a host or a page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import vm from 'node:vm';
import { pageModule, readSettings, settingsFile } from '../../tools/settings-table.mjs';

test('the pages\' module is a strict classic script whose one global is the checked table', () => {
  const table = readSettings();
  const context = vm.createContext({});
  vm.runInContext(pageModule(table), context);
  assert.deepEqual(Object.keys(context), ['ZuzovSettings']);
  assert.deepEqual(JSON.parse(JSON.stringify(context.ZuzovSettings)), table);
  assert.match(pageModule(table), /^'use strict';$/m);
});

test('a broken settings file is refused with the reason', (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'zuzov-settings-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const good = JSON.parse(readFileSync(settingsFile, 'utf8'));
  const edits = [
    ['a default outside its range', (j) => { j.settings[0].default = 1; }, /freq: the default must lie in the range/],
    ['an empty range', (j) => { j.settings[0].max = j.settings[0].min; }, /freq: min must lie below max/],
    ['a number as text', (j) => { j.settings[0].min = '2000'; }, /freq's min must be a finite number/],
    ['two settings of one id', (j) => { j.settings[1].id = 'freq'; }, /ids must differ/],
    ['an unknown curve', (j) => { j.settings[0].curve = 'exponential'; }, /freq: the curve must be one of/],
    ['a choice without its key', (j) => { j.settings[9].keys.pop(); }, /mode: keys must name each choice/],
    ['a choice default past the last', (j) => { j.settings[9].default = 3; }, /mode: the default must be a choice's index/],
    ['a toggle default of 2', (j) => { j.settings[11].default = 2; }, /bypass: a toggle's default is 0 or 1/],
    ['render as a word', (j) => { j.settings[12].render = 'no'; }, /key: render must be true or false/],
    ['an empty host name', (j) => { j.settings[12].host = ' '; }, /key: the host name must not be empty/],
    ['the Lite showing what is not there', (j) => { j.lite.shown[0].id = 'freqq'; }, /lite.shown: no setting 'freqq'/],
    ['the Lite fixing what it shows', (j) => { j.lite.fixed.thr = -20; }, /'thr' is shown, so it cannot be fixed/],
    ['the Lite fixing out of range', (j) => { j.lite.fixed.mode = 5; }, /lite.fixed: mode lies outside its range/],
    ['the Lite fixing between two choices', (j) => { j.lite.fixed.mode = 1.5; }, /lite.fixed: mode takes a whole index/],
    ['a name a C++ string cannot hold plainly', (j) => { j.settings[0].name = 'FREQ\n'; }, /freq's name must be a string of printable ASCII/],
    ['an id that is no identifier', (j) => { j.settings[0].id = 'fre-q'; }, /'fre-q' is not a lower-case identifier/],
    ['not JSON at all', null, /settings\.json: .*JSON/],
  ];
  for (const [what, edit, message] of edits) {
    const file = join(dir, 'settings.json');
    if (edit) {
      const j = structuredClone(good);
      edit(j);
      writeFileSync(file, JSON.stringify(j));
    } else {
      writeFileSync(file, '{ "settings": [');
    }
    assert.throws(() => readSettings(file), message, what);
  }
});
