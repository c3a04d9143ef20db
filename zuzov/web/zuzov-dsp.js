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
