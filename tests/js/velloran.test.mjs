// Velloran's formatting and parsing helpers, loaded the way the page loads them (a classic script defining one global).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';

const source = readFileSync(new URL('../../ry/web/velloran.js', import.meta.url), 'utf8');
const context = {};
runInNewContext(source, context);
const { fmtHz, fmtDb, parseNum, clamp } = context.Velloran;

test('fmtHz: Hz below 1000 (one decimal under 100), kHz above (two decimals under 10 kHz)', () => {
  const cases = [
    [50, '50.0 Hz'], [99.94, '99.9 Hz'], [250, '250 Hz'], [999.4, '999 Hz'], [999.7, '1000 Hz'],
    [1000, '1.00 kHz'], [2400, '2.40 kHz'], [6500, '6.50 kHz'], [10000, '10.0 kHz'], [12000, '12.0 kHz'],
  ];
  for (const [f, text] of cases) assert.equal(fmtHz(f), text, String(f));
});

test('fmtDb: a plus for zero and above, d decimals (1 by default)', () => {
  const cases = [[[0], '+0.0 dB'], [[-3.5], '-3.5 dB'], [[6], '+6.0 dB'], [[-0], '+0.0 dB'], [[-12.345, 2], '-12.35 dB'],
    [[3, 0], '+3 dB']];
  for (const [args, text] of cases) assert.equal(fmtDb(...args), text, JSON.stringify(args));
});

test('parseNum: the number at the start of a typed text, k for thousands', () => {
  const cases = [
    ['2.4k', 2400], ['250 hz', 250], ['-3.5 dB', -3.5], ['  6.5 K ', 6500], ['.5', 0.5], ['+7', 7], ['12khz', 12000],
    ['1e3', 1], ['3.', 3], ['0x10', 0],
  ];
  for (const [text, n] of cases) assert.equal(parseNum(text), n, text);
  for (const text of ['', 'hello', 'k', '-', '.', 'dB 3', '- 3']) assert.ok(Number.isNaN(parseNum(text)), text);
});

test('clamp', () => {
  assert.deepEqual([clamp(-1, 0, 1), clamp(0.5, 0, 1), clamp(2, 0, 1)], [0, 0.5, 1]);
});
