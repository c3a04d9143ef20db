import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageScripts } from './helpers/page-scripts.mjs';

const M = pageScripts('zuzov/web/zuzov-dsp.js').velloranZuzovMath();
const FS = 48000;

function near(actual, expected, tol, what) {
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);
}

test('the gain curve: knee, straight part, range and nothing below threshold', () => {
  const cases = [[2, 24, 0.5], [4, 24, 2], [30, 8, 8], [-3, 8, 0], [0, 8, 0], [10, 24, 8]];
  for (const [over, range, want] of cases) near(M.reduce(over, range), want, 1e-12, `reduce(${over}, ${range})`);
});

test('the constants and the three modes', () => {
  assert.equal(M.BANDS, 64);
  assert.equal(M.KNEE, 4);
  assert.deepEqual([...Object.keys(M.MODES)], ['wide', 'split', 'bell']);
  assert.deepEqual(Object.values(M.MODES).map((m) => m.name), ['Wideband', 'Split band', 'Dynamic bell']);
  assert.equal(M.MODES.bell.note, 'Only a bell around the frequency dips: the narrowest cut, for one harsh spot.');
});

test('the detection band and where Split band divides', () => {
  const [lo, hi] = M.edges(6500, 1.2);
  near(lo, 4288, 1, 'lower edge');
  near(hi, 9852, 1, 'upper edge');
  assert.equal(M.edges(12000, 3)[1], 20000);
  near(M.crossover(6500, 1.2), lo, 1e-9, 'crossover');
  near(M.bellQ(1), Math.SQRT2, 1e-12, 'bell q of one octave');
});

test('the side-chain reads 0 dB at the band middle and falls away outside it', () => {
  for (const [f, w] of [[6500, 1.2], [2000, 0.3], [12000, 3]]) {
    const d = M.detector(f, w, FS);
    const m = Math.pow(10, M.detDb(d, f, FS) / 20) - 1e-9;
    near(m, 1, 1e-9, `band middle at ${f} Hz, ${w} octaves`);
  }
  const d = M.detector(6500, 1.2, FS);
  assert.ok(M.detDb(d, 1000, FS) < -50, 'an octave and more below the band is far down');
  assert.ok(M.detDb(d, 19000, FS) < -6, 'above the band it slopes off');
});

test('the filter designs at their corner frequencies', () => {
  near(M.mag(M.coef('lowpass', 1000, Math.SQRT1_2, FS), 1000, FS), Math.SQRT1_2, 1e-9, 'low-pass corner');
  near(M.mag(M.coef('highpass', 1000, Math.SQRT1_2, FS), 1000, FS), Math.SQRT1_2, 1e-9, 'high-pass corner');
  near(M.mag(M.coef('bandpass', 1000, 2, FS), 1000, FS), 1, 1e-9, 'band-pass peak');
  const [re, im] = M.resp(M.coef('lowpass', 1000, 1, FS), 0, FS);
  near(re, 1, 1e-12, 'low-pass at DC, real');
  near(im, 0, 1e-12, 'low-pass at DC, imaginary');
  const out = new Float64Array(5);
  assert.equal(M.coef('highpass', 1000, 1, FS, out), out, 'a given row is filled in place');
  assert.deepEqual(Array.from(out), Array.from(M.coef('highpass', 1000, 1, FS)));
});

test('Split band is flat with nothing taken off; each mode takes 8 dB where it acts', () => {
  const sh = M.shaping(6500, 1.2, FS);
  for (let f = 20; f < 22000; f *= 1.19) near(M.response('split', sh, 0, f, FS), 0, 1e-6, `split at ${f.toFixed(0)} Hz`);
  near(M.response('split', sh, 8, 100, FS), 0, 0.01, 'split well below the crossover');
  near(M.response('split', sh, 8, 18000, FS), -8, 0.05, 'split well above the crossover');
  near(M.response('bell', sh, 8, 6500, FS), -8, 1e-6, 'bell at the frequency');
  near(M.response('bell', sh, 8, 100, FS), 0, 0.05, 'bell far below');
  for (const f of [50, 6500, 15000]) assert.equal(M.response('wide', sh, 8, f, FS), -8);
});

test('the spectrum bands run from about 21 Hz to about 18.9 kHz', () => {
  near(M.bandFreq(0), 21.1, 0.05, 'lowest band');
  near(M.bandFreq(63), 18900, 60, 'highest band');
});
