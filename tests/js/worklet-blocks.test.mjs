import { test } from 'node:test';
import assert from 'node:assert/strict';
import { workletScope } from './helpers/worklet-scope.mjs';

const FS = 44100;
const { B } = workletScope({ sampleRate: FS });

function near(actual, expected, tol, what) {
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);
}

// The magnitude of a sinusoid from its mean square, whatever its frequency.
function amplitude(ys) {
  let s = 0;
  for (const y of ys) s += y * y;
  return Math.sqrt(2 * s / ys.length);
}

function impulseResponse(step, len) {
  const out = [];
  for (let i = 0; i < len; i++) out.push(step(i === 0 ? 1 : 0));
  return out;
}

function peakIndex(h) {
  let at = 0;
  h.forEach((v, i) => { if (Math.abs(v) > Math.abs(h[at])) at = i; });
  return at;
}

function assertSymmetric(h, centre, what) {
  for (let d = 1; d <= centre; d++) near(h[centre - d], h[centre + d], 1e-12, `${what}, ${d} taps from the centre`);
}

test('small functions: tiny, clean, num', () => {
  for (const [v, want] of [[1e-21, true], [-1e-21, true], [0, true], [1e-20, false], [-1e-20, false]]) assert.equal(B.tiny(v), want, `tiny(${v})`);
  for (const [v, want] of [[NaN, 0], ['1', 0], [undefined, 0], [1e-30, 0], [100, 64], [-100, -64], [0.5, 0.5], [Infinity, 64]]) {
    assert.equal(B.clean(v), want, `clean(${v})`);
  }
  for (const [v, want] of [[5, 5], [50, 10], [-Infinity, 0], ['5', 7], [NaN, 7], [null, 7]]) assert.equal(B.num(v, 0, 10, 7), want, `num(${v})`);
  assert.equal(B.DLEN, 131072);
});

// Frequency response of [b0, b1, b2, a1, a2] at f, in dB.
function biquadDb(c, f, fs) {
  const w = 2 * Math.PI * f / fs;
  const re = (a0, a1, a2) => a0 + a1 * Math.cos(w) + a2 * Math.cos(2 * w);
  const im = (a1, a2) => -a1 * Math.sin(w) - a2 * Math.sin(2 * w);
  const num = Math.hypot(re(c[0], c[1], c[2]), im(c[1], c[2]));
  const den = Math.hypot(re(1, c[3], c[4]), im(c[3], c[4]));
  return 20 * Math.log10(num / den);
}

test('biquad designs at the points that define them', () => {
  const cases = [
    ['lowpass', 1000, Math.SQRT1_2, 0, [[1000, -3.0103], [10, 0]]],
    ['highpass', 1000, Math.SQRT1_2, 0, [[1000, -3.0103], [20000, 0]]],
    ['bandpass', 1000, 2, 0, [[1000, 0]]],
    ['peak', 1000, 1, 6, [[1000, 6], [20, 0]]],
    ['lowshelf', 200, Math.SQRT1_2, -9, [[1, -9], [20000, 0]]],
    ['highshelf', 5000, Math.SQRT1_2, 4, [[22000, 4], [1, 0]]],
    ['allpass', 1000, 1, 0, [[100, 0], [1000, 0], [9000, 0]]]
  ];
  for (const [type, f, q, g, points] of cases) {
    const c = B.biquad(type, f, q, FS, g);
    for (const [at, want] of points) near(biquadDb(c, at, FS), want, 0.02, `${type} at ${at} Hz`);
  }
  assert.ok(biquadDb(B.biquad('notch', 1000, 1, FS), 1000, FS) < -100, 'notch at its frequency');
  assert.deepEqual(B.biquad('lowpass', 1, 1, FS), B.biquad('lowpass', 5, 1, FS), 'the frequency is held to 5 Hz and up');
  assert.deepEqual(B.biquad('lowpass', 30000, 1, FS), B.biquad('lowpass', 0.45 * FS, 1, FS), 'and to 0.45 of the rate');
  assert.deepEqual(B.biquad('peak', 1000, 0, FS, 3), B.biquad('peak', 1000, 0.05, FS, 3), 'q is held to 0.05 and up');
});

test('filt runs the design (a sine comes out at the designed gain); flush clears what must not stay', () => {
  const c = B.biquad('peak', 3000, 1, FS, -12);
  const z = new Float64Array(2);
  const ys = [];
  for (let i = 0; i < 20000; i++) {
    const y = B.filt(c, z, Math.sin(2 * Math.PI * 3000 * i / FS));
    if (i >= 10000) ys.push(y);
  }
  near(20 * Math.log10(amplitude(ys)), -12, 0.01, 'sine at the peak frequency');
  const mem = [NaN, 1e-25, Infinity, 0.5, -1e-21, -2];
  B.flush(mem);
  assert.deepEqual(mem, [0, 0, 0, 0.5, 0, -2]);
});

function runOversampled(make, f, len, fn) {
  const os = make();
  const out = [];
  for (let i = 0; i < len; i++) out.push(os.step(Math.sin(2 * Math.PI * f * i / FS), fn));
  return out;
}

// The gain of a sine through a chain that delays by `delay` samples: the
// projection of the output on the delayed input, in dB.
function gainDb(ys, f, delay, from) {
  let yr = 0, rr = 0;
  for (let i = from; i < ys.length; i++) {
    const r = Math.sin(2 * Math.PI * f * (i - delay) / FS);
    yr += ys[i] * r;
    rr += r * r;
  }
  return 20 * Math.log10(yr / rr);
}

test('Oversampler: delay of OS_LATENCY samples, linear phase, flat within 0.001 dB to 20 kHz', () => {
  const id = (x) => x;
  assert.equal(B.OS_LATENCY, 80);
  const os = new B.Oversampler();
  const h = impulseResponse((x) => os.step(x, id), 200);
  assert.equal(peakIndex(h), 80);
  assertSymmetric(h, 80, 'impulse response');
  for (const f of [20, 1000, 8000, 15000, 18000, 19500, 20000]) {
    const ys = runOversampled(() => new B.Oversampler(), f, 9000, id);
    near(gainDb(ys, f, 80, 1000), 0, 0.001, `gain at ${f} Hz`);
  }
});

test('Oversampler: what the fast rate makes above 24.1 kHz comes back at most about -102.9 dB', () => {
  // The function ignores its input and plays a tone at the fast rate; only its
  // alias reaches the output. Tones whose alias lands above 20 kHz are not counted.
  const alias = (f) => {
    const a = f % FS;
    return a > FS / 2 ? FS - a : a;
  };
  let worst = -Infinity;
  for (let f = 24100; f < 4 * FS / 2; f += f < 25000 ? 30 : 1010) {
    if (alias(f) > 20000) continue;
    let k = 0;
    const tone = () => Math.sin(2 * Math.PI * f * k++ / (4 * FS));
    const ys = runOversampled(() => new B.Oversampler(), 0, 4000, tone).slice(500);
    worst = Math.max(worst, 20 * Math.log10(amplitude(ys)));
  }
  assert.ok(worst <= -102.8 && worst > -104, `worst alias ${worst.toFixed(2)} dB`);
});

test('Oversampler calls the function four times per sample in phase order; OversamplerMore nests to 83', () => {
  const phases = [];
  const os = new B.Oversampler();
  os.step(0, (x, phase) => { phases.push(phase); return x; });
  assert.deepEqual(phases, [0, 1, 2, 3]);
  assert.equal(B.OS_MORE_LATENCY, 3);
  const outer = new B.Oversampler();
  const more = new B.OversamplerMore();
  const inner = [];
  const fn = (x) => more.step(x, (v, phase) => { inner.push(phase); return v; });
  const h = impulseResponse((x) => outer.step(x, fn), 200);
  assert.deepEqual(inner.slice(0, 4), [0, 1, 0, 1]);
  assert.equal(peakIndex(h), B.OS_LATENCY + B.OS_MORE_LATENCY);
  assertSymmetric(h, 83, 'nested impulse response');
  more.reset();
  const ys = runOversampled(() => new B.Oversampler(), 20000, 9000, (x) => more.step(x, (v) => v));
  near(gainDb(ys, 20000, 83, 1000), 0, 0.001, 'nested gain at 20 kHz');
});

test('Adaa: a straight curve comes through one base sample late and flat to 20 kHz at 4x', () => {
  assert.equal(B.ADAA_LATENCY, 1);
  const straight = new B.Adaa((x) => x, (x) => x * x / 2);
  const h = impulseResponse((x) => straight.flat(x), 16);
  assert.equal(peakIndex(h), 4, 'four samples of the fast rate');
  assertSymmetric(h, 4, 'impulse response');
  near(h.reduce((a, b) => a + b, 0), 1, 1e-12, 'unity at DC');
  for (const f of [1000, 10000, 20000]) {
    let re = 0, im = 0;
    h.forEach((v, i) => { re += v * Math.cos(2 * Math.PI * f * i / (4 * FS)); im -= v * Math.sin(2 * Math.PI * f * i / (4 * FS)); });
    near(20 * Math.log10(Math.hypot(re, im)), 0, 0.001, `gain at ${f} Hz`);
  }
  const avg = new B.Adaa((x) => x, (x) => x * x / 2);
  avg.step(1);
  near(avg.step(3), 2, 1e-12, 'step is the mean over the segment for a straight curve');
});

test('Adaa follows a curve, takes its midpoint on tiny steps, and starts again when the curve changes', () => {
  const a = new B.Adaa(B.curves.tanh.f, B.curves.tanh.F);
  a.step(0.5);
  near(a.step(0.5 + 1e-7), Math.tanh(0.5 + 0.5e-7), 1e-12, 'midpoint on a tiny step');
  near(a.step(1.5), (B.curves.tanh.F(1.5) - B.curves.tanh.F(0.5 + 1e-7)) / (1.5 - 0.5 - 1e-7), 1e-12, 'difference quotient');
  a.F = (x) => 2 * B.curves.tanh.F(x);
  a.f = (x) => 2 * Math.tanh(x);
  a.changed();
  near(a.step(2), 2 * (B.curves.tanh.F(2) - B.curves.tanh.F(1.5)) / 0.5, 1e-12, 'after changed ()');
  a.reset();
  near(a.step(1), 2 * (B.curves.tanh.F(1) - B.curves.tanh.F(0)), 1e-12, 'after reset () it starts from 0');
});

test('curves: each antiderivative matches its curve, the curve passes 0 with slope 1', () => {
  for (const [name, c] of Object.entries(B.curves)) {
    near(c.f(0), 0, 1e-15, `${name} at 0`);
    near((c.f(1e-6) - c.f(-1e-6)) / 2e-6, 1, 1e-6, `${name} slope at 0`);
    for (const x of [-3.7, -1.2, -0.4, 0.3, 0.9, 1.6, 5]) {
      const d = 1e-5;
      near((c.F(x + d) - c.F(x - d)) / (2 * d), c.f(x), 1e-6, `${name}: F' at ${x}`);
    }
  }
});

test('antiderivative: integrates a curve without a formula, 0 at 0, straight beyond its ends', () => {
  const F = B.antiderivative(Math.tanh);
  for (const x of [-63.9, -10, -1.234, -0.01, 0, 0.5, 2.71, 40]) near(F(x), B.curves.tanh.F(x), 1e-9, `tanh antiderivative at ${x}`);
  near(F(100), F(64) + 36 * Math.tanh(64), 1e-9, 'beyond the upper end');
  const G = B.antiderivative((x) => x * x, 1, 3, 64);
  near(G(2) - G(1), 7 / 3, 1e-12, 'no shift when 0 lies outside');
  near(G(0), G(1) - 1, 1e-12, 'below the lower end the slope is the curve at the end');
});

test('SongPhase: locked to the song at once, follows jumps the short way round, else free', () => {
  const fs = 48000, n = 128;
  const ph = new B.SongPhase();
  const song = { playing: true, hasPosition: true, bpm: 120, ppq: 5 };
  near(ph.block(song, 4, 1, n, fs), 0.25, 1e-12, 'first locked block takes the song\'s phase');
  near(ph.inc, 120 / 60 / 4 / fs, 1e-18, 'and moves with the tempo');
  song.ppq += n / fs * 2;
  near(ph.block(song, 4, 1, n, fs), 0.25 + n / fs * 2 / 4, 1e-9, 'in step with the song, no correction');
  song.ppq = 5.8;
  const before = ph.next;
  const closed = 1 - Math.exp(-n / (fs * 0.015));
  near(ph.block(song, 4, 1, n, fs), before + (0.45 - before) * closed, 1e-9, 'a jump is closed by a share per block');
  const wrap = new B.SongPhase();
  wrap.block({ playing: true, hasPosition: true, bpm: 120, ppq: 3.8 }, 4, 1, n, fs);
  const was = wrap.next;
  const got = wrap.block({ playing: true, hasPosition: true, bpm: 120, ppq: 4.01 }, 4, 1, n, fs);
  near(got, was + (1.0025 - was) * closed, 1e-9, 'from 0.95 towards 0.0025 it goes forwards, across 1');
  const free = new B.SongPhase();
  const stopped = { playing: false, hasPosition: true, bpm: 120, ppq: 3 };
  near(free.block(stopped, 4, 2, n, fs), 0, 1e-12, 'free from where it was');
  near(free.block(stopped, 4, 2, n, fs), 2 * n / fs, 1e-12, 'at its own rate');
  near(free.block(song, 0, 2, n, fs), 4 * n / fs, 1e-12, 'a cycle of no beats runs free too');
});

test('fft: the forward kernel is e^(-i theta); forward then inverse gives the input back', () => {
  const n = 64;
  const re = new Float64Array(n), im = new Float64Array(n);
  for (let i = 0; i < n; i++) re[i] = Math.sin(2 * Math.PI * 3 * i / n);
  B.fft(re, im, false);
  near(im[3], -n / 2, 1e-9, 'a sine at bin 3');
  near(im[n - 3], n / 2, 1e-9, 'and its mirror');
  near(Math.hypot(re[5], im[5]), 0, 1e-9, 'nothing elsewhere');
  for (const size of [1, 2, 1024]) {
    const x = Array.from({ length: size }, (_, i) => Math.cos(i * 1.7) + 0.3 * i / size);
    const y = Array.from({ length: size }, (_, i) => Math.sin(i * 0.3));
    const r = Float64Array.from(x), m = Float64Array.from(y);
    B.fft(r, m, false);
    B.fft(r, m, true);
    x.forEach((v, i) => near(r[i], v, 1e-12, `length ${size}, real ${i}`));
    y.forEach((v, i) => near(m[i], v, 1e-12, `length ${size}, imaginary ${i}`));
  }
  assert.throws(() => B.fft(new Float64Array(12), new Float64Array(12)), /not a power of two/);
});

test('Spectral: unity overlap-add, exactly size samples late, and the work sees each frame', () => {
  for (const size of [16, 256]) {
    const sp = new B.Spectral(size);
    let frames = 0;
    const channels = new Set();
    const work = (re, im, ch) => { frames++; channels.add(ch); };
    const x = Array.from({ length: size * 8 }, (_, i) => Math.sin(i * 0.37) + 0.25 * Math.cos(i * 2.1));
    const y = x.map((v) => sp.step(v, work, 1));
    y.forEach((v, i) => near(v, i < size ? 0 : x[i - size], 1e-12, `size ${size}, sample ${i}`));
    assert.equal(frames, 8 * 4, 'a frame every size / 4 samples');
    assert.deepEqual([...channels], [1]);
  }
  const sp = new B.Spectral(64);
  const silence = (re, im) => { re.fill(0); im.fill(0); };
  const y = Array.from({ length: 512 }, () => sp.step(1, silence, 0));
  assert.ok(y.every((v) => v === 0), 'the work decides what comes out');
});
