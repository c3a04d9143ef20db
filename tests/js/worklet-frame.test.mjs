import { test } from 'node:test';
import assert from 'node:assert/strict';
import { workletScope, renderBlocks } from './helpers/worklet-scope.mjs';

const FS = 48000;
const N = 128;

// A small processor on the frame: its delay is the setting `d`, and it hands
// back the lined-up dry signal times `k`, so its output is exactly predictable.
function testProcessor(B, extra = {}) {
  return class extends B.VelloranProcessor {
    constructor() {
      super(Object.assign({
        d: { min: 0, max: 200000, def: extra.delay || 0 },
        k: { min: -4, max: 4, def: 1 },
        shape: { options: ['a', 'b'], def: 'a' },
        on: { bool: true, def: true }
      }, extra.settings || {}));
      this.resets = 0;
      this.seen = [];
    }

    reset() {
      this.resets++;
    }

    latencyFor(p) {
      return p.d;
    }

    run(L, R, n) {
      if (extra.run) return extra.run.call(this, L, R, n);
      for (let i = 0; i < n; i++) {
        L[i] = this.dryL[i] * this.p.k;
        R[i] = this.dryR[i] * this.p.k;
      }
    }

    report() {
      return extra.report ? extra.report.call(this) : null;
    }

    changed(p) {
      this.seen.push(Object.assign({}, p));
    }
  };
}

function setup(extra, options) {
  const scope = workletScope(Object.assign({ sampleRate: FS }, options));
  const Proc = testProcessor(scope.B, extra);
  const proc = new Proc();
  return { scope, proc, B: scope.B };
}

function state(proc, rec) {
  proc.port.deliver({ type: 'state', state: rec });
}

function noise(len, seed = 1) {
  const out = new Float32Array(len);
  let s = seed;
  for (let i = 0; i < len; i++) {
    s = (s * 1103515245 + 12345) >>> 0;
    out[i] = (s / 4294967296 - 0.5) * 0.8;
  }
  return out;
}

function constant(len, v) {
  return new Float32Array(len).fill(v);
}

function delayed(x, d) {
  const y = new Float32Array(x.length);
  y.set(x.subarray(0, x.length - d), d);
  return y;
}

function maxDiff(a, b, from = 0) {
  let m = 0;
  for (let i = from; i < a.length; i++) m = Math.max(m, Math.abs(a[i] - b[i]));
  return m;
}

const smooth = (s) => s * s * (3 - 2 * s);

test('settings are checked against the list: wrong kinds refused, numbers clamped, booleans only when true', () => {
  const { proc } = setup();
  const cases = [
    [{ mix: 30, on: true, shape: 'b' }, { mix: 30, on: true, shape: 'b', bypass: false }],
    [{ mix: '50', on: 'true', shape: 'c' }, { mix: 30, on: false, shape: 'b' }],
    [{ mix: 150, bypass: 1 }, { mix: 100, bypass: false }],
    [{ mix: NaN, out: -1e9, bypass: true }, { mix: 100, out: -48, bypass: true }],
    [{ mix: -Infinity, bypass: false }, { mix: 0, bypass: false }],
    [{ nothing: 5 }, { mix: 0, out: -48, bypass: false, shape: 'b', on: false }]
  ];
  for (const [rec, want] of cases) {
    state(proc, rec);
    for (const [key, v] of Object.entries(want)) assert.equal(proc.p[key], v, `${JSON.stringify(rec)} -> ${key}`);
  }
  assert.equal(proc.p.nothing, undefined, 'keys the list does not know are ignored');
  assert.equal(proc.seen.length, cases.length, 'changed follows every settings message');
  assert.equal(proc.seen[0].mix, 30);
});

test('messages that are not settings: ignored, passed on, or counted as a fault when they throw', () => {
  const got = [];
  const { scope } = setup();
  class Listener extends scope.B.VelloranProcessor {
    constructor() { super({}); }
    message(d) {
      if (d.type === 'boom') throw new Error('bad message');
      got.push(d.type);
    }
  }
  const proc = new Listener();
  for (const d of [null, 7, 'state', { type: 'state', state: 'x' }, { type: 'state' }, { type: 'ping' }]) proc.port.deliver(d);
  assert.deepEqual(got, ['ping']);
  assert.equal(proc.ready, false, 'a state without a record object does not count');
  proc.port.deliver({ type: 'boom' });
  assert.equal(proc.faults, 1);
  assert.deepEqual(proc.port.ofType('fault').map((m) => m.message), ['bad message']);
});

test('the first settings message makes the shares jump; later ones glide', () => {
  const { proc } = setup();
  state(proc, { mix: 40, out: -6, bypass: false });
  assert.equal(proc.mix, 0.4);
  assert.ok(Math.abs(proc.gain - Math.pow(10, -6 / 20)) < 1e-15);
  state(proc, { mix: 100, out: -6, bypass: false });
  assert.equal(proc.mix, 0.4, 'no jump on a later message');
  renderBlocks(proc, [constant(N, 0), constant(N, 0)]);
  const k = 1 - Math.exp(-N / (FS * 0.020));
  assert.ok(Math.abs(proc.mix - (0.4 + 0.6 * k)) < 1e-12);
});

test('bypassed, the output is the input delayed by the processor, at unity gain whatever out is', () => {
  const { proc } = setup({ delay: 96 });
  state(proc, { k: -1, out: 12, bypass: true });
  const x = noise(N * 94);
  const [yl, yr] = renderBlocks(proc, [x, x]);
  assert.ok(maxDiff(yl, delayed(x, 96)) < 1e-7, 'left is the delayed input');
  assert.ok(maxDiff(yr, delayed(x, 96)) < 1e-7, 'right is the delayed input');
});

test('switching bypass glides between lined-up signals: never a comb, only a gain', () => {
  const { proc } = setup({ delay: 96 });
  state(proc, { k: -1, out: 0, bypass: false });
  const x = noise(N * 188).map((v) => v + (v >= 0 ? 0.1 : -0.1));
  const half = N * 94;
  const ref = delayed(x, 96);
  const [y] = renderBlocks(proc, [x, x], { each: (b) => { if ((b + 1) * N === half) state(proc, { k: -1, bypass: true }); } });
  assert.ok(maxDiff(y.subarray(96, half), ref.subarray(96, half).map((v) => -v)) < 1e-7, 'processed: the inverted delayed input');
  assert.ok(maxDiff(y.subarray(x.length - N), ref.subarray(x.length - N)) < 1e-6, 'bypassed: the delayed input');
  let last = -1;
  for (let i = half; i < x.length; i++) {
    const ratio = y[i] / ref[i];
    assert.ok(ratio >= last - 1e-5 && ratio <= 1 + 1e-6, `sample ${i}: the output is a growing multiple of the lined-up input`);
    assert.ok(ratio - last < 0.01, `sample ${i}: the share moves sample by sample, not in block steps`);
    last = ratio;
  }
});

test('a delay change fades out in whole blocks, waits for the emptied lines, then fades in', () => {
  for (const [d, silentBlocks] of [[96, 1], [200, 2], [0, 1]]) {
    const { proc } = setup({ delay: d === 0 ? 96 : 0 });
    state(proc, {});
    const gates = [];
    const blocks = 24;
    const [y] = renderBlocks(proc, [constant(blocks * N, 1), constant(blocks * N, 1)], {
      each: (b) => {
        gates.push(proc.gate);
        if (b === 3) state(proc, { d });
      }
    });
    const step = N / (FS * 0.010);
    const want = [];
    let g = 1;
    for (let b = 0; b < blocks; b++) {
      if (b >= 4 && b < 4 + 4) g = Math.max(0, g - step);
      else if (b >= 8 && b < 8 + silentBlocks) g = 0;
      else if (b >= 8 + silentBlocks) g = Math.min(1, g + step);
      want.push(g);
    }
    gates.forEach((v, b) => assert.ok(Math.abs(v - want[b]) < 1e-12, `delay ${d}: gate after block ${b} is ${v}, not ${want[b]}`));
    for (let b = 8; b < 8 + silentBlocks; b++) {
      assert.ok(y.subarray(b * N, (b + 1) * N).every((v) => v === 0), `delay ${d}: block ${b} is silent`);
    }
    const end = y[(8 + silentBlocks + 1) * N - 1];
    assert.ok(Math.abs(end - smooth(step)) < 1e-6, `delay ${d}: the first block back ends on the gate's first step`);
    assert.equal(proc.lat, d);
  }
});

test('a delay that is not 0 from the start is taken at once, with the gate open', () => {
  const { proc } = setup({ delay: 96 });
  state(proc, {});
  const [y] = renderBlocks(proc, [constant(N * 4, 1), constant(N * 4, 1)]);
  assert.ok(y.subarray(0, 96).every((v) => v === 0), 'the emptied line first');
  assert.ok(y.subarray(96).every((v) => v === 1), 'then the input at full level');
  assert.equal(proc.port.ofType('meter')[0].latency, 96);
});

test('delays that are not whole numbers are rounded, and held to what the lines allow', () => {
  for (const [d, want] of [[95.5, 96], [1e9, 131072 - 4096], [-5, 0]]) {
    const { proc } = setup({ delay: 0, settings: { d: { min: -10, max: 1e9, def: d } } });
    renderBlocks(proc, [constant(N, 0), constant(N, 0)]);
    assert.equal(proc.lat, want, `delay ${d}`);
  }
});

test('a "meter" every fourth 128-sample block, once ready, with the processor\'s keys merged in', () => {
  const { proc } = setup({ report() { return { extra: 42, latency: -1 }; } });
  renderBlocks(proc, [constant(N * 8, 0.25), constant(N * 8, 0.25)]);
  assert.equal(proc.port.ofType('meter').length, 0, 'nothing before the first settings message');
  state(proc, { k: 2, out: 0 });
  const x = constant(N * 12, 0.25);
  x[700] = -0.5;
  renderBlocks(proc, [x, x]);
  const meters = proc.port.ofType('meter');
  assert.equal(meters.length, 3);
  for (const m of meters) {
    assert.deepEqual(Object.keys(m), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'extra']);
    assert.equal(m.span, 512);
    assert.equal(m.extra, 42);
  }
  assert.deepEqual(meters.map((m) => m.inPk), [0.25, 0.5, 0.25], 'input peaks since the last report');
  assert.deepEqual(meters.map((m) => m.outPk), [0.5, 1, 0.5], 'output peaks since the last report');
  assert.equal(meters[0].latency, -1, 'the processor\'s keys are merged last');
});

test('input is cleaned before the processor sees it; missing inputs give silence', () => {
  const seen = [];
  const { proc } = setup({
    run(L, R) { seen.push([Array.from(L.subarray(0, 5)), Array.from(R.subarray(0, 5)), this.hasSide, Array.from(this.sideR.subarray(0, 2))]); }
  });
  const dirty = [NaN, 1e-30, 100, -100, 0.5].concat(new Array(N - 5).fill(0));
  proc.process([[dirty, dirty.map((v) => v * -1)]], [[new Float32Array(N), new Float32Array(N)]]);
  proc.process([[dirty]], [[new Float32Array(N), new Float32Array(N)]]);
  proc.process([], [[new Float32Array(N), new Float32Array(N)]]);
  proc.process([[dirty.slice(0, 64)], [dirty]], [[new Float32Array(N), new Float32Array(N)]]);
  assert.deepEqual(seen[0], [[0, 0, 64, -64, 0.5], [0, 0, -64, 64, -0.5], false, [0, 0]]);
  assert.deepEqual(seen[1][1], [0, 0, 64, -64, 0.5], 'a mono input fills both channels');
  assert.deepEqual(seen[2][0], [0, 0, 0, 0, 0], 'no input');
  assert.deepEqual(seen[3][0], [0, 0, 0, 0, 0], 'a short input');
  assert.deepEqual(seen[3].slice(2), [true, [0, 0]], 'a mono side-chain fills both side channels');
});

test('without an output channel nothing happens; with one, only the left is written', () => {
  const { proc } = setup();
  assert.equal(proc.process([[constant(N, 1)]], [[]]), true);
  assert.equal(proc.process([[constant(N, 1)]], []), true);
  assert.equal(proc.n, 0, 'nothing was rendered');
  const mono = new Float32Array(N);
  proc.process([[constant(N, 0.5), constant(N, -0.5)]], [[mono]]);
  assert.ok(mono.every((v) => v === 0.5));
});

test('a processor that throws on every block: the cleaned input passes, lined up with the delay; three "fault" messages only', () => {
  const { proc } = setup({ delay: 96, run() { throw new Error('broken run'); } });
  const x = noise(N * 10);
  x[3] = NaN;
  x[4] = 100;
  const [yl, yr] = renderBlocks(proc, [x, x.map((v) => -v)]);
  const clean = x.map((v) => (Number.isNaN(v) ? 0 : Math.max(-64, Math.min(64, v))));
  const late = (v, i) => (i < 96 ? 0 : v[i - 96]);
  assert.equal(maxDiff(yl.subarray(N), clean.map((_, i) => late(clean, i)).subarray(N)), 0, 'left passes, delayed');
  assert.equal(maxDiff(yr.subarray(N), clean.map((_, i) => -late(clean, i)).subarray(N)), 0, 'right passes, delayed');
  assert.equal(proc.faults, 10);
  assert.ok(proc.resets >= 10, 'the processor is reset after each fault');
  assert.deepEqual(proc.port.ofType('fault').map((m) => m.message), ['broken run', 'broken run', 'broken run']);
});

// The largest step between neighbouring samples, and the longest run of samples at (all but) zero.
function roughness(y, from) {
  let step = 0, run = 0, longest = 0;
  for (let i = from; i < y.length; i++) {
    step = Math.max(step, Math.abs(y[i] - y[i - 1]));
    run = Math.abs(y[i]) < 1e-4 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return { step, longest };
}

test('a fault never leaves a jump or a silence: the output blends into the lined-up dry signal and the processed one fades back', () => {
  // Like a split band, the processed sound lags the lined-up dry one by a few samples (3 here) and is quieter; and
  // like the band's two halves summed, the untouched reference it hands back goes through the same lag, which a
  // reset restarts from zero.
  let block = 0, resetsSeen = 0;
  const lag = [0, 0, 0];
  const { proc } = setup({
    delay: 96,
    run(L, R, n) {
      if (block++ === 20) throw new Error('broken once');
      if (this.resets !== resetsSeen) { lag.fill(0); resetsSeen = this.resets; }
      for (let i = 0; i < n; i++) {
        lag.push(this.dryL[i]);
        this.dryL[i] = this.dryR[i] = lag.shift();
        L[i] = R[i] = 0.8 * this.dryL[i];
      }
    }
  });
  state(proc, {});
  const len = N * 60;
  const x = new Float32Array(len).map((_, i) => 0.5 * Math.sin(2 * Math.PI * 200 * i / FS));
  const [y] = renderBlocks(proc, [x, x]);
  // A 200 Hz sine of 0.5 moves at most 0.013 per sample; a blend adds a little, a jump much more.
  const r = roughness(y, 101);
  assert.ok(r.step < 0.02, `largest step ${r.step}`);
  assert.ok(r.longest <= 2, `${r.longest} samples of silence`);
  assert.equal(proc.faults, 1);
  // In the faulty block the output ends on the dry signal; once the delay has filled and 10 ms have passed, it is
  // the processed one again.
  assert.ok(Math.abs(y[21 * N - 1] - x[21 * N - 1 - 96]) < 1e-6, 'the faulty block ends on the dry signal');
  const processed = (i) => 0.8 * x[i - 99];
  const back = 21 * N + 96 + 480 + N;
  assert.ok(y.subarray(back).every((v, k) => Math.abs(v - processed(back + k)) < 1e-6), 'processed again');
});

test('output that is not a number never leaves: the block blends into the dry signal and counts as a fault', () => {
  let poison = true;
  const { proc } = setup({
    run(L, R, n) {
      for (let i = 0; i < n; i++) { L[i] = 0.8 * this.dryL[i]; R[i] = 0.8 * this.dryR[i]; }
      if (poison) { L[5] = NaN; L[6] = 1e12; }
      poison = false;
    }
  });
  const [y, yr] = renderBlocks(proc, [constant(N * 12, 0.5), constant(N * 12, 0.5)]);
  assert.ok(y.every(Number.isFinite) && yr.every(Number.isFinite));
  assert.equal(y[N - 1], 0.5, 'the faulty block ends on the dry signal');
  assert.ok(y.every((v, i) => i === 0 || Math.abs(v - y[i - 1]) < 0.01), 'no step');
  assert.ok(y.subarray(N * 6).every((v) => Math.abs(v - 0.4) < 1e-7), 'processed again after 10 ms');
  assert.deepEqual(Array.from(y), Array.from(yr), 'both channels alike');
  assert.deepEqual(proc.port.ofType('fault').map((m) => m.message), ['output was not a number']);
});

test('the song: tempo and position are checked, and the position moves on while playing', () => {
  const { proc } = setup();
  const song = (d) => proc.port.deliver(Object.assign({ type: 'host' }, d));
  song({ bpm: 0, playing: 'yes', ppq: Infinity });
  assert.deepEqual({ ...proc.host }, { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 });
  song({ bpm: 90, playing: true, ppq: 4 });
  renderBlocks(proc, [constant(N * 3, 0), constant(N * 3, 0)]);
  assert.ok(Math.abs(proc.host.ppq - (4 + 3 * N / FS * 90 / 60)) < 1e-12);
  song({ bpm: null, ppq: null, playing: false });
  assert.equal(proc.host.hasBpm, false);
  assert.equal(proc.host.hasPosition, false);
  assert.equal(proc.host.bpm, 90, 'the last tempo is kept for use without a song');
});

test('load over about a second and overruns, on a clock that ticks in whole milliseconds', () => {
  // Each block reads the clock twice, before and after; a block "takes" cost (block) ms.
  let calls = 0;
  let cost = () => 1;
  const clock = { now: () => { const block = calls >> 1, end = calls & 1; calls++; return block * 1000 + (end ? cost(block) : 0); } };
  const { proc } = setup({}, { clock });
  state(proc, {});
  const budget = N / FS * 1000;
  renderBlocks(proc, [constant(N * 400, 0), constant(N * 400, 0)]);
  assert.ok(Math.abs(proc.load - 1 / budget) < 1e-9, `load ${proc.load}`);
  assert.equal(proc.overruns, 0);
  cost = (block) => [4, 4, 3, 3][block % 4];
  renderBlocks(proc, [constant(N * 4, 0), constant(N * 4, 0)]);
  assert.equal(proc.overruns, 2, 'blocks of 4 ms overrun a 2.67 ms budget; 3 ms ones do not');
});
