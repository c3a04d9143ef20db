// The preview's built-in sounds and its stand-in inside the plug-in, loaded the way the page loads them. The sounds
// are made in a small stand-in for an audio context that only hands out buffers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

function audioContext(sampleRate) {
  return {
    sampleRate,
    createBuffer(channels, length, rate) {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate: rate, getChannelData: (c) => data[c] };
    }
  };
}

// The two scripts in their page order, evaluated afresh each time with RYHost as the test gives it (absent in a
// plain browser). They run in this realm: a separate context would slow every Math call many times over.
const SOURCE = ['ry/web/velloran.js', 'ry/web/velloran-audio.js']
  .map((path) => readFileSync(new URL(`../../${path}`, import.meta.url), 'utf8')).join('\n');

function velloran({ RYHost } = {}) {
  return new Function('RYHost', `${SOURCE}\nreturn Velloran;`)(RYHost);
}

function same(a, b, what) {
  assert.equal(a.length, b.length, what);
  for (let i = 0; i < a.length; i++) if (!Object.is(a[i], b[i])) assert.fail(`${what}: sample ${i} differs`);
}

const peak = (x) => x.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
const rmsDb = (x) => 10 * Math.log10(x.reduce((s, v) => s + v * v, 0) / x.length);
const channels = (buf) => [buf.getChannelData(0), buf.getChannelData(1)];

test('pink noise: 8 s, two channels made independently, each at -18 dBFS RMS', () => {
  for (const sr of [44100, 48000]) {
    const buf = velloran().sounds.pinkNoise(audioContext(sr));
    assert.equal(buf.numberOfChannels, 2);
    assert.equal(buf.length, 8 * sr);
    const [L, R] = channels(buf);
    for (const x of [L, R]) assert.ok(Math.abs(rmsDb(x) + 18) < 1e-3, `${sr} Hz: ${rmsDb(x)} dBFS`);
    assert.notDeepEqual(L.subarray(0, 64), R.subarray(0, 64));
  }
});

test('drum loop: 8 beats at 104 bpm in whole samples, peaking at exactly 0.7, the same every time', () => {
  for (const sr of [44100, 48000]) {
    const buf = velloran().sounds.drumLoop(audioContext(sr));
    assert.equal(buf.length, Math.round(8 * 60 / 104 * sr), `${sr} Hz`);
    const [L, R] = channels(buf);
    assert.equal(Math.max(peak(L), peak(R)), Math.fround(0.7), `${sr} Hz`);
    const [L2, R2] = channels(velloran().sounds.drumLoop(audioContext(sr)));
    same(L2, L, 'left');
    same(R2, R, 'right');
  }
});

test('drum loop: the kick opens the loop and the snare sits on beat 2, panned right', () => {
  const sr = 48000;
  const [L, R] = channels(velloran().sounds.drumLoop(audioContext(sr)));
  const energy = (x, from, n) => x.subarray(from, from + n).reduce((s, v) => s + v * v, 0);
  const beat = Math.round(60 / 104 * sr);
  assert.ok(energy(L, 0, 2000) > 20 * energy(L, beat - 3000, 2000), 'a hit at the start, quiet before beat 2');
  const snareL = energy(L, beat + 2400, 2000), snareR = energy(R, beat + 2400, 2000);
  assert.ok(snareR > snareL, 'the snare leans right');
});

test('whisper: 4.8 s in whole samples, the same every time, hissing only inside its five sibilants', () => {
  for (const sr of [44100, 48000]) {
    const buf = velloran().sounds.whisper(audioContext(sr));
    assert.equal(buf.length, Math.round(4.8 * sr));
    const [L, R] = channels(buf);
    const [L2, R2] = channels(velloran().sounds.whisper(audioContext(sr)));
    same(L2, L, 'left');
    same(R2, R, 'right');
    // Outside the sibilants only the voiced part sounds, and the right channel is 0.96 of the left.
    for (const t of [0.3, 1.0, 2.6, 4.5]) {
      const i = Math.round(t * sr);
      assert.ok(Math.abs(R[i] - 0.96 * L[i]) < 1e-6, `${sr} Hz at ${t} s`);
    }
    // Inside one, the hiss dominates the sample-to-sample differences.
    const hiss = (from, to) => {
      let s = 0;
      for (let i = Math.round(from * sr) + 1; i < Math.round(to * sr); i++) s += (L[i] - L[i - 1]) ** 2;
      return s;
    };
    assert.ok(hiss(0.6, 0.68) > 10 * hiss(0.3, 0.38), `${sr} Hz: sibilant louder in the highs than the vowel`);
  }
});

test('reverb return: the voice\'s reverb 6 dB under it, ringing where the voice is silent, with the dry voice as the key', () => {
  const sr = 48000;
  const made = velloran().sounds.reverbReturn(audioContext(sr));
  const [dryL, dryR] = channels(velloran().sounds.whisper(audioContext(sr)));
  same(made.side.getChannelData(0), dryL, 'the key is the voice');
  same(made.side.getChannelData(1), dryR, 'the key is the voice, right');
  assert.equal(made.main.length, made.side.length);
  const [L, R] = channels(made.main);
  const power = (x) => x.reduce((s, v) => s + v * v, 0);
  const level = 10 * Math.log10((power(L) + power(R)) / (power(dryL) + power(dryR)));
  assert.ok(Math.abs(level + 6.02) < 1e-3, `${level} dB`);
  // Between two phrases the voice is silent and the room still sounds; the channels' rooms differ.
  const gap = (x) => x.subarray(Math.round(1.13 * sr), Math.round(1.17 * sr));
  assert.ok(rmsDb(gap(dryL)) < -100, 'the voice pauses');
  assert.ok(rmsDb(gap(L)) > -40 && rmsDb(gap(R)) > -40, `the return rings: ${rmsDb(gap(L))} dB`);
  assert.notDeepEqual(gap(L), gap(R));
});

test('inside the plug-in the preview makes no audio: settings go to the page, other messages to the engine', async () => {
  const sent = [];
  const V = velloran({ RYHost: { active: true, msg: (m) => sent.push(m) } });
  const seen = [];
  let readyWith = null;
  const h = V.preview({ code: 'not used', name: 'velloran-zuzov', onMessage: (d) => seen.push(d), onReady: (x) => { readyWith = x; } });
  assert.equal(readyWith, null, 'onReady waits for the end of the script turn');
  await Promise.resolve();
  assert.equal(readyWith, h);
  assert.equal(h.host, true);
  assert.deepEqual({ ...h.ctx }, { sampleRate: 48000, currentTime: 0, state: 'running' });
  assert.equal(h.playing, false);
  assert.equal(h.node, null);
  assert.deepEqual({ ...h.buffers }, {});
  const states = [];
  h.post({ type: 'state', state: { thr: -20 } });
  h.onState = (s) => states.push(s);
  h.post({ type: 'state', state: { thr: -30 } });
  h.post({ type: 'set', k: 'listen', v: 'cut' });
  h.post('not an object');
  assert.deepEqual(states, [{ thr: -30 }]);
  assert.deepEqual(sent, [{ type: 'set', k: 'listen', v: 'cut' }]);
  h.feed({ type: 'meter', reduction: 3 });
  assert.deepEqual(seen, [{ type: 'meter', reduction: 3 }]);
  for (const op of ['ensure', 'start', 'stop', 'loadFile']) assert.equal(h[op](), undefined, op);
  assert.equal(h.playing, false);
});
