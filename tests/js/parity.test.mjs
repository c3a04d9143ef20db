// Parity of the page-side de-esser with the native one. The same vectors (the preview's whispered voice, a frequency
// sweep under moving settings, silence, a mono file at 44.1 kHz, every mode and listen setting) go through
// VelloranZuzov on the worklet frame here and through zuzov::Engine behind the effect frame in the zuzov-parity tool;
// outputs must agree within 1e-5 and the reports within 1e-4.
//
// The tool's path comes from ZUZOV_PARITY_TOOL (ctest sets it after the build); without it the test is skipped.
//   ZUZOV_PARITY_TOOL=build/tests/parity/zuzov-parity node --test tests/js/parity.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { workletScope, renderBlocks } from './helpers/worklet-scope.mjs';
import { CATALOGUE, DEFAULT_RECORD, SETTING } from './helpers/settings.mjs';

const TOOL = process.env.ZUZOV_PARITY_TOOL;
const SKIP = TOOL && existsSync(TOOL) ? false : 'no zuzov-parity tool (set ZUZOV_PARITY_TOOL; ctest does)';
const N = 128;
const OUT_TOL = 1e-5;
const REPORT_TOL = 1e-4;

// ---- settings: the page's record and the native values --------------------------------------------------------------

// Settings differ by kind on the two sides: the page names the modes, the detection and the listen setting and takes
// bypass as a boolean, while the native engine takes choices as indexes and bypass as a number among its values,
// and hears "listen" as a face message. The native values are 32-bit floats, so the page is given the same numbers
// rounded to float (6500 is exact, width 1.2 is not, and the filter designs follow it).
function nativeValues(rec) {
  return CATALOGUE.map((k) => {
    if (SETTING[k].kind === 'choice') return SETTING[k].keys.indexOf(rec[k]);
    if (k === 'bypass') return rec.bypass === true ? 1 : 0;
    return rec[k];
  });
}

function pageRecord(rec) {
  const out = { ...rec };
  for (const k of CATALOGUE) if (typeof out[k] === 'number') out[k] = Math.fround(out[k]);
  return out;
}

// A schedule of [seconds, changes]: each entry is a full record (the page always sends every key), starting from
// the defaults and accumulating. Times are moved to whole blocks.
function schedule(rate, steps) {
  let rec = { ...DEFAULT_RECORD };
  return steps.map(([seconds, changes]) => {
    rec = { ...rec, ...changes };
    return { at: Math.round(seconds * rate / N) * N, rec };
  });
}

// ---- the vectors ---------------------------------------------------------------------------------------------------

const AUDIO_SOURCE = ['ry/web/velloran.js', 'ry/web/velloran-audio.js']
  .map((path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8')).join('\n');

function whisper(rate, seconds) {
  const sounds = new Function(`${AUDIO_SOURCE}\nreturn Velloran.sounds;`)();
  const data = [];
  sounds.whisper({
    sampleRate: rate,
    createBuffer(channels, length) {
      for (let c = 0; c < channels; c++) data.push(new Float32Array(length));
      return { length, getChannelData: (c) => data[c] };
    }
  });
  const len = Math.floor(seconds * rate / N) * N;
  return data.map((x) => x.slice(0, len));
}

// A logarithmic sweep from 80 Hz to 16 kHz whose level swells and dips, the right channel quieter and shifted.
function sweep(rate, seconds) {
  const len = Math.floor(seconds * rate / N) * N;
  const k = Math.log(16000 / 80);
  const L = new Float32Array(len), R = new Float32Array(len);
  for (let i = 0; i < len; i++) {
    const t = i / rate;
    const phase = 2 * Math.PI * 80 * seconds / k * (Math.exp(t * k / seconds) - 1);
    const level = 0.5 * (0.6 + 0.4 * Math.sin(2 * Math.PI * 1.3 * t));
    L[i] = level * Math.sin(phase);
    R[i] = 0.7 * level * Math.sin(phase + 0.3);
  }
  return [L, R];
}

function silence(rate, seconds) {
  const len = Math.floor(seconds * rate / N) * N;
  return [new Float32Array(len), new Float32Array(len)];
}

// Vectors are made on first use, so a skipped run costs nothing.
function once(make) {
  let made = null;
  return () => made || (made = make());
}

const VOICE = once(() => whisper(48000, 2.4));

const CASES = [
  { name: 'voice, split band, relative (the defaults)', rate: 48000, input: VOICE, steps: [[0, {}]] },
  { name: 'voice, wideband, absolute', rate: 48000, input: VOICE, steps: [[0, { mode: 'wide', detect: 'absolute', thr: -30 }]] },
  { name: 'voice, dynamic bell', rate: 48000, input: VOICE, steps: [[0, { mode: 'bell', freq: 7000, width: 0.8, range: 12 }]] },
  { name: 'voice, listening to the cut', rate: 48000, input: VOICE, steps: [[0, { listen: 'cut', thr: -24 }]] },
  { name: 'voice, listening to the band', rate: 48000, input: VOICE, steps: [[0, { listen: 'band' }]] },
  {
    name: 'voice, half mix, output down, unlinked, slow release, long look-ahead', rate: 48000, input: VOICE,
    steps: [[0, { mix: 40, out: -6, link: 0, rel: 150, look: 5, thr: -20 }]]
  },
  {
    name: 'sweep under moving settings', rate: 48000, input: once(() => sweep(48000, 3)),
    steps: [
      [0, {}],
      [0.25, { freq: 3000, width: 2.5, thr: -30 }],
      [0.5, { mode: 'bell', range: 20, rel: 200 }],
      [0.75, { listen: 'band', freq: 9000 }],
      [1.0, { listen: 'cut', width: 0.5, detect: 'absolute', thr: -24 }],
      [1.25, { listen: 'off', mode: 'wide', look: 0 }],
      [1.5, { look: 4, link: 40, mix: 60, out: -3 }],
      [1.75, { bypass: true }],
      [2.0, { bypass: false, freq: 11000, mode: 'split', detect: 'relative' }],
      [2.25, { freq: 2000, width: 3, thr: -40, range: 24 }],
      [2.26, { freq: 12000 }],
      [2.5, { thr: 0, range: 0, rel: 10 }]
    ]
  },
  { name: 'silence', quiet: true, rate: 48000, input: once(() => silence(48000, 1)), steps: [[0, {}], [0.5, { thr: -60, listen: 'band' }]] },
  { name: 'mono file at 44.1 kHz', rate: 44100, input: once(() => [whisper(44100, 2.4)[0]]), steps: [[0, { look: 3 }]] },
  // A look-ahead of a whole number of samples and a half rounds to the even one on both sides, so the delay the page
  // lines its dry signal up with is the latency the plug-in reports: 2.09375 ms at 48 kHz is exactly 100.5 samples,
  // 3.171875 ms at 32 kHz exactly 101.5.
  { name: 'voice, look-ahead of 100.5 samples', rate: 48000, input: VOICE, steps: [[0, { look: 2.09375 }]], latency: 100 },
  {
    name: 'voice at 32 kHz, look-ahead of 101.5 samples', rate: 32000, input: once(() => whisper(32000, 1.2)),
    steps: [[0, { look: 3.171875 }]], latency: 102
  }
];

// ---- the two renderings --------------------------------------------------------------------------------------------

function interleave(channels) {
  const len = channels[0].length, w = channels.length;
  const out = new Float32Array(len * w);
  for (let c = 0; c < w; c++) for (let i = 0; i < len; i++) out[i * w + c] = channels[c][i];
  return out;
}

function deinterleave(x, w) {
  const len = x.length / w;
  return Array.from({ length: w }, (_, c) => Float32Array.from({ length: len }, (_, i) => x[i * w + c]));
}

function readFloats(path) {
  const bytes = readFileSync(path);
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

function nativeRun(dir, cases) {
  const job = cases.map((c, i) => {
    const input = join(dir, `in${i}.f32`);
    writeFileSync(input, interleave(c.input()));
    return {
      name: c.name, rate: c.rate, channels: c.input().length, input,
      output: join(dir, `out${i}.f32`), reports: join(dir, `reports${i}.json`),
      changes: schedule(c.rate, c.steps).map(({ at, rec }) => ({ at, values: nativeValues(rec), listen: rec.listen }))
    };
  });
  writeFileSync(join(dir, 'job.json'), JSON.stringify({ cases: job }));
  execFileSync(TOOL, [join(dir, 'job.json')], { stdio: ['ignore', 'ignore', 'inherit'] });
  return job.map((j) => ({
    output: deinterleave(readFloats(j.output), j.channels),
    reports: JSON.parse(readFileSync(j.reports, 'utf8'))
  }));
}

// The page's processor, fed block by block as the worklet is, with each settings record delivered before the block
// it starts at. Every "meter" report notes whether the spectrum was worked out for it: the page analyses only when
// fs / 60 samples have passed since the last analysis and otherwise repeats the last spectrum, while the native
// engine analyses at every report.
function pageRun(c) {
  const { processors } = workletScope({ sampleRate: c.rate });
  const proc = new (processors.get('velloran-zuzov'))({});
  let analysed = false;
  const analyse = proc.analyse;
  proc.analyse = function () {
    analysed = true;
    return analyse.call(this);
  };
  const changes = schedule(c.rate, c.steps);
  const deliver = (at) => {
    for (const ch of changes) if (ch.at === at) proc.port.deliver({ type: 'state', state: pageRecord(ch.rec) });
  };
  const reports = [];
  deliver(0);
  const input = c.input();
  const output = renderBlocks(proc, input, {
    outChannels: input.length,
    each: (b) => {
      const meters = proc.port.ofType('meter');
      if (meters.length > reports.length) {
        reports.push({ ...meters[meters.length - 1], analysed });
        analysed = false;
      }
      deliver((b + 1) * N);
    }
  });
  return { output, reports, faults: proc.port.ofType('fault') };
}

// ---- comparing -----------------------------------------------------------------------------------------------------

function worst(a, b) {
  let at = -1, d = 0;
  for (let i = 0; i < a.length; i++) {
    const e = Math.abs(a[i] - b[i]);
    if (!(e <= d)) {
      d = e;
      at = i;
    }
  }
  return { d, at };
}

function compareOutput(page, native, name) {
  assert.equal(page.length, native.length, `${name}: channel count`);
  page.forEach((x, c) => {
    assert.equal(x.length, native[c].length, `${name}: length`);
    const { d, at } = worst(x, native[c]);
    assert.ok(d <= OUT_TOL, `${name}: channel ${c} differs by ${d} at sample ${at} (page ${x[at]}, native ${native[c][at]})`);
  });
}

function compareReports(page, native, name) {
  assert.equal(page.length, native.length, `${name}: report count`);
  let spectra = 0;
  page.forEach((p, k) => {
    const n = native[k];
    const where = `${name}: report ${k}`;
    assert.equal(p.latency, n.latency, `${where}: latency`);
    assert.equal(p.span, n.span, `${where}: span`);
    for (const key of ['inPk', 'outPk']) {
      assert.ok(Math.abs(p[key] - n[key]) <= OUT_TOL, `${where}: ${key} page ${p[key]}, native ${n[key]}`);
    }
    for (const key of ['reduction', 'det', 'redL', 'redR']) {
      assert.ok(Math.abs(p[key] - n[key]) <= REPORT_TOL, `${where}: ${key} page ${p[key]}, native ${n[key]}`);
    }
    if (!p.analysed) return;
    spectra++;
    assert.equal(n.spec.length, 64);
    const { d, at } = worst(p.spec, n.spec);
    assert.ok(d <= REPORT_TOL, `${where}: spec band ${at} page ${p.spec[at]}, native ${n.spec[at]}`);
  });
  assert.ok(spectra >= page.length / 4, `${name}: only ${spectra} spectra compared`);
}

// ---- the tests -----------------------------------------------------------------------------------------------------

let dir;
let native = [];

before(() => {
  if (SKIP) return;
  dir = mkdtempSync(join(tmpdir(), 'zuzov-parity-'));
  native = nativeRun(dir, CASES);
});

after(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

CASES.forEach((c, i) => {
  test(`page and native agree: ${c.name}`, { skip: SKIP }, () => {
    const page = pageRun(c);
    assert.deepEqual(page.faults, [], `${c.name}: faults`);
    compareOutput(page.output, native[i].output, c.name);
    compareReports(page.reports, native[i].reports, c.name);
    if (c.latency !== undefined) assert.equal(page.reports[0].latency, c.latency, `${c.name}: latency`);
    if (!c.quiet) {
      const deepest = Math.max(...page.reports.map((r) => r.reduction));
      assert.ok(deepest > 1, `${c.name}: the vector never made the de-esser work (${deepest} dB)`);
    }
  });
});
