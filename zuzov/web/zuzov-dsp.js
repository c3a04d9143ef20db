'use strict';
/* The de-esser's twin for the pages, as two self-contained functions.

   velloranZuzovMath () returns the closed-form math the face draws with: the
   filter designs of the detector and of the three ways of reducing, their
   responses, the gain curve and the spectrum's band layout. It must give the
   same numbers as the native engine, since the face draws what the plug-in does.

   velloranZuzovWorklet (B, M) defines and registers the browser-preview
   processor "velloran-zuzov" on the worklet frame B with this math M.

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

  function edges(f, w) {
    return [f * Math.pow(2, -w / 2), Math.min(20000, f * Math.pow(2, w / 2))];
  }

  // Two high-passes make a fourth-order Butterworth below the band, the
  // low-pass a second-order slope above it; norm makes the band's middle read 0 dB.
  function detector(f, w, fs) {
    const e = edges(f, w);
    const h1 = coef('highpass', e[0], 0.5411961, fs);
    const h2 = coef('highpass', e[0], 1.3065630, fs);
    const lp = coef('lowpass', e[1], Math.SQRT1_2, fs);
    const fm = Math.min(f, 0.45 * fs);
    const norm = 1 / Math.max(1e-6, mag(h1, fm, fs) * mag(h2, fm, fs) * mag(lp, fm, fs));
    return { h1, h2, lp, norm };
  }

  function detDb(d, f, fs) {
    const m = mag(d.h1, f, fs) * mag(d.h2, f, fs) * mag(d.lp, f, fs) * d.norm;
    return 20 * Math.log10(m + 1e-9);
  }

  function crossover(f, w) {
    return f * Math.pow(2, -w / 2);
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

  function shaping(f, w, fs) {
    const x = crossover(f, w);
    return {
      lo: coef('lowpass', x, Math.SQRT1_2, fs),
      hi: coef('highpass', x, Math.SQRT1_2, fs),
      bp: coef('bandpass', f, bellQ(w), fs)
    };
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

function velloranZuzovWorklet(B, M) {
  // The de-esser's own settings; the frame adds mix, out and bypass.
  const SETTINGS = {
    mode: { options: ['wide', 'split', 'bell'], def: 'split' },
    detect: { options: ['relative', 'absolute'], def: 'relative' },
    listen: { options: ['off', 'cut', 'band'], def: 'off' },
    freq: { min: 2000, max: 12000, def: 6500 },
    width: { min: 0.3, max: 3, def: 1.2 },
    thr: { min: -60, max: 0, def: -14 },
    range: { min: 0, max: 24, def: 8 },
    rel: { min: 10, max: 500, def: 60 },
    look: { min: 0, max: 10, def: 2 },
    link: { min: 0, max: 100, def: 100 }
  };

  // The coefficient row: six filters of five coefficients and the side-chain's
  // normalising factor, slid as a whole while frequency or width glide.
  const H1 = 0, H2 = 5, LP = 10, LO = 15, HI = 20, BP = 25, NORM = 30, ROW = 31;
  // Each channel's filter memories, [x1, x2, y1, y2] each.
  const ZH1 = 0, ZH2 = 4, ZLP = 8, ZL1 = 12, ZL2 = 16, ZG1 = 20, ZG2 = 24, ZBP = 28, ZLEN = 32;
  const DB_PER_NEPER = 10 / Math.LN10;
  const DB_TO_NEPER = 0.1151292546;
  const SILENT_POWER = 1e-7; // -70 dB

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

  // Levels and reductions that are not numbers, ran away or sank below
  // anything audible start again from 0.
  function kept(v) {
    return B.tiny(v) || !(Math.abs(v) < 1e9) ? 0 : v;
  }

  function channel(holdLength) {
    return {
      z: new Float64Array(ZLEN), band: 0, fullS: 0, full: 0, red: 0,
      hv: new Float64Array(holdLength), hx: new Float64Array(holdLength), hh: 0, ht: 0
    };
  }

  // The largest target of the last W + 1 samples, as a monotonic queue: each
  // value enters once and leaves once. The sound runs W samples behind the
  // detector, so the reduction starts before a sibilant and outlasts it just enough.
  function hold(ch, t, now, W, mask) {
    const hv = ch.hv, hx = ch.hx;
    let e = ch.ht;
    while (e !== ch.hh && hv[(e - 1) & mask] <= t) e = (e - 1) & mask;
    hv[e] = t;
    hx[e] = now;
    e = (e + 1) & mask;
    let h = ch.hh;
    while (hx[h] < now - W) h = (h + 1) & mask;
    ch.hh = h;
    ch.ht = e;
    return hv[h];
  }

  // Relative detection judges the band against the whole signal's slow level,
  // so a vowel sits well down whatever the voice's level; below -70 dB the
  // reading falls away with the level. `power` is the band's, 2 band + 1e-12
  // (the 2 makes a sine in the middle of the band read its peak level).
  function reading(power, full, isRelative) {
    if (!isRelative) return DB_PER_NEPER * Math.log(power);
    let r = Math.min(DB_PER_NEPER * Math.log(power / (2 * full + 1e-12)), 0);
    if (power < SILENT_POWER) r += DB_PER_NEPER * Math.log(power) + 70;
    return r;
  }

  // The same reading as a power ratio, before its logarithm. Its peak is the
  // detector's display value, and at or under the threshold's own power the
  // knee asks for nothing: most samples of speech need no logarithm.
  function score(power, full, isRelative) {
    if (!isRelative) return power;
    // The band's own power, without the guard: on digital silence the two guards
    // alone would make band and whole signal equal.
    const ratio = (power - 1e-12) / (2 * full + 1e-12);
    const r = ratio > 1 ? 1 : ratio;
    return power < SILENT_POWER ? r * (power / SILENT_POWER) : r;
  }

  function target(power, full, isRelative, gate, th, rg) {
    if (score(power, full, isRelative) <= gate) return 0;
    return M.reduce(reading(power, full, isRelative) - th, rg);
  }

  // The sound of one channel for one sample: every mode and listen path is
  // computed and weighted by its share, so switching crossfades and never
  // restarts a filter. Writes the wet sample and the reference the frame blends with.
  function sound(z, row, dry, wet, i, g, s, sp, bl, lc, lb, byp) {
    const x = dry[i];
    const lo = df1(row, LO, z, ZL2, df1(row, LO, z, ZL1, x));
    const hi = df1(row, HI, z, ZG2, df1(row, HI, z, ZG1, x));
    const bpv = df1(row, BP, z, ZBP, x);
    const wd = 1 - sp - bl;
    const ref = x + sp * (lo + hi - x);
    const out = wd * x * g + sp * (lo + g * hi) + bl * (x - (1 - g) * bpv);
    const fin = out + lc * (ref - out - out) + lb * (s - out);
    const dref = ref + (lc + lb) * (fin - ref);
    dry[i] = dref + byp * (x - dref);
    wet[i] = fin;
  }

  class VelloranZuzov extends B.VelloranProcessor {
    constructor(options) {
      super(SETTINGS, options);
    }

    start() {
      const fs = this.fs;
      let hs = 16;
      while (hs < Math.ceil(0.01 * fs) + 4) hs *= 2;
      this.hmask = hs - 1;
      this.chans = [channel(hs), channel(hs)];
      this.cWas = new Float64Array(ROW);
      this.cNow = new Float64Array(ROW);
      this.row = new Float64Array(ROW);
      this.coefs = new Float64Array(5);
      for (const at of [H1, H2, LP, LO, HI, BP]) this.cNow[at] = 1;
      this.reset();
      this.init = false;
      this.designed = false;
      this.lf = 0;
      this.w = 0;
      this.lfUsed = -1;
      this.wUsed = -1;
      this.thr = this.range = this.sp = this.bl = this.lc = this.lb = 0;
      this.startAnalysis();
    }

    reset() {
      for (const ch of this.chans) {
        ch.z.fill(0);
        ch.band = ch.fullS = ch.full = ch.red = 0;
        ch.hh = ch.ht = 0;
      }
      this.now = 0;
      this.redPk = 0;
      this.detPk = -120;
      this.redL = 0;
      this.redR = 0;
    }

    latencyFor(p) {
      return Math.round(p.look * this.fs / 1000);
    }

    // A new design from the gliding frequency and width; tells whether the
    // coefficients are to slide from the previous one.
    design() {
      const fs = this.fs, f = Math.exp(this.lf), w = this.w;
      const row = this.cNow, c = this.coefs;
      const [lower, upper] = M.edges(f, w);
      const fm = Math.min(f, 0.45 * fs);
      this.cWas.set(row);
      row.set(M.coef('highpass', lower, 0.5411961, fs, c), H1);
      let gain = M.mag(c, fm, fs);
      row.set(M.coef('highpass', lower, 1.3065630, fs, c), H2);
      gain *= M.mag(c, fm, fs);
      row.set(M.coef('lowpass', upper, Math.SQRT1_2, fs, c), LP);
      gain *= M.mag(c, fm, fs);
      row[NORM] = 1 / Math.max(1e-6, gain);
      row.set(M.coef('lowpass', lower, Math.SQRT1_2, fs, c), LO);
      row.set(M.coef('highpass', lower, Math.SQRT1_2, fs, c), HI);
      row.set(M.coef('bandpass', f, M.bellQ(w), fs, c), BP);
      const moving = this.designed;
      if (!moving) this.cWas.set(row);
      this.lfUsed = this.lf;
      this.wUsed = this.w;
      this.designed = true;
      return moving;
    }

    run(L, R, n) {
      const p = this.p, fs = this.fs;
      const k = 1 - Math.exp(-n / (0.02 * fs));
      const split = p.mode === 'split' ? 1 : 0, bell = p.mode === 'bell' ? 1 : 0;
      const cut = p.listen === 'cut' ? 1 : 0, bandOn = p.listen === 'band' ? 1 : 0;
      const lnF = Math.log(p.freq);
      if (!this.init) {
        this.init = true;
        this.lf = lnF; this.w = p.width; this.thr = p.thr; this.range = p.range;
        this.sp = split; this.bl = bell; this.lc = cut; this.lb = bandOn;
      }
      this.lf = glide(this.lf, lnF, k, 1e-4);
      this.w = glide(this.w, p.width, k, 1e-4);
      const moving = this.lf !== this.lfUsed || this.w !== this.wUsed || !this.designed ? this.design() : false;
      const th0 = this.thr, th1 = this.thr = glide(th0, p.thr, k, 1e-3);
      const rg0 = this.range, rg1 = this.range = glide(rg0, p.range, k, 1e-3);
      const sp0 = this.sp, sp1 = this.sp = glide(sp0, split, k, 1e-4);
      const bl0 = this.bl, bl1 = this.bl = glide(bl0, bell, k, 1e-4);
      const lc0 = this.lc, lc1 = this.lc = glide(lc0, cut, k, 1e-4);
      const lb0 = this.lb, lb1 = this.lb = glide(lb0, bandOn, k, 1e-4);
      const by0 = this.byp, by1 = this.glide(by0, this.bypassTarget(), n);
      const aDet = 1 - Math.exp(-1 / (0.001 * fs));
      const aFull = 1 - Math.exp(-1 / (0.05 * fs));
      const aAtt = 1 - Math.exp(-1 / (0.0005 * fs));
      const aRel = 1 - Math.exp(-1 / (p.rel * fs / 1000));
      const link = p.link / 100;
      const isRelative = p.detect === 'relative';
      const mask = this.hmask, W = Math.min(this.lat, mask - 1);
      const A = this.chans[0], C = this.chans[1], zA = A.z, zC = C.z;
      const cw = this.cWas, cn = this.cNow, row = moving ? this.row : cn;
      const dL = this.dryL, dR = this.dryR, ring = this.ring, rmask = this.N - 1;
      const gate = Math.exp(Math.min(th0, th1) / DB_PER_NEPER);
      let rpos = this.rpos, now = this.now, redPkB = 0, detScore = 0;
      for (let i = 0; i < n; i++) {
        const t = (i + 1) / n;
        if (moving) for (let j = 0; j < ROW; j++) row[j] = cw[j] + (cn[j] - cw[j]) * t;
        const xl = L[i], xr = R[i];
        ring[rpos] = (xl + xr) / 2;
        rpos = (rpos + 1) & rmask;
        const norm = row[NORM];
        const sL = df1(row, LP, zA, ZLP, df1(row, H2, zA, ZH2, df1(row, H1, zA, ZH1, xl))) * norm;
        const sR = df1(row, LP, zC, ZLP, df1(row, H2, zC, ZH2, df1(row, H1, zC, ZH1, xr))) * norm;
        A.band += aDet * (sL * sL - A.band);
        C.band += aDet * (sR * sR - C.band);
        A.fullS += aDet * (xl * xl - A.fullS);
        C.fullS += aDet * (xr * xr - C.fullS);
        A.full = A.fullS > A.full ? A.fullS : A.full + aFull * (A.fullS - A.full);
        C.full = C.fullS > C.full ? C.fullS : C.full + aFull * (C.fullS - C.full);
        const pL = 2 * A.band + 1e-12, pR = 2 * C.band + 1e-12;
        detScore = Math.max(detScore, score(pL, A.full, isRelative), score(pR, C.full, isRelative));
        const th = th0 + (th1 - th0) * t, rg = rg0 + (rg1 - rg0) * t;
        let tL = target(pL, A.full, isRelative, gate, th, rg);
        let tR = target(pR, C.full, isRelative, gate, th, rg);
        const tm = Math.max(tL, tR);
        tL += link * (tm - tL);
        tR += link * (tm - tR);
        if (W > 0) {
          now += 1;
          tL = hold(A, tL, now, W, mask);
          tR = hold(C, tR, now, W, mask);
        }
        A.red += (tL > A.red ? aAtt : aRel) * (tL - A.red);
        C.red += (tR > C.red ? aAtt : aRel) * (tR - C.red);
        const gL = A.red > 1e-4 ? Math.exp(-A.red * DB_TO_NEPER) : 1;
        const gR = C.red > 1e-4 ? Math.exp(-C.red * DB_TO_NEPER) : 1;
        redPkB = Math.max(redPkB, A.red, C.red);
        const sp = sp0 + (sp1 - sp0) * t, bl = bl0 + (bl1 - bl0) * t;
        const lc = lc0 + (lc1 - lc0) * t, lb = lb0 + (lb1 - lb0) * t;
        const byp = by0 + (by1 - by0) * t;
        sound(zA, row, dL, L, i, gL, sL, sp, bl, lc, lb, byp);
        sound(zC, row, dR, R, i, gR, sR, sp, bl, lc, lb, byp);
      }
      const detPkB = Math.max(-120, DB_PER_NEPER * Math.log(detScore));
      this.now = now;
      if (W === 0) {
        A.hh = A.ht = C.hh = C.ht = 0;
        this.now = 0;
      }
      for (const ch of this.chans) {
        ch.band = kept(ch.band);
        ch.fullS = kept(ch.fullS);
        ch.full = kept(ch.full);
        ch.red = kept(ch.red);
        B.flush(ch.z);
      }
      if (moving) cw.set(cn);
      if (redPkB > this.redPk) this.redPk = redPkB;
      if (detPkB > this.detPk) this.detPk = detPkB;
      this.redL = A.red;
      this.redR = C.red;
      this.rpos = rpos;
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
        reduction: this.redPk, redL: this.redL, redR: this.redR, det: this.detPk,
        spec: Array.from(this.bands)
      };
      this.redPk = 0;
      this.detPk = -120;
      return r;
    }
  }

  registerProcessor('velloran-zuzov', VelloranZuzov);
}
