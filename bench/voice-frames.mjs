// What a render did to a voice, frame by frame: node bench/voice-frames.mjs INPUT.wav OUTPUT.wav [...more pairs]
// The output must be the input rendered by zuzov-render (its latency trimmed, as the renderer does by default), so
// the two line up sample for sample. Each 20 ms frame of the input is sorted by where its energy lies:
//   sibilant  the 5-10 kHz band holds more than the 60-3500 Hz band (the hiss of s, sh, t)
//   voiced    the 60-3500 Hz band holds ten times the 5-10 kHz band or more (vowels, voiced consonants)
// and frames within 50 dB of silence are left out. Printed per pair, and over all pairs:
//   sibilance removed   mean of the sibilant frames' 5-10 kHz level, input minus output (dB)
//   voiced 4-10 kHz     mean change of the voiced frames' 4-10 kHz level, output minus input (dB)
//   voiced cut          the share of voiced frames whose 4-10 kHz level fell by more than 1 dB
//   voiced whole        mean change of the voiced frames' whole level (dB), which a wideband cut or Mix shows
'use strict';

import { readFileSync } from 'node:fs';

/** Mono samples of a PCM or float WAV file (channels averaged) and its rate. */
function readWav(path) {
  const data = readFileSync(path);
  if (data.toString('ascii', 0, 4) !== 'RIFF' || data.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error(`${path}: not a WAV file`);
  }
  let format = null;
  let at = 12;
  while (at + 8 <= data.length) {
    const id = data.toString('ascii', at, at + 4);
    const size = data.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      let tag = data.readUInt16LE(body);
      if (tag === 0xfffe) tag = data.readUInt16LE(body + 24);
      format = { tag, channels: data.readUInt16LE(body + 2), rate: data.readUInt32LE(body + 4),
        bits: data.readUInt16LE(body + 14) };
    } else if (id === 'data' && format) {
      const bytes = format.bits / 8;
      const frames = Math.floor(Math.min(size, data.length - body) / (bytes * format.channels));
      const samples = new Float64Array(frames);
      for (let i = 0; i < frames; i++) {
        let sum = 0;
        for (let c = 0; c < format.channels; c++) {
          const p = body + (i * format.channels + c) * bytes;
          if (format.tag === 3) sum += bytes === 4 ? data.readFloatLE(p) : data.readDoubleLE(p);
          else if (bytes === 2) sum += data.readInt16LE(p) / 32768;
          else if (bytes === 3) sum += data.readIntLE(p, 3) / 8388608;
          else sum += data.readInt32LE(p) / 2147483648;
        }
        samples[i] = sum / format.channels;
      }
      return { samples, rate: format.rate };
    }
    at = body + size + (size & 1);
  }
  throw new Error(`${path}: no audio data`);
}

/** The signal through a fourth-order band-pass: two second-order high-passes at `low`, two low-passes at `high`. */
function band(samples, rate, low, high) {
  const stage = (x, kind, hz) => {
    const w = (2 * Math.PI * hz) / rate;
    const alpha = Math.sin(w) / Math.SQRT2;
    const cos = Math.cos(w);
    const a0 = 1 + alpha;
    const b = kind === 'high' ? [(1 + cos) / 2, -(1 + cos), (1 + cos) / 2] : [(1 - cos) / 2, 1 - cos, (1 - cos) / 2];
    const [b0, b1, b2] = b.map((v) => v / a0);
    const a1 = (-2 * cos) / a0;
    const a2 = (1 - alpha) / a0;
    const y = new Float64Array(x.length);
    let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (let i = 0; i < x.length; i++) {
      const out = b0 * x[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1; x1 = x[i]; y2 = y1; y1 = out; y[i] = out;
    }
    return y;
  };
  let y = samples;
  for (let i = 0; i < 2; i++) y = stage(y, 'high', low);
  for (let i = 0; i < 2; i++) y = stage(y, 'low', Math.min(high, rate * 0.45));
  return y;
}

/** Mean square of each frame. */
function frameEnergy(x, frame) {
  const out = [];
  for (let at = 0; at + frame <= x.length; at += frame) {
    let sum = 0;
    for (let i = at; i < at + frame; i++) sum += x[i] * x[i];
    out.push(sum / frame + 1e-20);
  }
  return out;
}

const db = (ratio) => 10 * Math.log10(ratio);

function measure(inPath, outPath) {
  const input = readWav(inPath);
  const output = readWav(outPath);
  const n = Math.min(input.samples.length, output.samples.length);
  const rate = input.rate;
  const frame = Math.round(rate * 0.02);
  const cut = (x) => x.subarray(0, n);
  const energy = (x, lo, hi) => frameEnergy(band(cut(x), rate, lo, hi), frame);
  const whole = { in: frameEnergy(cut(input.samples), frame), out: frameEnergy(cut(output.samples), frame) };
  const sib = { in: energy(input.samples, 5000, 10000), out: energy(output.samples, 5000, 10000) };
  const air = { in: energy(input.samples, 4000, 10000), out: energy(output.samples, 4000, 10000) };
  const low = energy(input.samples, 60, 3500);
  const loudest = Math.max(...whole.in);
  const r = { sibilant: 0, voiced: 0, removed: 0, air: 0, cutFrames: 0, whole: 0 };
  for (let f = 0; f < whole.in.length; f++) {
    if (db(whole.in[f] / loudest) < -50) continue;
    if (sib.in[f] > low[f]) {
      r.sibilant++;
      r.removed += db(sib.in[f] / sib.out[f]);
    } else if (low[f] > 10 * sib.in[f]) {
      r.voiced++;
      const change = db(air.out[f] / air.in[f]);
      r.air += change;
      if (change < -1) r.cutFrames++;
      r.whole += db(whole.out[f] / whole.in[f]);
    }
  }
  return r;
}

const show = (name, r) => {
  const per = (v, count) => (count ? v / count : 0);
  console.log(`${name.padEnd(28)} ${String(r.sibilant).padStart(5)} ${String(r.voiced).padStart(6)}  `
    + `${per(r.removed, r.sibilant).toFixed(2).padStart(8)}  ${per(r.air, r.voiced).toFixed(2).padStart(8)}  `
    + `${(100 * per(r.cutFrames, r.voiced)).toFixed(1).padStart(6)} %  ${per(r.whole, r.voiced).toFixed(2).padStart(7)}`);
};

const args = process.argv.slice(2);
if (args.length < 2 || args.length % 2) {
  console.error('usage: node bench/voice-frames.mjs INPUT.wav OUTPUT.wav [INPUT.wav OUTPUT.wav ...]');
  process.exit(2);
}
console.log(`${'output'.padEnd(28)} ${'sib'.padStart(5)} ${'voiced'.padStart(6)}  ${'removed'.padStart(8)}  `
  + `${'4-10k'.padStart(8)}  ${'cut'.padStart(8)}  ${'whole'.padStart(7)}`);
const total = { sibilant: 0, voiced: 0, removed: 0, air: 0, cutFrames: 0, whole: 0 };
for (let i = 0; i < args.length; i += 2) {
  const r = measure(args[i], args[i + 1]);
  show(args[i + 1].split('/').pop(), r);
  for (const key of Object.keys(total)) total[key] += r[key];
}
if (args.length > 2) show('all', total);
