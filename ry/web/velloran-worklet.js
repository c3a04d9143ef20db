'use strict';
/* The audio-worklet frame every browser-preview processor is built on, and the
   signal building blocks the processors share.

   velloranWorkletBase () returns VelloranProcessor (an AudioWorkletProcessor)
   with tiny, clean, num, DLEN and the blocks biquad, filt, flush, Oversampler,
   OversamplerMore, Adaa, curves, antiderivative, SongPhase, fft and Spectral.

   The frame is the browser twin of the plug-in's effect frame: it checks every
   setting against the processor's list, cleans the input and tests the output,
   keeps the untouched signal lined up with the processed one whatever the
   processor's delay, changes that delay behind a fade, survives a processor that
   throws, and reports levels, delay and its own load to the page.

   The function refers to nothing outside itself but the worklet scope
   (AudioWorkletProcessor, sampleRate, Date): the page turns it into text and
   loads it into the audio thread ahead of the processor's own code. */

function velloranWorkletBase() {
  const DLEN = 131072;
  const MASK = DLEN - 1;
  const LIMIT = 64;
  const MAX_DELAY = DLEN - 4096;
  const REPORT_SPAN = 512;
  const FAULT_POSTS = 3;

  function tiny(v) {
    return v > -1e-20 && v < 1e-20;
  }

  function clean(v) {
    if (typeof v !== 'number' || v !== v || tiny(v)) return 0;
    if (v > LIMIT) return LIMIT;
    if (v < -LIMIT) return -LIMIT;
    return v;
  }

  function num(v, lo, hi, fallback) {
    if (typeof v !== 'number' || v !== v) return fallback;
    return Math.min(hi, Math.max(lo, v));
  }

  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  // ---------------------------------------------------------------- the frame

  const FRAME_SETTINGS = {
    mix: { min: 0, max: 100, def: 100 },
    out: { min: -48, max: 48, def: 0 },
    bypass: { bool: true, def: false }
  };

  class VelloranProcessor extends AudioWorkletProcessor {
    constructor(settings, options) {
      super(options);
      this.settings = Object.assign({}, FRAME_SETTINGS, settings);
      this.fs = sampleRate;
      this.p = {};
      for (const key of Object.keys(this.settings)) {
        const s = this.settings[key];
        this.p[key] = s.bool ? s.def === true : s.def;
      }
      this.ready = false;
      this.faults = 0;
      this.n = 0;
      this.gate = 1;
      this.lat = 0;
      this.wait = 0;
      this.started = false;
      this.dry = [new Float32Array(DLEN), new Float32Array(DLEN)];
      this.dpos = 0;
      // Fault recovery: the share of the processed signal (0 after a fault,
      // back to 1), the samples to wait before it fades in, whether the next
      // block must start from the last output, whether the last block put out
      // the lined-up dry signal itself, whether this block's dry signal is lined
      // up already, and the last output sample of each channel.
      this.healShare = 1;
      this.healWait = 0;
      this.healBlend = false;
      this.healOnDry = false;
      this.healDry = false;
      this.healLast = new Float64Array(2);
      this.peak = new Float64Array(2);
      this.count = 0;
      this.busyMs = 0;
      this.spanMs = 0;
      this.load = 0;
      this.overruns = 0;
      this.hasSide = false;
      this.host = { bpm: 120, hasBpm: false, playing: false, hasPosition: false, ppq: 0 };
      this.snapShares();
      this.port.onmessage = (e) => this.receive(e.data);
      this.start();
    }

    start() {}
    reset() {}
    latencyFor() { return 0; }
    run() {}
    report() { return null; }

    // One glide step of a share, exactly as the frame moves its own at the end
    // of a block of n samples: processors that must know the bypass share a
    // block ahead call this.
    glide(a, target, n) {
      const k = 1 - Math.exp(-n / (this.fs * 0.020));
      const b = a + (target - a) * k;
      return Math.abs(target - b) < 1e-5 ? target : b;
    }

    mixTarget() { return this.p.mix / 100; }
    gainTarget() { return Math.pow(10, this.p.out / 20); }
    bypassTarget() { return this.p.bypass ? 1 : 0; }

    snapShares() {
      this.mix = this.mixTarget();
      this.gain = this.gainTarget();
      this.byp = this.bypassTarget();
    }

    receive(d) {
      try {
        if (!d || typeof d !== 'object') return;
        if (d.type === 'state') {
          if (d.state && typeof d.state === 'object') this.applySettings(d.state);
        } else if (d.type === 'host') {
          this.applySong(d);
        } else if (typeof this.message === 'function') {
          this.message(d);
        }
      } catch (e) {
        this.fault(e);
      }
    }

    applySettings(rec) {
      for (const key of Object.keys(this.settings)) {
        const s = this.settings[key];
        const v = rec[key];
        if (s.bool) this.p[key] = v === true;
        else if (s.options) { if (s.options.includes(v)) this.p[key] = v; }
        else this.p[key] = num(v, s.min, s.max, this.p[key]);
      }
      if (!this.ready) {
        this.snapShares();
        this.ready = true;
      }
      if (typeof this.changed === 'function') this.changed(this.p);
    }

    applySong(d) {
      const h = this.host;
      if (typeof d.bpm === 'number' && d.bpm > 1 && d.bpm < 2000) {
        h.bpm = d.bpm;
        h.hasBpm = true;
      } else if (d.bpm === null) {
        h.hasBpm = false;
      }
      if (typeof d.playing === 'boolean') h.playing = d.playing;
      if (typeof d.ppq === 'number' && Number.isFinite(d.ppq)) {
        h.ppq = d.ppq;
        h.hasPosition = true;
      } else if (d.ppq === null) {
        h.hasPosition = false;
      }
    }

    process(inputs, outputs) {
      const out = outputs && outputs[0];
      if (!out || out.length === 0) return true;
      const n = out[0].length;
      const t0 = Date.now();
      try {
        this.render(inputs, out, n);
      } catch (e) {
        this.fault(e);
        this.faultBlock(inputs, out, n);
      }
      this.measure(Date.now() - t0, n);
      return true;
    }

    render(inputs, out, n) {
      this.healDry = false;
      if (n !== this.n) this.makeBuffers(n);
      this.hasSide = this.takeInput(inputs[1], this.sideL, this.sideR, n);
      this.takeInput(inputs[0], this.L, this.R, n);
      this.peak[0] = Math.max(this.peak[0], peakOf(this.L, n), peakOf(this.R, n));
      const g0 = this.gate;
      const g1 = this.moveGate(n);
      this.alignDry(n);
      this.healDry = true;
      this.run(this.L, this.R, n);
      this.moveSong(n);
      if (!this.writeOutput(out, n, g0, g1)) {
        this.fault(new Error('output was not a number'));
        this.blendToDry(out, n);
      }
      this.count += n;
      if (this.count >= REPORT_SPAN) this.sendMeter();
    }

    makeBuffers(n) {
      this.n = n;
      this.L = new Float64Array(n);
      this.R = new Float64Array(n);
      this.dryL = new Float64Array(n);
      this.dryR = new Float64Array(n);
      this.sideL = new Float64Array(n);
      this.sideR = new Float64Array(n);
    }

    // Copies an input's two channels, cleaned; a mono input fills both, and a
    // missing or short one gives silence. Tells whether there was an input.
    takeInput(input, a, b, n) {
      const l = input && input[0];
      if (!l || l.length < n) {
        a.fill(0);
        b.fill(0);
        return false;
      }
      const r = input[1] && input[1].length >= n ? input[1] : l;
      for (let i = 0; i < n; i++) {
        a[i] = clean(l[i]);
        b[i] = clean(r[i]);
      }
      return true;
    }

    // A change of delay waits until the output has faded out, empties the dry
    // lines, and keeps the output down until the sound has come back through
    // them: the new delay never shows as a step. Returns the gate at the block's end.
    moveGate(n) {
      let want = Math.round(this.latencyFor(this.p));
      if (want !== want) want = 0;
      want = Math.min(MAX_DELAY, Math.max(0, want));
      const first = !this.started;
      const g0 = this.gate;
      const step = n / (this.fs * 0.010);
      if (this.wait > 0) this.wait -= n;
      const pending = want !== this.lat;
      let g1 = pending || this.wait > 0 ? Math.max(0, g0 - step) : Math.min(1, g0 + step);
      if (pending && (g0 === 0 || first)) {
        this.lat = want;
        this.wait = first ? 0 : want;
        this.reset();
        this.clearDry();
        g1 = first ? 1 : 0;
      }
      this.started = true;
      this.gate = g1;
      return g1;
    }

    clearDry() {
      this.dry[0].fill(0);
      this.dry[1].fill(0);
    }

    alignDry(n) {
      const dl = this.dry[0], dr = this.dry[1];
      const L = this.L, R = this.R, outL = this.dryL, outR = this.dryR;
      const w = this.dpos, lat = this.lat;
      for (let i = 0; i < n; i++) {
        const at = (w + i) & MASK;
        dl[at] = L[i];
        dr[at] = R[i];
        const from = (w + i - lat) & MASK;
        outL[i] = dl[from];
        outR[i] = dr[from];
      }
      this.dpos = (w + n) & MASK;
    }

    moveSong(n) {
      const h = this.host;
      if (h.playing && h.hasPosition) h.ppq += n / this.fs * h.bpm / 60;
    }

    // Mix, output gain, bypass and the delay-change gate, each moving linearly
    // across the block; after a fault, the fade from the lined-up dry signal
    // back to the processed one. Returns false when the output was not a number.
    writeOutput(out, n, g0, g1) {
      const h0 = this.healShare;
      let h1 = h0;
      if (h0 < 1) {
        if (this.healWait > 0) this.healWait -= n;
        else h1 = Math.min(1, h0 + n / (this.fs * 0.010));
        this.healShare = h1;
      }
      const m0 = this.mix, a0 = this.gain, b0 = this.byp;
      const m1 = this.mix = this.glide(m0, this.mixTarget(), n);
      const a1 = this.gain = this.glide(a0, this.gainTarget(), n);
      const b1 = this.byp = this.glide(b0, this.bypassTarget(), n);
      const L = this.L, R = this.R, dL = this.dryL, dR = this.dryR;
      const lineL = this.dry[0], lineR = this.dry[1], lined = this.linedUpAt(n);
      const oL = out[0], oR = out.length > 1 ? out[1] : null;
      let pk = this.peak[1], fine = true;
      for (let i = 0; i < n; i++) {
        const u = (i + 1) / n;
        const b = b0 + (b1 - b0) * u;
        const wet = (m0 + (m1 - m0) * u) * (1 - b);
        const gv = a0 + (a1 - a0) * u;
        const g = gv + b * (1 - gv);
        const s = g0 + (g1 - g0) * u;
        const shape = s * s * (3 - 2 * s);
        let yl = (dL[i] + wet * (L[i] - dL[i])) * g * shape;
        let yr = (dR[i] + wet * (R[i] - dR[i])) * g * shape;
        if (h0 < 1) {
          const h = h0 + (h1 - h0) * u;
          const heal = h * h * (3 - 2 * h);
          const at = (lined + i) & MASK;
          yl = lineL[at] + heal * (yl - lineL[at]);
          yr = lineR[at] + heal * (yr - lineR[at]);
        }
        if (!(Math.abs(yl) < 1e9 && Math.abs(yr) < 1e9)) {
          yl = 0;
          yr = 0;
          fine = false;
        }
        oL[i] = yl;
        if (oR) oR[i] = yr;
        pk = Math.max(pk, Math.abs(yl), Math.abs(yr));
      }
      this.peak[1] = pk;
      if (fine) {
        if (this.healBlend && !this.healOnDry) this.blendFromLast(out, n);
        this.healBlend = false;
        this.healOnDry = h0 === 0 && h1 === 0;
        this.keepLast(out, n);
      }
      return fine;
    }

    keepLast(out, n) {
      this.healLast[0] = out[0][n - 1];
      this.healLast[1] = out.length > 1 ? out[1][n - 1] : out[0][n - 1];
    }

    // The block after a fault starts from the last output sample and moves
    // into what the block holds, so the output never jumps. (Not needed when
    // the last block already put out the dry signal: it simply goes on.)
    blendFromLast(out, n) {
      for (let c = 0; c < out.length; c++) {
        const o = out[c], last = this.healLast[c > 0 ? 1 : 0];
        for (let i = 0; i < n; i++) {
          const u = (i + 1) / n;
          o[i] = last + (o[i] - last) * u * u * (3 - 2 * u);
        }
      }
    }

    // Where the dry lines hold the untouched input lined up with the block just
    // aligned. Recovery reads it there rather than from dryL / dryR: a processor
    // may hand back a reference of its own there (one through its filters),
    // which the reset after a fault restarts from zero, and a throw may leave
    // half written.
    linedUpAt(n) {
      return this.dpos - n - this.lat;
    }

    // A faulty block: the lined-up dry signal, entered from the last output.
    blendToDry(out, n) {
      const lined = this.linedUpAt(n);
      for (let c = 0; c < out.length; c++) {
        const line = this.dry[c > 0 ? 1 : 0], o = out[c];
        for (let i = 0; i < n; i++) o[i] = line[(lined + i) & MASK];
      }
      if (!this.healOnDry) this.blendFromLast(out, n);
      this.healBlend = false;
      this.healOnDry = true;
      let pk = this.peak[1];
      for (let c = 0; c < out.length; c++) pk = Math.max(pk, peakOf(out[c], n));
      this.peak[1] = pk;
      this.keepLast(out, n);
    }

    // After a throw the block's dry signal is lined up here if rendering had
    // not got that far; if even that fails, the cleaned input passes as it is.
    faultBlock(inputs, out, n) {
      try {
        if (!this.healDry || n !== this.n) {
          if (n !== this.n) this.makeBuffers(n);
          this.takeInput(inputs[0], this.L, this.R, n);
          this.alignDry(n);
        }
        this.blendToDry(out, n);
      } catch (e) {
        this.passThrough(inputs, out, n);
        this.keepLast(out, n);
      }
    }

    sendMeter() {
      const msg = {
        type: 'meter', inPk: this.peak[0], outPk: this.peak[1], latency: this.lat,
        load: this.load, overruns: this.overruns, span: this.count
      };
      const extra = this.report();
      if (extra) for (const key of Object.keys(extra)) msg[key] = extra[key];
      if (this.ready) this.port.postMessage(msg);
      this.peak[0] = 0;
      this.peak[1] = 0;
      this.count = 0;
    }

    passThrough(inputs, out, n) {
      const input = inputs && inputs[0];
      const l = input && input[0];
      const r = input && input[1] ? input[1] : l;
      for (let c = 0; c < out.length; c++) {
        const src = c === 0 ? l : r, o = out[c];
        for (let i = 0; i < n; i++) o[i] = src && i < src.length ? clean(src[i]) : 0;
      }
    }

    fault(e) {
      this.faults++;
      try {
        this.reset();
      } catch (ignored) {
        // the first error is the one worth reporting
      }
      // The dry lines hold cleaned input and stay: the output goes on from
      // them while the processor starts afresh, and fades back to it once
      // its own delay has filled again.
      this.healShare = 0;
      this.healWait = this.lat;
      this.healBlend = true;
      if (!Number.isFinite(this.mix)) this.mix = 1;
      if (!Number.isFinite(this.gain)) this.gain = 1;
      if (!Number.isFinite(this.byp)) this.byp = 0;
      if (this.faults <= FAULT_POSTS) this.port.postMessage({ type: 'fault', message: errorText(e) });
    }

    // The clock ticks in whole milliseconds, so only the sums over a second of
    // audio are fair; a single block counts as an overrun only when it took a
    // full tick more than its budget could round to.
    measure(ms, n) {
      const budget = n / this.fs * 1000;
      this.busyMs += ms;
      this.spanMs += budget;
      if (ms >= Math.ceil(budget) + 1) this.overruns++;
      if (this.spanMs >= 1000) {
        this.load = this.busyMs / this.spanMs;
        this.busyMs = 0;
        this.spanMs = 0;
      }
    }
  }

  function peakOf(a, n) {
    let pk = 0;
    for (let i = 0; i < n; i++) {
      const v = Math.abs(a[i]);
      if (v > pk) pk = v;
    }
    return pk;
  }

  // ---------------------------------------------------------------- filters

  // Second-order designs in the Audio EQ Cookbook forms, normalised by a0:
  // [b0, b1, b2, a1, a2]. "bandpass" peaks at 0 dB; any unknown type is the high shelf.
  function biquad(type, f, q, fs, gainDb) {
    const w = 2 * Math.PI * Math.min(Math.max(f, 5), 0.45 * fs) / fs;
    const cs = Math.cos(w);
    const alpha = Math.sin(w) / (2 * Math.max(q, 0.05));
    const A = Math.pow(10, (gainDb || 0) / 40);
    const sq = 2 * Math.sqrt(A) * alpha;
    let b0, b1, b2, a0, a1, a2;
    switch (type) {
      case 'lowpass':
        b0 = (1 - cs) / 2; b1 = 1 - cs; b2 = b0; a0 = 1 + alpha; a1 = -2 * cs; a2 = 1 - alpha;
        break;
      case 'highpass':
        b0 = (1 + cs) / 2; b1 = -(1 + cs); b2 = b0; a0 = 1 + alpha; a1 = -2 * cs; a2 = 1 - alpha;
        break;
      case 'bandpass':
        b0 = alpha; b1 = 0; b2 = -alpha; a0 = 1 + alpha; a1 = -2 * cs; a2 = 1 - alpha;
        break;
      case 'notch':
        b0 = 1; b1 = -2 * cs; b2 = 1; a0 = 1 + alpha; a1 = -2 * cs; a2 = 1 - alpha;
        break;
      case 'allpass':
        b0 = 1 - alpha; b1 = -2 * cs; b2 = 1 + alpha; a0 = 1 + alpha; a1 = -2 * cs; a2 = 1 - alpha;
        break;
      case 'peak':
        b0 = 1 + alpha * A; b1 = -2 * cs; b2 = 1 - alpha * A; a0 = 1 + alpha / A; a1 = -2 * cs; a2 = 1 - alpha / A;
        break;
      case 'lowshelf':
        b0 = A * ((A + 1) - (A - 1) * cs + sq);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - sq);
        a0 = (A + 1) + (A - 1) * cs + sq;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - sq;
        break;
      default:
        b0 = A * ((A + 1) + (A - 1) * cs + sq);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - sq);
        a0 = (A + 1) - (A - 1) * cs + sq;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - sq;
    }
    return [b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0];
  }

  // One sample through a biquad in transposed direct form II (memory z of two).
  function filt(c, z, x) {
    const y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
  }

  function flush(z) {
    for (let i = 0; i < z.length; i++) if (!Number.isFinite(z[i]) || tiny(z[i])) z[i] = 0;
  }

  // ---------------------------------------------------------------- oversampling

  function besselI0(x) {
    let sum = 1, term = 1;
    for (let m = 1; m < 40; m++) {
      term *= (x / 2) / m;
      sum += term * term;
    }
    return sum;
  }

  // The odd taps of one side of a Kaiser-windowed half-band low-pass, nearest
  // the centre first. Every other tap is zero and the centre is one half; the
  // odd taps of each side are scaled to sum to one quarter, so DC passes at unity.
  // The window reaches zero one tap beyond each end, so the outermost taps
  // still count: 143 taps at beta 10.5 then hold -102.9 dB from 24.1 kHz at 44.1 kHz.
  function halfBandTaps(taps, beta) {
    const c = (taps - 1) / 2;
    const k = (c + 1) / 2;
    const odd = new Float64Array(k);
    let sum = 0;
    for (let j = 0; j < k; j++) {
      const d = 2 * j + 1;
      const r = d / (c + 1);
      const win = besselI0(beta * Math.sqrt(1 - r * r)) / besselI0(beta);
      odd[j] = Math.sin(Math.PI * d / 2) / (Math.PI * d) * win;
      sum += odd[j];
    }
    for (let j = 0; j < k; j++) odd[j] *= 0.25 / sum;
    return odd;
  }

  // A polyphase half-band pair: `up` turns one sample into two (even then odd,
  // in time order, into `e` and `o`); `down` turns such a pair back into one.
  // With the taps' centre at c = 2K - 1, up delays by c samples of the fast
  // rate, down by c (phase 0) or c - 1 (phase 1).
  class HalfBand {
    constructor(taps, beta, downPhase) {
      this.a = halfBandTaps(taps, beta);
      this.k = this.a.length;
      this.phase = downPhase;
      const len = 2 * this.k + 1;
      this.len = len;
      this.xh = new Float64Array(2 * len);
      this.eh = new Float64Array(2 * len);
      this.oh = new Float64Array(2 * len);
      this.pos = 0;
      this.dpos = 0;
      this.e = 0;
      this.o = 0;
    }

    reset() {
      this.xh.fill(0);
      this.eh.fill(0);
      this.oh.fill(0);
      this.pos = 0;
      this.dpos = 0;
    }

    // History rings written twice, so h[p + d] is the sample d steps back.
    static write(h, len, p, v) {
      h[p] = v;
      h[p + len] = v;
    }

    up(x) {
      const len = this.len;
      const p = this.pos = (this.pos + len - 1) % len;
      HalfBand.write(this.xh, len, p, x);
      const h = this.xh, a = this.a, k = this.k;
      let acc = 0;
      for (let j = 0; j < k; j++) acc += a[j] * (h[p + k + j] + h[p + k - 1 - j]);
      this.e = 2 * acc;
      this.o = h[p + k - 1];
    }

    down(e, o) {
      const len = this.len;
      const p = this.dpos = (this.dpos + len - 1) % len;
      HalfBand.write(this.eh, len, p, e);
      HalfBand.write(this.oh, len, p, o);
      const a = this.a, k = this.k;
      const main = this.phase === 0 ? this.oh : this.eh;
      const side = this.phase === 0 ? this.eh : this.oh;
      const shift = this.phase === 0 ? k : k - 1;
      let acc = 0.5 * main[p + shift];
      for (let j = 0; j < k; j++) acc += a[j] * (side[p + k + j] + side[p + k - 1 - j]);
      return acc;
    }
  }

  // A short integer delay, to bring a chain to its stated whole-sample latency.
  class Delay {
    constructor(len) {
      this.h = new Float64Array(Math.max(1, len));
      this.pos = 0;
      this.len = len;
    }

    step(x) {
      if (this.len === 0) return x;
      const y = this.h[this.pos];
      this.h[this.pos] = x;
      this.pos = (this.pos + 1) % this.len;
      return y;
    }

    reset() {
      this.h.fill(0);
      this.pos = 0;
    }
  }

  // Runs fn (x, phase) at four times the rate, phase 0 ... 3 in time order:
  // 143 taps (beta 10.5) between 1x and 2x, 31 taps (beta 13) between 2x and 4x.
  // The chain's own delay is 78 samples; two more make the stated 80.
  const OS_LATENCY = 80;

  class Oversampler {
    constructor() {
      this.s1 = new HalfBand(143, 10.5, 1);
      this.s2 = new HalfBand(31, 13, 0);
      this.pad = new Delay(OS_LATENCY - 78);
    }

    reset() {
      this.s1.reset();
      this.s2.reset();
      this.pad.reset();
    }

    step(x, fn) {
      const s1 = this.s1, s2 = this.s2;
      s1.up(x);
      const o1 = s1.o;
      s2.up(s1.e);
      const a = s2.down(fn(s2.e, 0), fn(s2.o, 1));
      s2.up(o1);
      const b = s2.down(fn(s2.e, 2), fn(s2.o, 3));
      return this.pad.step(s1.down(a, b));
    }
  }

  // One more doubling inside a 4x stage: fn (x, phase) runs at 8x, phase 0 or 1.
  // 23 taps (beta 12); 11 samples of the 4x rate, plus one, make 3 base samples.
  const OS_MORE_LATENCY = 3;

  class OversamplerMore {
    constructor() {
      this.s = new HalfBand(23, 12, 0);
      this.pad = new Delay(OS_MORE_LATENCY * 4 - 11);
    }

    reset() {
      this.s.reset();
      this.pad.reset();
    }

    step(x, fn) {
      const s = this.s;
      s.up(x);
      return this.pad.step(s.down(fn(s.e, 0), fn(s.o, 1)));
    }
  }

  // ---------------------------------------------------------------- curves

  // First-order antiderivative antialiasing for a memoryless curve f with
  // antiderivative F. step () alone lags half a sample and droops at the top;
  // flat () adds an eight-tap correction that makes it flat to 20 kHz at 4x
  // and lands the whole on exactly four fast samples, one base sample.
  const ADAA_LATENCY = 1;
  const ADAA_TAPS = (() => {
    const t = [0.7368669226425726, -0.30801216332569653, 0.08130957840902053, -0.010165467411389073];
    const sum = 2 * (t[0] + t[1] + t[2] + t[3]);
    return Float64Array.from([t[3], t[2], t[1], t[0], t[0], t[1], t[2], t[3]], (v) => v / sum);
  })();

  class Adaa {
    constructor(f, F) {
      this.f = f;
      this.F = F;
      this.h = new Float64Array(16);
      this.reset();
    }

    reset() {
      this.x1 = 0;
      this.F1 = this.F(0);
      this.h.fill(0);
      this.pos = 0;
    }

    changed() {
      this.F1 = this.F(this.x1);
    }

    step(x) {
      const d = x - this.x1;
      const Fx = this.F(x);
      const y = Math.abs(d) < 1e-5 ? this.f((x + this.x1) / 2) : (Fx - this.F1) / d;
      this.x1 = x;
      this.F1 = Fx;
      return y;
    }

    flat(x) {
      const v = this.step(x);
      const h = this.h, p = this.pos = this.pos === 0 ? 7 : this.pos - 1;
      h[p] = v;
      h[p + 8] = v;
      let acc = 0;
      for (let j = 0; j < 8; j++) acc += ADAA_TAPS[j] * h[p + j];
      return acc;
    }
  }

  const LN2 = Math.LN2;
  const curves = {
    tanh: {
      f: (x) => Math.tanh(x),
      F: (x) => {
        const a = Math.abs(x);
        return a + Math.log1p(Math.exp(-2 * a)) - LN2;
      }
    },
    clip: {
      f: (x) => (x > 1 ? 1 : x < -1 ? -1 : x),
      F: (x) => (x > 1 ? x - 0.5 : x < -1 ? -x - 0.5 : x * x / 2)
    },
    soft: {
      f: (x) => x / Math.sqrt(1 + x * x),
      F: (x) => Math.sqrt(1 + x * x)
    },
    fold: {
      f: (x) => 2 / Math.PI * Math.sin(Math.PI * x / 2),
      F: (x) => -4 / (Math.PI * Math.PI) * Math.cos(Math.PI * x / 2)
    },
    tube: {
      f: (x) => (x >= 0 ? 1 - Math.exp(-x) : -(1 - Math.exp(0.6 * x)) / 0.6),
      F: (x) => (x >= 0 ? x + Math.exp(-x) : (Math.exp(0.6 * x) / 0.6 - x) / 0.6 + 1 - 1 / 0.36)
    }
  };

  // An antiderivative of a curve without a formula: Boole's rule cell by cell
  // into a table, read back by a cubic Hermite whose slopes are the curve
  // itself; beyond the table the curve is taken as flat.
  function antiderivative(f, lo = -64, hi = 64, n = 16384) {
    const h = (hi - lo) / n;
    const Ft = new Float64Array(n + 1);
    const ft = new Float64Array(n + 1);
    for (let i = 0; i <= n; i++) ft[i] = f(lo + i * h);
    for (let i = 0; i < n; i++) {
      const x = lo + i * h;
      const cell = 7 * ft[i] + 32 * f(x + h / 4) + 12 * f(x + h / 2) + 32 * f(x + 3 * h / 4) + 7 * ft[i + 1];
      Ft[i + 1] = Ft[i] + cell * h / 90;
    }
    function F(x) {
      if (x <= lo) return Ft[0] + ft[0] * (x - lo);
      if (x >= hi) return Ft[n] + ft[n] * (x - hi);
      const u = (x - lo) / h;
      const i = Math.min(n - 1, Math.floor(u));
      const t = u - i, t2 = t * t, t3 = t2 * t;
      return (2 * t3 - 3 * t2 + 1) * Ft[i] + (t3 - 2 * t2 + t) * h * ft[i] +
        (-2 * t3 + 3 * t2) * Ft[i + 1] + (t3 - t2) * h * ft[i + 1];
    }
    if (lo < 0 && hi > 0) {
      const zero = F(0);
      for (let i = 0; i <= n; i++) Ft[i] -= zero;
    }
    return F;
  }

  // ---------------------------------------------------------------- song phase

  function frac(x) {
    return x - Math.floor(x);
  }

  // The phase of something that moves with the song: locked to the song's own
  // position while it plays, following later jumps the short way round within
  // about 15 ms; otherwise free at its own rate from where it was.
  class SongPhase {
    constructor() {
      this.phase = 0;
      this.next = 0;
      this.inc = 0;
      this.locked = false;
    }

    reset() {
      this.phase = 0;
      this.next = 0;
      this.inc = 0;
      this.locked = false;
    }

    block(host, beats, rate, n, fs) {
      const locked = host.playing && host.hasPosition && host.bpm > 0 && beats > 0;
      let ph = this.next;
      if (locked) {
        const target = frac(host.ppq / beats);
        if (!this.locked) {
          ph = target;
        } else {
          let gap = target - ph;
          gap -= Math.round(gap);
          ph = Math.abs(gap) < 1e-7 ? target : frac(ph + gap * (1 - Math.exp(-n / (fs * 0.015))));
        }
        this.inc = host.bpm / 60 / beats / fs;
      } else {
        this.inc = rate / fs;
      }
      this.locked = locked;
      this.phase = ph;
      this.next = frac(ph + this.inc * n);
      return ph;
    }
  }

  // ---------------------------------------------------------------- spectra

  const fftTables = new Map();

  function fftTable(n) {
    let t = fftTables.get(n);
    if (t) return t;
    if (n < 1 || (n & (n - 1)) !== 0) throw new Error('fft length ' + n + ' is not a power of two');
    const bits = Math.round(Math.log2(n));
    const rev = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      let r = 0;
      for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      rev[i] = r;
    }
    const cos = new Float64Array(n / 2), sin = new Float64Array(n / 2);
    for (let j = 0; j < n / 2; j++) {
      cos[j] = Math.cos(2 * Math.PI * j / n);
      sin[j] = Math.sin(2 * Math.PI * j / n);
    }
    t = { rev, cos, sin };
    fftTables.set(n, t);
    return t;
  }

  // In place, radix 2; forward with e^(-i theta), the inverse divided by the length.
  function fft(re, im, inverse) {
    const n = re.length;
    const t = fftTable(n);
    const rev = t.rev, cos = t.cos, sin = t.sin;
    for (let i = 0; i < n; i++) {
      const r = rev[i];
      if (i < r) {
        let v = re[i]; re[i] = re[r]; re[r] = v;
        v = im[i]; im[i] = im[r]; im[r] = v;
      }
    }
    const sg = inverse ? -1 : 1;
    for (let len = 2; len <= n; len *= 2) {
      const half = len / 2, step = n / len;
      for (let s = 0; s < n; s += len) {
        for (let j = 0; j < half; j++) {
          const c = cos[j * step], sn = sg * sin[j * step];
          const a = s + j, b = a + half;
          const vr = re[b], vi = im[b];
          const tr = c * vr + sn * vi, ti = c * vi - sn * vr;
          re[b] = re[a] - tr; im[b] = im[a] - ti;
          re[a] += tr; im[a] += ti;
        }
      }
    }
    if (inverse) {
      for (let i = 0; i < n; i++) {
        re[i] /= n;
        im[i] /= n;
      }
    }
  }

  // Short-time processing of one channel: sine-windowed frames of `size`
  // samples every size / 4, work (re, im, channel) on each spectrum, sine
  // window again and overlap-add. Four sine-squared windows sum to 2, hence
  // the factor one half. One sample in, one out, `size` samples later.
  class Spectral {
    constructor(size) {
      this.size = size;
      this.hop = size / 4;
      this.inp = new Float64Array(size);
      this.acc = new Float64Array(size);
      this.re = new Float64Array(size);
      this.im = new Float64Array(size);
      this.win = new Float64Array(size);
      for (let i = 0; i < size; i++) this.win[i] = Math.sin(Math.PI * (i + 0.5) / size);
      this.pos = 0;
      this.tick = 0;
      fftTable(size);
    }

    reset() {
      this.inp.fill(0);
      this.acc.fill(0);
      this.pos = 0;
      this.tick = 0;
    }

    step(x, work, channel) {
      const pos = this.pos;
      this.inp[pos] = x;
      const y = this.acc[pos];
      this.acc[pos] = 0;
      this.pos = (pos + 1) % this.size;
      if (++this.tick === this.hop) {
        this.tick = 0;
        this.frame(work, channel);
      }
      return y;
    }

    // The frame holds the last `size` inputs, oldest first, which starts at the
    // ring's next write position; its output lands where those samples will be
    // read, `size` samples after each went in.
    frame(work, channel) {
      const size = this.size, start = this.pos;
      const re = this.re, im = this.im, win = this.win, inp = this.inp, acc = this.acc;
      for (let k = 0; k < size; k++) {
        re[k] = inp[(start + k) % size] * win[k];
        im[k] = 0;
      }
      fft(re, im, false);
      work(re, im, channel);
      fft(re, im, true);
      for (let k = 0; k < size; k++) acc[(start + k) % size] += re[k] * win[k] * 0.5;
    }
  }

  return {
    VelloranProcessor, tiny, clean, num, DLEN,
    biquad, filt, flush, Oversampler, OS_LATENCY, OversamplerMore, OS_MORE_LATENCY,
    Adaa, ADAA_LATENCY, curves, antiderivative, SongPhase, fft, Spectral
  };
}
