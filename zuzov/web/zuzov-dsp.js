'use strict';
/* The de-esser's twin for the pages, as two self-contained functions.

   velloranZuzovMath () returns the closed-form math the face draws with: the
   filter designs of the detector and of the three ways of reducing, their
   responses, the gain curve and the spectrum's band layout. It must give the
   same numbers as the native engine, since the face draws what the plug-in does.

   velloranZuzovWorklet (B, M, S) defines and registers the browser-preview
   processor "velloran-zuzov" on the worklet frame B with this math M and the
   settings table S (ZuzovSettings, from zuzov-settings.js). Its second input
   is the key: with the key setting at "sidechain" and that input connected,
   the detector listens to it instead of the main input.

   Both refer to nothing outside themselves and their arguments: the preview
   turns them into text and loads them into the audio thread. */

function velloranZuzovMath() {
  const TAU = 2 * Math.PI;
  const KNEE = 4;

  const MODES = {
    wide: {
      name: 'Wideband',
      note: 'The whole signal dips on each sibilant, as the classic units do. Natural on a single voice.'
    },
    split: {
      name: 'Split band',
      note: 'Only what lies above the crossover is turned down; the body of the sound is left alone.'
    },
    bell: {
      name: 'Dynamic bell',
      note: 'Only a bell around the frequency dips: the narrowest cut, for one harsh spot.'
    }
  };

  // Second-order designs, normalised by a0: [b0, b1, b2, a1, a2]. The audio
  // thread passes `out` so that redesigning while a setting glides allocates
  // nothing.
  function coef(type, f, q, fs, out) {
    const c5 = out || new Array(5);
    const w = TAU * Math.min(Math.max(f, 5), 0.45 * fs) / fs;
    const cs = Math.cos(w);
    const alpha = Math.sin(w) / (2 * Math.max(q, 0.05));
    const a0 = 1 + alpha;
    if (type === 'lowpass') {
      c5[0] = (1 - cs) / 2; c5[1] = 1 - cs; c5[2] = (1 - cs) / 2;
    } else if (type === 'highpass') {
      c5[0] = (1 + cs) / 2; c5[1] = -(1 + cs); c5[2] = (1 + cs) / 2;
    } else {
      c5[0] = alpha; c5[1] = 0; c5[2] = -alpha;
    }
    c5[3] = -2 * cs;
    c5[4] = 1 - alpha;
    for (let i = 0; i < 5; i++) c5[i] /= a0;
    return c5;
  }

  function resp(c, f, fs) {
    const w = TAU * f / fs;
    const c1 = Math.cos(w), s1 = Math.sin(w), c2 = Math.cos(2 * w), s2 = Math.sin(2 * w);
    const nr = c[0] + c[1] * c1 + c[2] * c2, ni = -c[1] * s1 - c[2] * s2;
    const dr = 1 + c[3] * c1 + c[4] * c2, di = -c[3] * s1 - c[4] * s2;
    const d = dr * dr + di * di;
    return [(nr * dr + ni * di) / d, (ni * dr - nr * di) / d];
  }

  function mag(c, f, fs) {
    const r = resp(c, f, fs);
    return Math.hypot(r[0], r[1]);
  }

  function lowerEdge(f, w) {
    return f * Math.pow(2, -w / 2);
  }

  function upperEdge(f, w) {
    return Math.min(20000, f * Math.pow(2, w / 2));
  }

  function edges(f, w) {
    return [lowerEdge(f, w), upperEdge(f, w)];
  }

  // Two high-passes make a fourth-order Butterworth below the band, the
  // low-pass a second-order slope above it; norm makes the band's middle read 0 dB.
  // The audio thread passes `out` ({ h1, h2, lp, norm }) to redesign in place.
  function detector(f, w, fs, out) {
    const d = out || { h1: new Array(5), h2: new Array(5), lp: new Array(5), norm: 1 };
    const lower = lowerEdge(f, w);
    coef('highpass', lower, 0.5411961, fs, d.h1);
    coef('highpass', lower, 1.3065630, fs, d.h2);
    coef('lowpass', upperEdge(f, w), Math.SQRT1_2, fs, d.lp);
    const fm = Math.min(f, 0.45 * fs);
    d.norm = 1 / Math.max(1e-6, mag(d.h1, fm, fs) * mag(d.h2, fm, fs) * mag(d.lp, fm, fs));
    return d;
  }

  function detDb(d, f, fs) {
    const m = mag(d.h1, f, fs) * mag(d.h2, f, fs) * mag(d.lp, f, fs) * d.norm;
    return 20 * Math.log10(m + 1e-9);
  }

  function crossover(f, w) {
    return lowerEdge(f, w);
  }

  function bellQ(w) {
    const k = Math.pow(2, w);
    return Math.sqrt(k) / (k - 1);
  }

  function reduce(over, range) {
    if (!(over > 0)) return 0;
    const dB = over < KNEE ? over * over / (2 * KNEE) : over - KNEE / 2;
    return Math.min(dB, range);
  }

  // The crossover's two sections (each runs twice) and the bell's band-pass;
  // `out` ({ lo, hi, bp }) as for the detector.
  function shaping(f, w, fs, out) {
    const s = out || { lo: new Array(5), hi: new Array(5), bp: new Array(5) };
    const x = crossover(f, w);
    coef('lowpass', x, Math.SQRT1_2, fs, s.lo);
    coef('highpass', x, Math.SQRT1_2, fs, s.hi);
    coef('bandpass', f, bellQ(w), fs, s.bp);
    return s;
  }

  // Split band's two fourth-order bands are in phase, so their magnitudes add;
  // each section runs twice, hence the squares.
  function response(mode, sh, red, f, fs) {
    const g = Math.pow(10, -red / 20);
    if (mode === 'split') {
      const lo = mag(sh.lo, f, fs), hi = mag(sh.hi, f, fs);
      return 20 * Math.log10(lo * lo + g * hi * hi + 1e-9);
    }
    if (mode === 'bell') {
      const r = resp(sh.bp, f, fs);
      const re = 1 - (1 - g) * r[0], im = (1 - g) * r[1];
      return 20 * Math.log10(Math.sqrt(re * re + im * im) + 1e-9);
    }
    return -red;
  }

  function bandFreq(j) {
    return 20 * Math.pow(1000, (j + 0.5) / 64);
  }

  return {
    MODES, BANDS: 64, KNEE,
    coef, resp, mag, edges, detector, detDb, crossover, bellQ, reduce, shaping, response, bandFreq
  };
}

function velloranZuzovWorklet(B, M, S) {
  // The de-esser's own settings, from the settings table S the page passes in (the catalogue's ranges and defaults,
  // choices by their keys), and the face's listen; the frame adds mix, out and bypass with its own ranges.
  const FRAME_OWN = ['mix', 'out', 'bypass'];
  const SETTINGS = { listen: { options: ['off', 'cut', 'band'], def: 'off' } };
  for (const s of S.settings) {
    if (FRAME_OWN.includes(s.id)) continue;
    SETTINGS[s.id] = s.kind === 'choice'
      ? { options: s.keys.slice(), def: s.keys[s.def] }
      : { min: s.min, max: s.max, def: s.def };
  }

  // The coefficient row: six filters of five coefficients and the side-chain's
  // normalising factor, slid as a whole while frequency or width glide.
  const H1 = 0, H2 = 5, LP = 10, LO = 15, HI = 20, BP = 25, NORM = 30, ROW = 31;
  // Each channel's filter memories, [x1, x2, y1, y2] each.
  const ZH1 = 0, ZH2 = 4, ZLP = 8, ZL1 = 12, ZL2 = 16, ZG1 = 20, ZG2 = 24, ZBP = 28, ZLEN = 32;
  const DECIBELS_PER_LN = 10 / Math.LN10; // power ratio to dB
  const NEPERS_PER_DECIBEL = 0.1151292546; // ln 10 / 20: gain = e^(-dB x this)
  const QUIET_REDUCTION = 1e-4; // dB below which the gain is exactly 1
  const SILENT_LEVEL = -70; // dB below which a relative reading falls away
  const SILENT_POWER = 1e-7; // the same as a power
  // While frequency or width glide, the filters are redesigned once the glide
  // has moved this far from the design in force (natural log of the
  // frequency, about 3.5 cents; octaves of width), and when it arrives.
  const REDESIGN_STEP = 0.002;
  const BLOCK = 128; // the block size the band and gain buffers start at

  // Direct form I, because the coefficients slide under a running signal.
  function df1(c, o, z, zo, x) {
    const y = c[o] * x + c[o + 1] * z[zo] + c[o + 2] * z[zo + 1] - c[o + 3] * z[zo + 2] - c[o + 4] * z[zo + 3];
    z[zo + 1] = z[zo];
    z[zo] = x;
    z[zo + 3] = z[zo + 2];
    z[zo + 2] = y;
    return y;
  }

  function glide(a, b, k, eps) {
    const v = a + (b - a) * k;
    return Math.abs(b - v) < eps ? b : v;
  }

  function lerp(from, to, t) {
    return from + (to - from) * t;
  }

  // Levels and reductions that are not numbers, ran away or sank below
  // anything audible start again from 0.
  function keep(v) {
    return B.tiny(v) || !(Math.abs(v) < 1e9) ? 0 : v;
  }

  // The look-ahead's whole samples: the nearest, a half to the even one, as the
  // plug-in rounds the latency that hosts and saved projects rely on.
  function nearestEven(x) {
    const r = Math.round(x);
    return r - x === 0.5 && r % 2 !== 0 ? r - 1 : r;
  }

  // Slides the row's entries [from, to) between the previous design and the
  // new one; t runs to 1 at the block's last sample.
  function slide(row, was, now, from, to, t) {
    for (let j = from; j < to; j++) row[j] = was[j] + (now[j] - was[j]) * t;
  }

  // The design's filters in the row's order.
  function writeRow(detector, shaping, row) {
    row.set(detector.h1, H1);
    row.set(detector.h2, H2);
    row.set(detector.lp, LP);
    row.set(shaping.lo, LO);
    row.set(shaping.hi, HI);
    row.set(shaping.bp, BP);
    row[NORM] = detector.norm;
  }

  // One channel's filter memories, levels, reduction and hold ring, and this
  // block's side-chain band and gains.
  function channel(holdLength) {
    return {
      z: new Float64Array(ZLEN), // filter memories at the Z offsets
      bandPower: 0, // smoothed band power
      fullPower: 0, // smoothed whole-signal power
      fullLevel: 0, // whole-signal level: rises at once, falls slowly
      reduction: 0, // reduction in force, dB
      holdValues: new Float64Array(holdLength), holdTimes: new Float64Array(holdLength), holdHead: 0, holdTail: 0,
      band: new Float64Array(BLOCK), // the side-chain's band, sample by sample
      gain: new Float64Array(BLOCK) // the gain the sound takes, sample by sample
    };
  }

  // The largest value of the last `window` + 1 samples, as a monotonic queue:
  // each value enters once and leaves once. The sound runs `window` samples
  // behind the detector, so the reduction starts before a sibilant and
  // outlasts it just enough.
  function hold(ch, value, now, window, mask) {
    const values = ch.holdValues, times = ch.holdTimes;
    let tail = ch.holdTail;
    while (tail !== ch.holdHead && values[(tail - 1) & mask] <= value) tail = (tail - 1) & mask;
    values[tail] = value;
    times[tail] = now;
    tail = (tail + 1) & mask;
    let head = ch.holdHead;
    while (times[head] < now - window) head = (head + 1) & mask;
    ch.holdHead = head;
    ch.holdTail = tail;
    return values[head];
  }

  // Relative detection judges the band against the whole signal's slow level,
  // so a vowel sits well down whatever the voice's level; below -70 dB the
  // reading falls away with the level. `power` is the band's, 2 band + 1e-12
  // (the 2 makes a sine in the middle of the band read its peak level).
  function reading(power, full, relative) {
    if (!relative) return DECIBELS_PER_LN * Math.log(power);
    let r = Math.min(DECIBELS_PER_LN * Math.log(power / (2 * full + 1e-12)), 0);
    if (power < SILENT_POWER) r += DECIBELS_PER_LN * Math.log(power) - SILENT_LEVEL;
    return r;
  }

  // The same reading as a power ratio, before its logarithm. Its peak is the
  // detector's display value, and at or under the gate the knee asks for
  // nothing: most samples of speech need no logarithm.
  function score(power, full, relative) {
    if (!relative) return power;
    // The band's own power, without the guard: on digital silence the two guards
    // alone would make band and whole signal equal.
    const ratio = (power - 1e-12) / (2 * full + 1e-12);
    const r = ratio > 1 ? 1 : ratio;
    return power < SILENT_POWER ? r * (power / SILENT_POWER) : r;
  }

  // The reduction in dB the detector asks for at one sample.
  function demand(power, powerScore, full, b, threshold, range) {
    if (powerScore <= b.gate) return 0;
    return M.reduce(reading(power, full, b.relative) - threshold, range);
  }

  // The mode and listen shares and the bypass as they stand at t.
  function sharesAt(b, t, s) {
    s.split = lerp(b.splitFrom, b.splitTo, t);
    s.bell = lerp(b.bellFrom, b.bellTo, t);
    s.listenCut = lerp(b.listenCutFrom, b.listenCutTo, t);
    s.listenBand = lerp(b.listenBandFrom, b.listenBandTo, t);
    s.listening = s.listenCut + s.listenBand;
    s.bypass = lerp(b.bypassFrom, b.bypassTo, t);
    s.wide = 1 - s.split - s.bell;
  }

  // The sound of one channel for one sample: every mode and listen path is
  // computed and weighted by its share, so switching crossfades and never
  // restarts a filter. Writes the wet sample and the reference the frame blends with.
  function soundAt(z, row, dry, wet, i, g, band, s) {
    const x = dry[i];
    const lo = df1(row, LO, z, ZL2, df1(row, LO, z, ZL1, x));
    const hi = df1(row, HI, z, ZG2, df1(row, HI, z, ZG1, x));
    const bpv = df1(row, BP, z, ZBP, x);
    const ref = x + s.split * (lo + hi - x);
    const out = s.wide * x * g + s.split * (lo + g * hi) + s.bell * (x - (1 - g) * bpv);
    const fin = out + s.listenCut * (ref - out - out) + s.listenBand * (band - out);
    // While listening the mix has nothing to blend with; when bypassed the untouched signal is the true input.
    const dref = ref + s.listening * (fin - ref);
    dry[i] = dref + s.bypass * (x - dref);
    wet[i] = fin;
  }

  class VelloranZuzov extends B.VelloranProcessor {
    constructor(options) {
      super(SETTINGS, options);
    }

    start() {
      const fs = this.fs;
      let length = 16;
      while (length < Math.ceil(0.01 * fs) + 4) length *= 2;
      this.holdMask = length - 1;
      this.channels = [channel(length), channel(length)];
      this.cWas = new Float64Array(ROW);
      this.cNow = new Float64Array(ROW);
      this.row = new Float64Array(ROW);
      for (const at of [H1, H2, LP, LO, HI, BP]) this.cNow[at] = 1;
      this.detector = { h1: new Float64Array(5), h2: new Float64Array(5), lp: new Float64Array(5), norm: 1 };
      this.shaping = { lo: new Float64Array(5), hi: new Float64Array(5), bp: new Float64Array(5) };
      // What one block holds fixed, and the start and end values of what glides across it.
      this.block = {
        moving: false, relative: true,
        thresholdFrom: 0, thresholdTo: 0, rangeFrom: 0, rangeTo: 0,
        splitFrom: 0, splitTo: 0, bellFrom: 0, bellTo: 0,
        listenCutFrom: 0, listenCutTo: 0, listenBandFrom: 0, listenBandTo: 0, keyFrom: 0, keyTo: 0,
        bypassFrom: 0, bypassTo: 0,
        releaseShare: 0, gate: 0, link: 0, window: 0,
        reductionPeak: 0, readingPeak: -120
      };
      this.shares = { split: 0, bell: 0, listenCut: 0, listenBand: 0, listening: 0, bypass: 0, wide: 1 };
      this.reset();
      this.init = false;
      this.designed = false;
      this.logFreq = 0;
      this.width = 0;
      this.logFreqDesigned = -1;
      this.widthDesigned = -1;
      this.threshold = this.range = this.split = this.bell = this.listenCut = this.listenBand = this.keyShare = 0;
      // What the detector listens to while the key is heard (the key, or the input crossfading into it).
      this.heardL = new Float64Array(BLOCK);
      this.heardR = new Float64Array(BLOCK);
      this.startAnalysis();
      // Per-sample shares of the 1 ms reading, the whole signal's fall and the attack.
      this.readingShare = 1 - Math.exp(-1 / (0.001 * fs));
      this.fullShare = 1 - Math.exp(-1 / (0.05 * fs));
      this.attackShare = 1 - Math.exp(-1 / (0.0005 * fs));
    }

    reset() {
      for (const ch of this.channels) {
        ch.z.fill(0);
        ch.bandPower = ch.fullPower = ch.fullLevel = ch.reduction = 0;
        ch.holdHead = ch.holdTail = 0;
      }
      this.holdClock = 0;
      this.reductionPeak = 0;
      this.readingPeak = -120;
      this.redL = 0;
      this.redR = 0;
    }

    latencyFor(p) {
      return nearestEven(p.look * this.fs / 1000);
    }

    // Three passes over the block, both channels side by side, as the plug-in
    // runs them: the detector's band of the undelayed input (or key), the
    // detector and gain computer sample by sample, then the delayed sound
    // through the modes.
    run(L, R, n) {
      const b = this.beginBlock(n);
      const ring = this.ring, ringMask = this.N - 1;
      let at = this.rpos;
      for (let i = 0; i < n; i++) {
        ring[at] = (L[i] + R[i]) / 2;
        at = (at + 1) & ringMask;
      }
      this.rpos = at;
      let heardL = L, heardR = R;
      if (b.keyFrom !== 0 || b.keyTo !== 0) {
        heardL = this.heardL;
        heardR = this.heardR;
        this.heard(b, L, R, n);
      }
      this.sideChain(b, heardL, heardR, n);
      this.gains(b, heardL, heardR, n);
      this.sound(b, L, R, n);
      this.endBlock(b, n);
    }

    // The detector's input while the key is heard: the key, or the input
    // crossfading into it (or back).
    heard(b, L, R, n) {
      const sideL = this.sideL, sideR = this.sideR, outL = this.heardL, outR = this.heardR;
      const whole = b.keyFrom === 1 && b.keyTo === 1;
      for (let i = 0; i < n; i++) {
        if (whole) {
          outL[i] = sideL[i];
          outR[i] = sideR[i];
        } else {
          const s = lerp(b.keyFrom, b.keyTo, (i + 1) / n);
          outL[i] = L[i] + s * (sideL[i] - L[i]);
          outR[i] = R[i] + s * (sideR[i] - R[i]);
        }
      }
    }

    // Glides the settings by one block and fills the block record; redesigns
    // the filters when frequency or width have moved.
    beginBlock(n) {
      const p = this.p, fs = this.fs, b = this.block;
      const k = 1 - Math.exp(-n / (0.02 * fs));
      const split = p.mode === 'split' ? 1 : 0, bell = p.mode === 'bell' ? 1 : 0;
      const listenCut = p.listen === 'cut' ? 1 : 0, listenBand = p.listen === 'band' ? 1 : 0;
      const logFreq = Math.log(p.freq);
      // The key is heard when chosen and its input is connected for this block.
      const key = p.key === 'sidechain' && this.hasSide ? 1 : 0;
      if (!this.init) {
        this.init = true;
        this.logFreq = logFreq;
        this.width = p.width;
        this.threshold = p.thr;
        this.range = p.range;
        this.split = split;
        this.bell = bell;
        this.listenCut = listenCut;
        this.listenBand = listenBand;
        this.keyShare = key;
      }
      this.logFreq = glide(this.logFreq, logFreq, k, 1e-4);
      this.width = glide(this.width, p.width, k, 1e-4);

      b.relative = p.detect === 'relative';
      b.moving = false;
      const away = this.logFreq !== this.logFreqDesigned || this.width !== this.widthDesigned;
      const arrived = this.logFreq === logFreq && this.width === p.width;
      if (!this.designed || (away && arrived) || Math.abs(this.logFreq - this.logFreqDesigned) >= REDESIGN_STEP ||
        Math.abs(this.width - this.widthDesigned) >= REDESIGN_STEP) {
        b.moving = this.designed;
        this.redesign();
      }

      // Each gliding value's move across this block: its start and end values.
      b.thresholdFrom = this.threshold;
      b.thresholdTo = this.threshold = glide(this.threshold, p.thr, k, 1e-3);
      b.rangeFrom = this.range;
      b.rangeTo = this.range = glide(this.range, p.range, k, 1e-3);
      b.splitFrom = this.split;
      b.splitTo = this.split = glide(this.split, split, k, 1e-4);
      b.bellFrom = this.bell;
      b.bellTo = this.bell = glide(this.bell, bell, k, 1e-4);
      b.listenCutFrom = this.listenCut;
      b.listenCutTo = this.listenCut = glide(this.listenCut, listenCut, k, 1e-4);
      b.listenBandFrom = this.listenBand;
      b.listenBandTo = this.listenBand = glide(this.listenBand, listenBand, k, 1e-4);
      b.keyFrom = this.keyShare;
      b.keyTo = this.keyShare = glide(this.keyShare, key, k, 1e-4);
      b.bypassFrom = this.byp;
      b.bypassTo = this.glide(this.byp, this.bypassTarget(), n); // where the frame's share arrives after this block

      b.releaseShare = 1 - Math.exp(-1 / (p.rel * fs / 1000));
      // A reading at or under the lower threshold end as a power ratio is at or
      // under the threshold throughout the block.
      b.gate = Math.exp(Math.min(b.thresholdFrom, b.thresholdTo) / DECIBELS_PER_LN);
      b.link = p.link / 100;
      b.window = Math.min(this.lat, this.holdMask - 1);
      b.reductionPeak = 0;
      b.readingPeak = -120;

      const channels = this.channels;
      if (channels[0].band.length < n) {
        for (const ch of channels) {
          ch.band = new Float64Array(n);
          ch.gain = new Float64Array(n);
        }
        this.heardL = new Float64Array(n);
        this.heardR = new Float64Array(n);
      }
      return b;
    }

    // The filters of the gliding frequency and width, designed once into the
    // row; the previous row is kept for the coefficients to slide from.
    redesign() {
      const fs = this.fs, f = Math.exp(this.logFreq), w = this.width;
      M.detector(f, w, fs, this.detector);
      M.shaping(f, w, fs, this.shaping);
      this.cWas.set(this.cNow);
      writeRow(this.detector, this.shaping, this.cNow);
      if (!this.designed) this.cWas.set(this.cNow);
      this.logFreqDesigned = this.logFreq;
      this.widthDesigned = this.width;
      this.designed = true;
    }

    // The side-chain's band of the undelayed input.
    sideChain(b, L, R, n) {
      const left = this.channels[0], right = this.channels[1];
      const zl = left.z, zr = right.z, bandL = left.band, bandR = right.band;
      const cWas = this.cWas, cNow = this.cNow, row = b.moving ? this.row : cNow;
      for (let i = 0; i < n; i++) {
        if (b.moving) {
          const t = (i + 1) / n;
          slide(row, cWas, cNow, H1, LO, t);
          slide(row, cWas, cNow, NORM, ROW, t);
        }
        const norm = row[NORM];
        bandL[i] = df1(row, LP, zl, ZLP, df1(row, H2, zl, ZH2, df1(row, H1, zl, ZH1, L[i]))) * norm;
        bandR[i] = df1(row, LP, zr, ZLP, df1(row, H2, zr, ZH2, df1(row, H1, zr, ZH1, R[i]))) * norm;
      }
    }

    // The detector and gain computer: the band's power and the whole signal's
    // level, the reduction asked for, linked across the channels, held over
    // the look-ahead, through attack and release into each sample's gain.
    gains(b, L, R, n) {
      const left = this.channels[0], right = this.channels[1];
      const readingShare = this.readingShare, fullShare = this.fullShare;
      const attack = this.attackShare, release = b.releaseShare;
      const relative = b.relative, link = b.link, window = b.window, mask = this.holdMask;
      const bandL = left.band, bandR = right.band, gainL = left.gain, gainR = right.gain;
      let clock = this.holdClock, scorePeak = 0, reductionPeak = 0;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        const xl = L[i], xr = R[i], sl = bandL[i], sr = bandR[i];
        left.bandPower += readingShare * (sl * sl - left.bandPower);
        right.bandPower += readingShare * (sr * sr - right.bandPower);
        left.fullPower += readingShare * (xl * xl - left.fullPower);
        right.fullPower += readingShare * (xr * xr - right.fullPower);
        // The whole signal's level rises at once and falls slowly.
        left.fullLevel = left.fullPower > left.fullLevel
          ? left.fullPower : left.fullLevel + fullShare * (left.fullPower - left.fullLevel);
        right.fullLevel = right.fullPower > right.fullLevel
          ? right.fullPower : right.fullLevel + fullShare * (right.fullPower - right.fullLevel);

        const powerL = 2 * left.bandPower + 1e-12, powerR = 2 * right.bandPower + 1e-12;
        const scoreL = score(powerL, left.fullLevel, relative), scoreR = score(powerR, right.fullLevel, relative);
        scorePeak = Math.max(scorePeak, scoreL, scoreR);
        const threshold = lerp(b.thresholdFrom, b.thresholdTo, t), range = lerp(b.rangeFrom, b.rangeTo, t);
        let demandL = demand(powerL, scoreL, left.fullLevel, b, threshold, range);
        let demandR = demand(powerR, scoreR, right.fullLevel, b, threshold, range);
        const most = Math.max(demandL, demandR);
        demandL += link * (most - demandL);
        demandR += link * (most - demandR);

        // The sound is a look-ahead late: hold what the detector asks for until that sound has gone out.
        if (window > 0) {
          clock += 1;
          demandL = hold(left, demandL, clock, window, mask);
          demandR = hold(right, demandR, clock, window, mask);
        }

        left.reduction += (demandL > left.reduction ? attack : release) * (demandL - left.reduction);
        right.reduction += (demandR > right.reduction ? attack : release) * (demandR - right.reduction);
        gainL[i] = left.reduction > QUIET_REDUCTION ? Math.exp(-left.reduction * NEPERS_PER_DECIBEL) : 1;
        gainR[i] = right.reduction > QUIET_REDUCTION ? Math.exp(-right.reduction * NEPERS_PER_DECIBEL) : 1;
        reductionPeak = Math.max(reductionPeak, left.reduction, right.reduction);
      }
      this.holdClock = clock;
      b.reductionPeak = reductionPeak;
      b.readingPeak = Math.max(-120, DECIBELS_PER_LN * Math.log(scorePeak));
    }

    // The delayed sound through the modes and listen paths, into the wet
    // output and the frame's dry reference.
    sound(b, L, R, n) {
      const left = this.channels[0], right = this.channels[1];
      const bandL = left.band, bandR = right.band, gainL = left.gain, gainR = right.gain;
      const cWas = this.cWas, cNow = this.cNow, row = b.moving ? this.row : cNow;
      const dryL = this.dryL, dryR = this.dryR, s = this.shares;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        if (b.moving) slide(row, cWas, cNow, LO, NORM, t);
        sharesAt(b, t, s);
        soundAt(left.z, row, dryL, L, i, gainL[i], bandL[i], s);
        soundAt(right.z, row, dryR, R, i, gainR[i], bandR[i], s);
      }
    }

    // Cleans what the channels keep, settles the coefficients and gathers the
    // block's peaks for the next report.
    endBlock(b, n) {
      const channels = this.channels;
      if (b.window === 0) {
        for (const ch of channels) ch.holdHead = ch.holdTail = 0;
        this.holdClock = 0;
      }
      for (const ch of channels) {
        ch.bandPower = keep(ch.bandPower);
        ch.fullPower = keep(ch.fullPower);
        ch.fullLevel = keep(ch.fullLevel);
        ch.reduction = keep(ch.reduction);
        B.flush(ch.z);
      }
      if (b.moving) this.cWas.set(this.cNow);
      if (b.reductionPeak > this.reductionPeak) this.reductionPeak = b.reductionPeak;
      if (b.readingPeak > this.readingPeak) this.readingPeak = b.readingPeak;
      this.redL = channels[0].reduction;
      this.redR = channels[1].reduction;
      this.since += n;
    }

    // The input spectrum: N points of the undelayed mono input, Hann-windowed,
    // summed into 64 bands from 20 Hz to 20 kHz; a full-scale sine within one
    // band reads 1.
    startAnalysis() {
      const N = this.N = this.fs > 60000 ? 4096 : 2048;
      this.ring = new Float32Array(N);
      this.rpos = 0;
      this.re = new Float64Array(N);
      this.im = new Float64Array(N);
      this.win = new Float64Array(N);
      for (let i = 0; i < N; i++) this.win[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / N);
      this.cum = new Float64Array(N / 2 + 2);
      this.edge = new Float64Array(M.BANDS + 1);
      for (let j = 0; j <= M.BANDS; j++) {
        this.edge[j] = Math.min(N / 2, Math.max(0.5, 20 * Math.pow(1000, j / M.BANDS) * N / this.fs + 0.5));
      }
      this.bands = new Float32Array(M.BANDS);
      this.since = 0;
    }

    analyse() {
      const N = this.N, mask = N - 1, p = this.rpos;
      const re = this.re, im = this.im, win = this.win, ring = this.ring, cum = this.cum;
      for (let i = 0; i < N; i++) {
        re[i] = ring[(p + i) & mask] * win[i];
        im[i] = 0;
      }
      B.fft(re, im, false);
      const k = 16 / (N * N * 1.5);
      cum[0] = cum[1] = 0;
      for (let b = 1; b < N / 2; b++) cum[b + 1] = cum[b] + (re[b] * re[b] + im[b] * im[b]) * k;
      cum[N / 2 + 1] = cum[N / 2];
      let prev = this.cumAt(this.edge[0]);
      for (let j = 1; j <= M.BANDS; j++) {
        const v = this.cumAt(this.edge[j]);
        const d = v - prev;
        this.bands[j - 1] = d >= 0 ? d : 0;
        prev = v;
      }
    }

    cumAt(x) {
      const i0 = Math.floor(x);
      return this.cum[i0] + (x - i0) * (this.cum[i0 + 1] - this.cum[i0]);
    }

    // The spectrum is worked out at most sixty times a second of audio; in
    // between, the last one is sent again.
    report() {
      if (this.since >= this.fs / 60) {
        this.analyse();
        this.since = 0;
      }
      const r = {
        reduction: this.reductionPeak, redL: this.redL, redR: this.redR, det: this.readingPeak,
        spec: Array.from(this.bands)
      };
      this.reductionPeak = 0;
      this.readingPeak = -120;
      return r;
    }
  }

  registerProcessor('velloran-zuzov', VelloranZuzov);
}
