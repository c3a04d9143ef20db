import { test } from 'node:test';
import assert from 'node:assert/strict';
import { workletScope, renderBlocks } from './helpers/worklet-scope.mjs';
import { DEFAULT_RECORD, SETTING } from './helpers/settings.mjs';

const FS = 48000;
const N = 128;

function deesser(rec, sampleRate = FS) {
  const scope = workletScope({ sampleRate });
  const Proc = scope.processors.get('velloran-zuzov');
  const proc = new Proc({});
  if (rec) proc.port.deliver({ type: 'state', state: rec });
  return { proc, M: scope.M, B: scope.B };
}

// Settings records as the page sends them: every key, the given ones changed. The tests run at these settings (the
// catalogue's defaults when they were written): their test tones and expected readings are placed by them, so they
// stay put when a default in zuzov/settings.json changes.
const BASE = {
  mode: 'split', detect: 'relative', listen: 'off', freq: 6500, width: 1.2, thr: -14, range: 8,
  rel: 60, look: 2, link: 100, mix: 100, out: 0, bypass: false
};
const settings = (changes) => Object.assign({}, BASE, changes);

// Whole blocks of a sum of sines [frequency, amplitude].
function tones(seconds, parts, sampleRate = FS) {
  const len = Math.round(seconds * sampleRate / N) * N;
  const x = new Float32Array(len);
  for (let i = 0; i < len; i++) {
    let v = 0;
    for (const [f, a] of parts) v += a * Math.sin(2 * Math.PI * f * i / sampleRate);
    x[i] = v;
  }
  return x;
}

function rms(x, from, to) {
  let s = 0;
  for (let i = from; i < to; i++) s += x[i] * x[i];
  return Math.sqrt(s / (to - from));
}

const db = (v) => 20 * Math.log10(v);

function near(actual, expected, tol, what) {
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);
}

const lastMeter = (proc) => proc.port.ofType('meter').at(-1);

test('without settings it runs on its defaults and stays quiet; once set, it reports its own keys', () => {
  const { proc } = deesser();
  assert.equal(proc.p.mode, DEFAULT_RECORD.mode);
  assert.equal(proc.p.freq, SETTING.freq.def);
  const x = tones(0.1, [[6500, 0.5]]);
  const [y] = renderBlocks(proc, [x, x]);
  assert.equal(proc.port.sent.length, 0, 'no report before the first settings message');
  assert.ok(rms(y, 2400, y.length) < rms(x, 2400, x.length) * 0.5, 'but it de-esses already');
  proc.port.deliver({ type: 'state', state: {} });
  renderBlocks(proc, [x, x]);
  const m = lastMeter(proc);
  assert.deepEqual(Object.keys(m), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span',
    'reduction', 'redL', 'redR', 'det', 'spec']);
  assert.equal(m.latency, 96);
  assert.equal(m.spec.length, 64);
  assert.ok(m.reduction > 7, `reduction ${m.reduction}`);
});

test('the worklet module needs nothing but the audio thread\'s own globals', () => {
  const { processors } = workletScope({ sampleRate: FS, isolated: true });
  const proc = new (processors.get('velloran-zuzov'))({});
  proc.port.deliver({ type: 'state', state: settings({ mode: 'bell' }) });
  const x = tones(0.05, [[6500, 0.5]]);
  renderBlocks(proc, [x, x]);
  assert.equal(proc.faults, 0);
  assert.ok(lastMeter(proc).reduction > 0);
});

test('the look-ahead in samples: nearest whole sample, a half to the even one as the plug-in rounds it', () => {
  // 2.09375 ms at 48 kHz is 100.5 samples, 3.171875 ms at 32 kHz 101.5, 0.015625 ms at 32 kHz 0.5: all exact.
  const cases = [[48000, 2, 96], [44100, 2, 88], [48000, 0, 0], [48000, 10, 480],
    [48000, 2.09375, 100], [32000, 3.171875, 102], [32000, 0.015625, 0], [32000, 0.046875, 2]];
  for (const [rate, look, want] of cases) {
    const { proc } = deesser(null, rate);
    assert.equal(proc.latencyFor({ look }), want, `${look} ms at ${rate} Hz`);
  }
});

test('Absolute readings and the gain computer: knee, straight part and range', () => {
  // A sine in the middle of the band reads its peak level; threshold -14 dB.
  for (const [level, range, want] of [[-14, 24, 0], [-12, 24, 0.5], [-10, 24, 2], [0, 24, 12], [0, 8, 8]]) {
    const { proc } = deesser(settings({ detect: 'absolute', range }));
    const x = tones(0.3, [[6500, Math.pow(10, level / 20)]]);
    renderBlocks(proc, [x, x]);
    const m = lastMeter(proc);
    near(m.det, level, 0.1, `reading of a ${level} dB sine`);
    near(m.redL, want, 0.1, `reduction at ${level} dB with range ${range}`);
  }
});

test('Relative readings: the band against the whole signal, never above 0 dB', () => {
  // At 6100 Hz the band filter passes a touch more than unity, so only the
  // ceiling keeps that reading at 0 dB.
  for (const [f, a, b, want] of [[6500, 0.5, 0, 0], [6100, 0.5, 0, 0], [6500, 0.05, 0.05 * Math.sqrt(999), -30]]) {
    const { proc } = deesser(settings({ detect: 'relative' }));
    const x = tones(0.3, [[f, a], [1000, b]]);
    renderBlocks(proc, [x, x]);
    const det = lastMeter(proc).det;
    near(det, want, 0.6, `band ${db(a).toFixed(1)} dB at ${f} Hz with ${db(b).toFixed(1)} dB beside it`);
    assert.ok(det <= 0, `reading ${det} at ${f} Hz`);
  }
});

test('stereo link: at 100 % both channels take the larger reduction, at 0 % each its own', () => {
  const sibilant = tones(0.2, [[6500, 0.5]]);
  const low = tones(0.2, [[300, 0.5]]);
  for (const [link, side, want] of [[100, 'left', [8, 8]], [0, 'left', [8, 0]], [0, 'right', [0, 8]], [50, 'right', [4, 8]]]) {
    const { proc } = deesser(settings({ detect: 'absolute', thr: -40, link }));
    renderBlocks(proc, side === 'left' ? [sibilant, low] : [low, sibilant]);
    const m = lastMeter(proc);
    near(m.redL, want[0], 0.01, `left at link ${link}, sibilant ${side}`);
    near(m.redR, want[1], 0.01, `right at link ${link}, sibilant ${side}`);
  }
});

test('each mode takes off what the face draws for it', () => {
  const { M } = deesser();
  const sh = M.shaping(6500, 1.2, FS);
  for (const mode of ['wide', 'split', 'bell']) {
    for (const f of [2500, 4290, 6500, 9000, 12000]) {
      const { proc } = deesser(settings({ mode, detect: 'absolute', thr: -60, range: 8 }));
      const x = tones(0.3, [[f, 0.5]]);
      const [y] = renderBlocks(proc, [x, x]);
      near(lastMeter(proc).redL, 8, 1e-9, `${mode} at ${f} Hz: the full range is taken`);
      const gain = db(rms(y, 9600, y.length) / rms(x, 9600, x.length));
      near(gain, M.response(mode, sh, 8, f, FS), 0.02, `${mode} at ${f} Hz`);
    }
  }
});

test('listen "cut" is silent while nothing is taken off; listen "band" plays the band, whatever the mix', () => {
  for (const mode of ['wide', 'split', 'bell']) {
    const { proc } = deesser(settings({ mode, thr: 0, listen: 'cut' }));
    const x = tones(0.1, [[6500, 0.1], [300, 0.3]]);
    const [y] = renderBlocks(proc, [x, x]);
    assert.ok(rms(y, 2400, y.length) < 1e-7, `${mode}: nothing is removed, nothing is heard`);
  }
  const { proc } = deesser(settings({ listen: 'band', mix: 0 }));
  const x = tones(0.2, [[6500, 0.25], [200, 0.5]]);
  const [y] = renderBlocks(proc, [x, x]);
  near(db(rms(y, 4800, y.length) / rms(tones(0.2, [[6500, 0.25]]), 4800, y.length)), 0, 0.1, 'the band centre at 0 dB, the rest gone');
});

test('bypass from a listen mode glides to the true input, lined up with the look-ahead', () => {
  const { proc } = deesser(settings({ listen: 'band' }));
  const x = tones(0.8, [[6500, 0.25], [200, 0.5]]);
  const half = x.length / 2;
  const [y] = renderBlocks(proc, [x, x], { each: (b) => { if ((b + 1) * N === half) proc.port.deliver({ type: 'state', state: settings({ listen: 'band', bypass: true }) }); } });
  let worst = 0;
  for (let i = x.length - 2400; i < x.length; i++) worst = Math.max(worst, Math.abs(y[i] - x[i - 96]));
  assert.ok(worst < 1e-6, `bypassed output is the input 96 samples late (off by ${worst})`);
});

test('a mono input gives identical channels at any link', () => {
  const { proc } = deesser(settings({ link: 0, mode: 'bell' }));
  const x = tones(0.2, [[7000, 0.4], [500, 0.3]]);
  const [l, r] = renderBlocks(proc, [x]);
  assert.ok(l.every((v, i) => v === r[i]));
  const m = lastMeter(proc);
  assert.equal(m.redL, m.redR);
});

test('the look-ahead turns the sound down before a sibilant reaches the output', () => {
  const { proc } = deesser(settings({ mode: 'wide', detect: 'absolute', thr: -40 }));
  const start = N * 75;
  const x = tones(0.4, [[6500, 0.5]]);
  const low = tones(0.4, [[250, 0.2]]);
  for (let i = 0; i < x.length; i++) x[i] = low[i] + (i >= start ? x[i] : 0);
  const [y] = renderBlocks(proc, [x, x]);
  const gainBefore = (from, to) => db(rms(y, from + 96, to + 96) / rms(x, from, to));
  near(gainBefore(start - 200, start - 96), 0, 1e-6, 'nothing taken off before the detector hears anything');
  assert.ok(gainBefore(start - 24, start) < -4, `already ${gainBefore(start - 24, start).toFixed(1)} dB down just before`);
});

test('the look-ahead hold keeps the reduction until the end of a sibilant has gone out', () => {
  // Just over the range, so the target falls as soon as the sibilant stops;
  // with a 10 ms release the difference the hold makes shows at once.
  const end = N * 40;
  const x = tones(0.2, [[6500, 0.5]]).fill(0, end);
  const after = {};
  for (const look of [2, 0]) {
    const { proc } = deesser(settings({ mode: 'wide', detect: 'absolute', thr: -16.5, range: 8, rel: 10, look }));
    renderBlocks(proc, [x.subarray(0, end + N), x.subarray(0, end + N)]);
    after[look] = proc.redL;
  }
  assert.ok(after[2] > 7.4, `held: ${after[2]} dB one block after the end`);
  assert.ok(after[0] < after[2] - 0.8, `without look-ahead it lets go at once: ${after[0]} dB`);
});

test('a frequency change glides without a click and ends on the design it would start with', () => {
  const { proc } = deesser(settings());
  const x = tones(0.4, [[300, 0.5]]);
  const [y] = renderBlocks(proc, [x, x], { each: (b) => { if (b === 40) proc.port.deliver({ type: 'state', state: settings({ freq: 8000 }) }); } });
  let jump = 0;
  for (let i = 1; i < y.length; i++) jump = Math.max(jump, Math.abs(y[i] - y[i - 1]));
  assert.ok(jump < 0.5 * 2 * Math.PI * 300 / FS * 1.05, `largest step ${jump}`);
  const fresh = deesser(settings({ freq: 8000 })).proc;
  renderBlocks(fresh, [x.subarray(0, N), x.subarray(0, N)]);
  assert.deepEqual(Array.from(proc.cNow), Array.from(fresh.cNow), 'the same coefficients');
  assert.deepEqual(Array.from(proc.cWas), Array.from(proc.cNow), 'and no longer sliding');
});

test('reports: peaks since the last report, reductions in force kept', () => {
  const { proc } = deesser(settings({ detect: 'absolute', thr: -40 }));
  const x = tones(0.1, [[6500, 0.5]]);
  renderBlocks(proc, [x, x]);
  const first = proc.report();
  assert.ok(first.reduction > 7.9 && first.det > -7);
  const again = proc.report();
  assert.equal(again.reduction, 0);
  assert.equal(again.det, -120);
  assert.equal(again.redL, first.redL);
  assert.equal(again.redR, first.redR);
});

test('the spectrum: a full-scale 1 kHz sine sums to 1 in bands 35 and 36; silence is all zeros', () => {
  const { proc } = deesser(settings());
  const x = tones(0.2, [[1000, 1]]);
  renderBlocks(proc, [x, x]);
  const spec = lastMeter(proc).spec;
  near(spec.reduce((a, b) => a + b, 0), 1, 0.01, 'total');
  near(spec[36], 0.97, 0.02, 'band 36 (974 to 1085 Hz)');
  assert.ok(spec.every((v, j) => v >= 0 && (j === 35 || j === 36 || v < 1e-3)), 'little elsewhere, nothing negative');
  assert.ok(spec.every((v) => Math.fround(v) === v), 'sent as 32-bit values');
  renderBlocks(proc, [new Float32Array(N * 40), new Float32Array(N * 40)]);
  assert.ok(lastMeter(proc).spec.every((v) => v === 0));
});

test('the spectrum is worked out at most sixty times a second; reports in between repeat it', () => {
  const { proc } = deesser(settings());
  const len = N * 80;
  const x = new Float32Array(len).map((_, i) => Math.sin(2 * Math.PI * (200 + i * 0.5) * i / FS));
  renderBlocks(proc, [x, x]);
  const specs = proc.port.ofType('meter').map((m) => JSON.stringify(m.spec));
  for (let k = 1; k < specs.length; k++) {
    if (k % 2 === 0) assert.equal(specs[k], specs[k - 1], `report ${k} repeats (512 samples since the last)`);
    else assert.notEqual(specs[k], specs[k - 1], `report ${k} is new (1024 samples since the last)`);
  }
});

test('digital silence reads nothing and takes nothing off, even at the lowest threshold', () => {
  for (const detect of ['relative', 'absolute']) {
    const { proc } = deesser(settings({ detect, thr: -60, range: 24 }));
    const silence = new Float32Array(FS / 4);
    renderBlocks(proc, [silence, silence]);
    const r = proc.report();
    assert.deepEqual([r.reduction, r.redL, r.redR], [0, 0, 0], `${detect}: pure silence`);
    near(r.det, -120, 1e-9, `${detect}: reading of pure silence`);
    // Silence after a sibilant lets go as well.
    const x = tones(0.1, [[6500, 0.5]]);
    renderBlocks(proc, [x, x]);
    assert.ok(proc.report().reduction > 20, `${detect}: the sibilant is taken down`);
    const long = new Float32Array(FS);
    renderBlocks(proc, [long, long]);
    proc.report();
    renderBlocks(proc, [silence, silence]);
    const after = proc.report();
    near(after.det, -120, 1e-9, `${detect}: reading after the sibilant`);
    assert.ok(after.redL < 1e-3, `${detect}: reduction ${after.redL} after the sibilant`);
  }
});

// The de-esser's timing, measured from the reduction in force (and for Relative's fall from the reading) at the end
// of short blocks. Where the target stands still the reduction moves as a pure exponential, so two points on it give
// the time constant whatever the moment the movement began.
function timeConstant(points, value) {
  const [a, b] = [points[0], points.at(-1)];
  return (b.t - a.t) / Math.log(value(a) / value(b));
}

// The left reduction in force after every block of n samples, and the reading of each "meter" report (the peak
// since the previous one) at the end of the block that sent it.
function traced(rec, x, n) {
  const { proc } = deesser(rec);
  const out = [];
  let seen = 0;
  renderBlocks(proc, [x, x], {
    n,
    each: (k) => {
      const meters = proc.port.ofType('meter');
      out.push({ t: (k + 1) * n / FS, red: proc.redL, det: meters.length > seen ? meters.at(-1).det : null });
      seen = meters.length;
    },
  });
  return out;
}

test('timing: 0.5 ms attack, the release setting, and the 50 ms fall of Relative\'s whole-signal level', () => {
  // Absolute, no look-ahead, threshold -60 dB: a 0 dB sibilant asks for the full range (6 dB) from its first samples
  // and silence asks for nothing once the 1 ms power has fallen 60 dB.
  const base = settings({ detect: 'absolute', mode: 'wide', look: 0, thr: -60, range: 6 });
  const burst = (seconds, after) => {
    const x = new Float32Array(Math.round((seconds + after) * FS / 64) * 64);
    x.set(tones(seconds, [[6500, 1]]));
    return x;
  };
  const cases = [
    { what: 'attack', rec: base, x: burst(0.01, 0), n: 8, want: 0.0005,
      value: (p) => 6 - p.red, pick: (p) => p.red > 6 * 0.3 && p.red < 6 * 0.95 },
    ...[10, 60, 500].map((rel) => ({
      what: `release ${rel} ms`, rec: { ...base, rel }, x: burst(0.02, 6 * rel / 1000), n: 64, want: rel / 1000,
      value: (p) => p.red, pick: (p) => p.t > 0.02 && p.red < 6 * 0.5 && p.red > 6 * 0.02,
    })),
  ];
  for (const c of cases) {
    const points = traced(c.rec, c.x, c.n).filter(c.pick);
    assert.ok(points.length >= 3, `${c.what}: ${points.length} points`);
    near(timeConstant(points, c.value), c.want, 0.03 * c.want, c.what);
  }

  // Relative: a loud vowel with a soft sibilant 40 dB under it all along; the vowel stops (at a zero crossing) at
  // 0.2 s. The band's reading then climbs as the whole signal's level falls towards the sibilant's own:
  // 10^(-det/10) - 1 falls as the level's excess, with the level's time constant.
  const len = 0.6 * FS;
  const x = new Float32Array(len).map((_, i) =>
    (i < 0.2 * FS ? 0.5 * Math.sin(2 * Math.PI * 300 * i / FS) : 0) + 0.005 * Math.sin(2 * Math.PI * 6500 * i / FS));
  const points = traced(settings({ look: 0 }), x, 128).filter((p) => p.det !== null && p.t > 0.25 && p.t < 0.4);
  near(timeConstant(points, (p) => Math.pow(10, -p.det / 10) - 1), 0.05, 0.0025, 'Relative\'s fall');
});
