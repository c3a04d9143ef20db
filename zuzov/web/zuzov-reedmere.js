/*
 * Reedmere, the reed scene in Zuzov Lite's face: a reed marsh at the edge of a
 * dark wood at the last light of the day. Each reed stands at its own
 * frequency between 1 and 16 kHz; the input spectrum is the wind that bends
 * it, the reduction settles the reeds above the crossover and gathers a pale
 * mist (the hush) at their feet, and the detector's reading against the
 * threshold sends whispers across the marsh and brightens a column of light
 * over the detection band.
 *
 * The scene comes in parts that can be read one at a time:
 *   - the marsh: where the trees, the ridge and the reeds stand, seeded, made once per size;
 *   - following: how the scene's moving state follows the engine's held values, frame by frame;
 *   - poses: where and how strongly each drawn thing shows for the present state (light, mist band,
 *     ripple, hush, each reed's stem, leaf and head, whisper). Painting and change-tracking both read
 *     them, so what is drawn and what is tracked cannot drift apart;
 *   - painting: the layers, back to front, from the poses;
 *   - change-tracking: what a viewer could see change since the last paint, and the rectangle to repaint.
 *
 * The one global, ZuzovReedmere (canvas, src, widthOct), makes a scene on a canvas; src gives the held values
 * (`cur`), whether sound is playing (`playing`) and the knob values (`v`), and may give its own `random`; widthOct
 * is the detection width in octaves, or a function of the knob values that reads it at every frame (a face whose
 * Width moves).
 * All of it runs on the page's main thread, in the animation frame the face calls it from.
 */
'use strict';

var ZuzovReedmere = (function () {
  const M = velloranZuzovMath();
  const clamp = Velloran.clamp;
  const BANDS = 64;
  const F0 = 1000;
  const F1 = 16000;
  const PAD = 34;
  const MAX_WHISPERS = 60;
  const LABELS = [1000, 2000, 4000, 8000, 16000];
  const DASH = '\u2014';
  const ROWS = [
    { n: 34, base: 44, hMin: 92, hMax: 150, tone: 0.35, w: 1.5 },
    { n: 30, base: 36, hMin: 112, hMax: 182, tone: 0.65, w: 2 },
    { n: 22, base: 28, hMin: 130, hMax: 206, tone: 1, w: 2.5 }
  ];

  const TREE_FOOT = 18;   // the trunks stand this far below the horizon, where the bank hides their feet

  // smoothstep; with a above b it falls instead of rising
  function smooth(a, b, x) {
    const q = clamp((x - a) / (b - a), 0, 1);
    return q * q * (3 - 2 * q);
  }

  function rgba(r, g, b, al) {
    return 'rgba(' + r + ',' + g + ',' + b + ',' + al + ')';
  }

  // ---- the marsh ----------------------------------------------------------------------------------------------

  // The scene's size in design pixels, its pixel ratio and the lines everything stands on.
  function makeView(w, h, ratio) {
    return { W: w, H: h, ratio: ratio, horizon: 0.56 * h, wy: h - 52 };
  }

  function xOf(view, f) {
    return PAD + (view.W - 2 * PAD) * Math.log(f / F0) / Math.log(F1 / F0);
  }

  function fOf(view, x) {
    return F0 * Math.pow(F1 / F0, (x - PAD) / (view.W - 2 * PAD));
  }

  // The minimal standard Lehmer generator, restarted at every build so the
  // marsh stands where it stood.
  function generator(seed) {
    let s = seed;
    return function () {
      s = s * 16807 % 2147483647;
      return s / 2147483647;
    };
  }

  // The ridge and the reeds have a fixed number of draws and come first, so
  // they are the same at every width; the trees, whose count follows the
  // width, take the draws after them.
  function makeMarsh(view) {
    const W = view.W;
    const H = view.H;
    const r = generator(4242);
    const ridge = [];
    const reeds = [];
    const trees = [];
    for (let i = 0; i <= 48; i++) {
      const r1 = r();
      ridge.push(0.5 + 0.5 * Math.sin(0.9 * i + 2.2 * r1) * r());
    }
    ROWS.forEach(function (row) {
      for (let k = 0; k < row.n; k++) {
        const x = PAD + 6 + (W - 2 * PAD - 12) * (k + 0.15 + 0.7 * r()) / row.n;
        const reed = { x: x, f: fOf(view, x), tone: row.tone, bend: 0 };
        reed.base = H - row.base + (r() - 0.5) * 4;
        reed.h = row.hMin + r() * (row.hMax - row.hMin);
        reed.w = row.w * (0.85 + 0.3 * r());
        reed.cat = r() < 0.55;
        reed.phase = 6.28 * r();
        reed.rate = 0.6 + 0.5 * r();
        reed.leaf = r() < 0.7 ? (r() < 0.5 ? -1 : 1) : 0;
        reed.leafAt = 0.18 + 0.22 * r();
        reeds.push(reed);
      }
    });
    reeds.sort(function (p, q) { return p.tone - q.tone; });
    for (let tx = -10; tx < W + 10;) {
      const tw = 5 + 9 * r();
      const lean = (r() - 0.5) * 0.05;
      trees.push({ x: tx, w: tw, lean: lean, tone: r() });
      tx += tw + 10 + 34 * r();
    }
    return { trees: trees, ridge: ridge, reeds: reeds };
  }

  // What a reed keeps for its life at one size: its bands of the spectrum, the stem point its leaf grows from, its
  // inks, and its head's size and gradient (heads are drawn in their own turned frame, so one gradient serves).
  function dressReed(reed, ctx) {
    const c = Math.round(36 + 40 * reed.tone);
    const j = clamp(64 * Math.log(reed.f / 20) / Math.log(1000) - 0.5, 0, 63);
    reed.j0 = Math.floor(j);
    reed.j1 = Math.min(63, reed.j0 + 1);
    reed.jf = j - reed.j0;
    reed.leafRoot = Math.round(10 * reed.leafAt);
    reed.stem = rgba(c - 6, c + 10, c - 14, 1);
    reed.leafInk = rgba(c - 4, c + 14, c - 16, 0.92);
    if (reed.cat) {
      const m = 0.45 + 0.55 * reed.tone;
      const g = ctx.createLinearGradient(-2 * reed.w, 0, 2 * reed.w, 0);
      g.addColorStop(0, rgba(Math.round(70 * m), Math.round(46 * m), Math.round(26 * m), 1));
      g.addColorStop(0.45, rgba(Math.round(150 * m), Math.round(104 * m), Math.round(58 * m), 1));
      g.addColorStop(1, rgba(Math.round(52 * m), Math.round(34 * m), Math.round(20 * m), 1));
      reed.head = g;
    } else {
      const n = 0.5 + 0.5 * reed.tone;
      reed.plumeLen = 20 + 0.06 * reed.h;
      reed.plumeWd = 3.2 + 1.6 * reed.tone;
      const p = ctx.createLinearGradient(0, 0, 0, -reed.plumeLen);
      p.addColorStop(0, rgba(Math.round(150 * n), Math.round(136 * n), Math.round(104 * n), 0.85));
      p.addColorStop(1, rgba(Math.round(214 * n), Math.round(200 * n), Math.round(160 * n), 0.25 + 0.3 * reed.tone));
      reed.head = p;
    }
  }

  // ---- following the engine ----------------------------------------------------------------------------------

  function approach(x, target, up, down) {
    return x + (target - x) * (target > x ? up : down);
  }

  const HEARD = 0.02;       // the energy of a sound the marsh hears: its loudest band above about -69 dB
  const CALM_AFTER_S = 2;

  // The scene's moving state, kept for the page's life (a new size does not reset it), and how it follows the
  // engine: the spectrum, the reduction, the reading over the threshold and the loudness, each smoothed; the clock;
  // each reed's bend; the whispers in flight.
  function following(src) {
    const st = {
      spec: new Float64Array(BANDS).fill(-100), red: 0, over: -40, energy: 0, streaks: [], acc: 0, t: 0, pace: 1
    };
    let heardAgo = CALM_AFTER_S;

    function follow(dt) {
      const playing = src.playing();
      const bypassed = src.v.bypass !== 0;
      let loudest = -Infinity;
      // When the sound stops, or the host runs silence (a stopped transport), the marsh calms down: two seconds
      // after it last heard anything its clock, which sways the reeds, drifts the mist and moves the ripples, slows
      // to a stop over a few seconds, and the picture comes to rest with every reed where its sway left it (an
      // editor with nothing to hear then paints nothing). Sound brings the clock back to full pace within a
      // fraction of a second.
      heardAgo = playing && st.energy > HEARD ? 0 : heardAgo + dt;
      const awake = heardAgo < CALM_AFTER_S;
      st.pace = approach(st.pace, awake ? 1 : 0, Math.min(1, 4 * dt), Math.min(1, dt));
      if (!awake && st.pace < 0.01) st.pace = 0;
      st.t += dt * st.pace;
      for (let j = 0; j < BANDS; j++) {
        const s = approach(st.spec[j], playing ? src.cur.spec[j] : -100, 0.5, Math.min(1, 3 * dt));
        st.spec[j] = s;
        if (s > loudest) loudest = s;
      }
      const red = playing && !bypassed
        ? Math.max(src.cur.red, (src.cur.redL + src.cur.redR) / 2) : 0;
      st.red = approach(st.red, red, Math.min(1, 18 * dt), Math.min(1, 4 * dt));
      const over = playing ? src.cur.det - src.v.thr : -40;
      st.over = approach(st.over, over, Math.min(1, 20 * dt), Math.min(1, 5 * dt));
      st.energy += (clamp((loudest + 70) / 60, 0, 1) - st.energy) * Math.min(1, 4 * dt);
    }

    function windAt(reed) {
      const lvl = st.spec[reed.j0] + (st.spec[reed.j1] - st.spec[reed.j0]) * reed.jf;
      return clamp((lvl + 66) / 52, 0, 1);
    }

    // The bend of every reed follows its wind; what each reed is drawn with is kept on it for the painting. The
    // reduction settles the reeds between xo and xe, the part of the spectrum it turns down.
    function stepReeds(reeds, dt, xo, xe) {
      const g = Math.pow(10, -st.red / 20);
      const ease = Math.min(1, 6 * dt);
      for (let i = 0; i < reeds.length; i++) {
        const reed = reeds[i];
        const wind = windAt(reed);
        const settled = reed.x >= xo && reed.x <= xe ? g : 1;
        const push = wind * wind * settled;
        const sway = Math.sin(st.t * reed.rate * (1 + 2.4 * push) + reed.phase) * (0.02 + 0.07 * push);
        reed.bend += (0.05 + 0.95 * push + sway - reed.bend) * ease;
        reed.gust = wind * settled;
      }
    }

    function spawn(view) {
      const random = src.random || Math.random;
      st.streaks.push({
        x: view.W + 40 + 80 * random(),
        y: 90 + random() * (view.wy - 120),
        len: 70 + 110 * random(),
        sp: 240 + 200 * random(),
        life: 0,
        ph: 6 * random(),
        shown: false,   // as last painted: whether it showed, where it stood and the box it was drawn in
        shownX: 0,
        drawn: null,
        box: null,
        last: 0
      });
    }

    // Whispers are owed while the reading is over the threshold, at most one at a time and sixty in flight; those
    // that leave are handed to gone(box drawn in), so what they left on the canvas can be wiped.
    function stepWhispers(view, dt, playing, still, gone) {
      const rate = playing && !still ? 34 * clamp((st.over + 4) / 16, 0, 1) : 0;
      const fly = st.streaks;
      st.acc += rate * dt;
      while (st.acc >= 1 && fly.length < MAX_WHISPERS) {
        st.acc -= 1;
        spawn(view);
      }
      st.acc = Math.min(st.acc, 1);
      let kept = 0;
      for (let i = 0; i < fly.length; i++) {
        const s = fly[i];
        if (s.x + s.len > -10 && s.life < 3 && !still) fly[kept++] = s;
        else if (s.drawn) gone(s.drawn);
      }
      fly.length = kept;
      for (let i = 0; i < fly.length; i++) {
        const s = fly[i];
        s.x -= s.sp * dt;
        s.life += dt;
      }
    }

    return { st: st, follow: follow, stepReeds: stepReeds, stepWhispers: stepWhispers };
  }

  // ---- poses ---------------------------------------------------------------------------------------------------
  //
  // Each drawn thing's pose: the numbers that say where it stands and how strongly it shows. A pose function fills
  // the object it is given (a frame makes no garbage) and returns it.

  // The listening light: a radial gradient centred on the detection band at the horizon, core alpha 1.6 x lum,
  // clear beyond its radius, so only the square around it is painted.
  function lightPose(view, fc, widthOct, over, out) {
    const e = M.edges(fc, widthOct);
    const lum = 0.11 + 0.14 * smooth(-12, 6, over);
    out.xc = xOf(view, fc);
    out.r = Math.max(60, 0.9 * (xOf(view, Math.min(e[1], F1)) - xOf(view, e[0])));
    out.core = 1.6 * lum;
    out.mid = 0.7 * lum;
    out.left = Math.max(0, out.xc - out.r);
    out.top = Math.max(0, view.horizon - out.r);
    out.right = Math.min(view.W, out.xc + out.r);
    out.bottom = Math.min(view.H, view.horizon + out.r);
    return out;
  }

  // Mist band k: two puffs, ellipses MIST_R x 2 wide and 2 x half high, the second trailing the first by half the
  // loop, drifting right and coming round again.
  const MIST_R = 260;
  const MIST_INNER = 2;

  function mistPose(view, st, k, out) {
    out.y = view.horizon * (0.38 + 0.17 * k);
    out.half = 16 + 6 * k;
    out.alpha = 0.035 + 0.01 * k + 0.05 * st.energy;
    out.loop = (view.W + 400) / 2;
    out.off = ((st.t * (5 + 3 * k) + 211 * k) % (view.W + 400)) - 200;
    return out;
  }

  // Ripple k: a straight stroke on the water, sliding to and fro.
  const RIPPLE_WIDTH = 0.8;

  function ripplePose(view, st, k, out) {
    const frac = 0.37 * k - Math.floor(0.37 * k);
    out.y = view.wy + 6 + 3.2 * k;
    out.len = 120 + 60 * Math.sin(1.7 * k);
    out.cx = view.W * (0.2 + 0.6 * frac) + 20 * Math.sin(0.3 * st.t + k);
    out.alpha = 0.05 + 0.05 * (1 - k / 7) + 0.06 * st.energy;
    return out;
  }

  // The hush: pale mist at the feet of the reeds the reduction reaches (from xo to xe), rising by up to HUSH_RISE
  // with the reduction; its top edge waves by HUSH_WAVE of its rise at HUSH_WAVE_RATE radians a second. Not drawn while
  // `shows` is false.
  const HUSH_RISE = 62;
  const HUSH_WAVE = 0.2;
  const HUSH_WAVE_RATE = 0.8;

  function hushPose(view, st, xo, xe, out) {
    const depth = clamp(st.red / 12, 0, 1);
    out.depth = depth;
    out.shows = depth > 0.01;
    out.rise = HUSH_RISE * depth;
    out.xa = Math.max(16, xo - 30);
    out.xe = Math.min(view.W - 16, xe + 30);
    out.t = st.t;
    out.xo = xo;
    out.inkTop = view.wy - 70 * depth - 10;
    out.inkMid = 0.16 * depth + 0.04;
    out.inkFoot = 0.08 * depth;
    return out;
  }

  // The top edge of the hush at x, for its pose.
  function hushEdge(view, hush, x) {
    const wave = 1 - HUSH_WAVE + HUSH_WAVE * Math.sin(0.05 * x + HUSH_WAVE_RATE * hush.t);
    return view.wy - 8 - hush.rise * smooth(hush.xa, hush.xa + 60, x) * smooth(hush.xe, view.W - 70, x) * wave;
  }

  // The eleven points of a reed's stem at bend b, into the stem's px and py.
  function shapeStem(reed, b, stem) {
    const px = stem.px;
    const py = stem.py;
    for (let k = 0; k <= 10; k++) {
      const u = k / 10;
      const ang = 1.15 * b * u * u;
      px[k] = reed.x - Math.sin(ang) * reed.h * u * 0.98 - 6 * b * u * u;
      py[k] = reed.base - Math.cos(ang) * reed.h * u;
    }
    return stem;
  }

  // A reed's leaf at bend b, growing from its root on the stem as shaped: the root, the blade's two control points
  // and its tip.
  function leafPose(reed, b, stem, out) {
    const lx = stem.px[reed.leafRoot];
    const ly = stem.py[reed.leafRoot];
    const len = 0.42 * reed.h;
    const al = 0.5 * reed.leaf - 1.3 * b;
    const sa = Math.sin(al);
    out.lx = lx;
    out.ly = ly;
    out.c1x = lx + 0.5 * len * sa - 2;
    out.c1y = ly - 0.55 * len;
    out.c2x = lx + 0.5 * len * sa + 2;
    out.c2y = ly - 0.5 * len;
    out.tipX = lx + 0.9 * len * sa - 20 * b;
    out.tipY = ly - 0.75 * len * Math.cos(al) + 0.25 * len * Math.abs(sa);
    return out;
  }

  // The direction of the stem's top, clockwise from upright.
  function topAngle(stem) {
    return Math.atan2(stem.px[10] - stem.px[8], stem.py[8] - stem.py[10]);
  }

  // A cattail's head: a capsule between stem points 7 and 9, turned with the top; r is the circle that holds it.
  function cattailPose(reed, stem, out) {
    const px = stem.px;
    const py = stem.py;
    out.len = Math.hypot(px[9] - px[7], py[9] - py[7]);
    out.cx = (px[7] + px[9]) / 2;
    out.cy = (py[7] + py[9]) / 2;
    out.angle = topAngle(stem);
    out.r = Math.hypot(out.len / 2, 1.5 * reed.w);
    return out;
  }

  // A plume: from stem point 8, drooping with the bend and streaming with the wind; its end, and the circle around
  // its root that holds it.
  function plumePose(reed, b, wind, stem, out) {
    out.sx = stem.px[8];
    out.sy = stem.py[8];
    out.angle = topAngle(stem) - 0.35 - 1.6 * b - 0.5 * wind;
    out.ex = out.sx + reed.plumeLen * Math.sin(out.angle);
    out.ey = out.sy - reed.plumeLen * Math.cos(out.angle);
    out.r = Math.hypot(reed.plumeLen, reed.plumeWd);
    return out;
  }

  // A whisper is a wavy line of 14 segments, swaying WHISPER_SWAY about its line and rising WHISPER_RISE along it;
  // it fades in over its first fifth of a second and vanishes at both sides, between WHISPER_EDGE and WHISPER_CLEAR
  // from each.
  const WHISPER_SWAY = 4;
  const WHISPER_RISE = 6;
  const WHISPER_EDGE = 18;
  const WHISPER_CLEAR = 90;

  function whisperShows(view, s) {
    return s.life > 0 && s.x < view.W - WHISPER_EDGE && s.x + s.len > WHISPER_EDGE;
  }

  // ---- painting -------------------------------------------------------------------------------------------------

  // The records the poses are worked out into, one set for painting and one for change-tracking, so that neither
  // overwrites a pose the other still reads.
  function poseScratch() {
    return {
      stem: { px: new Float64Array(11), py: new Float64Array(11) },
      light: {}, mist: {}, ripple: {}, hush: {}, leaf: {}, head: {}
    };
  }

  function painting(canvas, view, marsh, st, pose) {
    const shownCtx = canvas.getContext('2d');
    let ctx = shownCtx;   // where the drawing goes: the canvas, or the back canvas for a partial repaint (below)
    const back = document.createElement('canvas');
    const backCtx = back.getContext('2d');
    let fixed = null;     // the paints, paths and still layers that depend only on the size
    const { stem, light, mist, ripple, hush, leaf, head } = poseScratch();
    const whisperInk = [];
    for (let a = 0; a <= 550; a++) whisperInk.push('rgba(226,238,222,' + (a / 1000).toFixed(3) + ')');

    function vertical(y0, y1, stops) {
      const g = ctx.createLinearGradient(0, y0, 0, y1);
      stops.forEach(function (s) { g.addColorStop(s[0], s[1]); });
      return g;
    }

    function makeFixed() {
      const W = view.W;
      const H = view.H;
      const horizon = view.horizon;
      const trees = marsh.trees.map(function (t) {
        const path = new Path2D();
        const top = t.x + 0.7 * t.w + t.lean * H;
        path.moveTo(t.x, horizon + TREE_FOOT);
        path.lineTo(top, -4);
        path.lineTo(top + 0.3 * t.w, -4);
        path.lineTo(t.x + t.w, horizon + TREE_FOOT);
        path.closePath();
        return {
          path: path,
          ink: rgba(8 + 8 * t.tone, 16 + 10 * t.tone, 13 + 8 * t.tone, 0.55 + 0.35 * t.tone)
        };
      });
      const bank = new Path2D();
      bank.moveTo(0, H);
      marsh.ridge.forEach(function (h, i) { bank.lineTo(W * i / 48, horizon + 8 - 16 * h); });
      bank.lineTo(W, H);
      bank.closePath();
      const vignette = ctx.createLinearGradient(0, 0, W, 0);
      vignette.addColorStop(0, 'rgba(4,7,5,.85)');
      vignette.addColorStop(0.05, 'rgba(4,7,5,0)');
      vignette.addColorStop(0.95, 'rgba(4,7,5,0)');
      vignette.addColorStop(1, 'rgba(4,7,5,.85)');
      return {
        sky: vertical(0, H, [[0, '#08120e'], [0.3, '#132219'], [0.5, '#33473a'], [0.58, '#4a5f4c'], [0.7, '#1a2620'], [1, '#0a110d']]),
        shade: vertical(0, horizon, [[0, 'rgba(5,10,8,.94)'], [0.4, 'rgba(6,12,9,.45)'], [1, 'rgba(6,12,9,0)']]),
        water: vertical(view.wy, H, [[0, '#24342b'], [0.35, '#121c16'], [1, '#070b09']]),
        foot: vertical(H - 26, H, [[0, 'rgba(4,7,5,0)'], [1, 'rgba(4,7,5,.7)']]),
        vignette: vignette,
        trees: trees,
        bank: bank
      };
    }

    // The still parts of the picture are painted once per size into bitmaps of the canvas's own size and copied
    // pixel for pixel at every frame: in software a copy costs far less than filling the same gradients again.
    function layer(top, paint) {
      const c = document.createElement('canvas');
      c.width = canvas.width;
      c.height = canvas.height;
      const g = c.getContext('2d');
      g.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
      paint(g);
      return { bitmap: c, g: g, top: Math.max(0, Math.floor(top * view.ratio)) };
    }

    // The device rows, from and to, in which the bank layer is opaque in every pixel: there it hides everything
    // behind it (sky, light, wood, mist), so those need not be painted. Read back from the layer itself, once per
    // size, so the antialiased ridge and a partly covered last row or column stay out of it whatever the ratio.
    function opaqueRows(l) {
      const w = l.bitmap.width;
      let best = { from: 0, to: 0 };
      if (!w || !l.bitmap.height) return best;
      const px = l.g.getImageData(0, 0, w, l.bitmap.height).data;
      let from = -1;
      for (let y = l.top; y <= l.bitmap.height; y++) {
        let solid = y < l.bitmap.height;
        for (let k = 4 * w * y + 3, e = k + 4 * w; solid && k < e; k += 4) solid = px[k] === 255;
        if (solid && from < 0) from = y;
        if (!solid && from >= 0) {
          if (y - from > best.to - best.from) best = { from: from, to: y };
          from = -1;
        }
      }
      return best;
    }

    function bake() {
      const W = view.W;
      const H = view.H;
      fixed.skyLayer = layer(0, function (g) {
        g.fillStyle = fixed.sky;
        g.fillRect(0, 0, W, H);
      });
      fixed.woodLayer = layer(0, function (g) {
        for (let i = 0; i < fixed.trees.length; i++) {
          g.fillStyle = fixed.trees[i].ink;
          g.fill(fixed.trees[i].path);
        }
        g.fillStyle = fixed.shade;
        g.fillRect(0, 0, W, view.horizon);
      });
      fixed.bankLayer = layer(view.horizon - 8, function (g) {
        g.fillStyle = '#0d1611';
        g.fill(fixed.bank);
        g.fillStyle = fixed.water;
        g.fillRect(0, view.wy, W, H - view.wy);
      });
      fixed.hidden = opaqueRows(fixed.bankLayer);
      fixed.woodRows = Math.ceil((view.horizon + TREE_FOOT) * view.ratio);
      // The sky covers every device pixel whole but those of a last row or column that the canvas's rounded size
      // leaves partly outside the picture: only those need clearing before the still layers go over what was there.
      fixed.fullCols = Math.floor(W * view.ratio);
      fixed.fullRows = Math.floor(H * view.ratio);
      fixed.groundLayer = layer(0, function () {});
      ground.xc = NaN;
    }

    // Called by build, once the marsh of the new size stands.
    function rebuild() {
      ctx = shownCtx;
      marsh.reeds.forEach(function (reed) { dressReed(reed, ctx); });
      fixed = makeFixed();
      bake();
      back.width = canvas.width;
      back.height = canvas.height;
    }

    // Copies the device rows top to bottom of a still layer that lie inside the device rectangle a (the transform
    // left as the identity).
    function copyRows(l, top, bottom, a) {
      const b = l.bitmap;
      const y0 = Math.max(l.top, top, a.y);
      const y1 = Math.min(b.height, bottom, a.y + a.h);
      const x1 = Math.min(b.width, a.x + a.w);
      if (y1 <= y0 || x1 <= a.x) return;
      ctx.drawImage(b, a.x, y0, x1 - a.x, y1 - y0, a.x, y0, x1 - a.x, y1 - y0);
    }

    // Copies a layer that lies behind the bank, down to its bottom row, but for the rows the bank hides.
    function copyBehindBank(l, bottom, a) {
      const hidden = fixed.hidden;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      copyRows(l, 0, Math.min(bottom, hidden.from), a);
      copyRows(l, Math.max(0, hidden.to), bottom, a);
      ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
    }

    // The ground: the sky, the light and the wood as one layer, as a frame would paint them, for as long as the
    // light holds still (it moves only with the Frequency knob and the reading over the threshold, and a loud
    // voice holds that reading at its brightest), so that a frame copies one layer where it painted three. It is
    // made once the light has stood still for a frame: a light on the move is painted as it goes, as a copy more
    // a frame would only add to it.
    const ground = { xc: NaN, r: NaN, core: NaN };      // the light the ground layer holds
    const lastLight = { xc: NaN, r: NaN, core: NaN };   // the light the last frame painted

    function holdsLight(held, l) {
      return held.xc === l.xc && held.r === l.r && held.core === l.core;
    }

    function groundFor(l) {
      const steady = holdsLight(lastLight, l);
      lastLight.xc = l.xc;
      lastLight.r = l.r;
      lastLight.core = l.core;
      if (holdsLight(ground, l)) return true;
      if (!steady) return false;
      const into = fixed.groundLayer;
      const g = into.g;
      const b = into.bitmap;
      const was = ctx;
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, b.width, b.height);
      g.drawImage(fixed.skyLayer.bitmap, 0, 0);
      g.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
      ctx = g;
      drawLight();
      ctx = was;
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.drawImage(fixed.woodLayer.bitmap, 0, 0, b.width, fixed.woodRows, 0, 0, b.width, fixed.woodRows);
      ground.xc = l.xc;
      ground.r = l.r;
      ground.core = l.core;
      return true;
    }

    // The still layers and what moves between them (the light, the mist), back to the bank, in the device
    // rectangle a. What was there goes: every layer but the bank is copied over it where the bank does not hide
    // it, the sky and the bank replace every pixel they cover whole, and the few they do not are cleared first.
    function paintBehind(a, within, parts, done) {
      const bottom = fixed.bankLayer.bitmap.height;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      const x0 = Math.max(a.x, fixed.fullCols);
      const y0 = Math.max(a.y, fixed.fullRows);
      if (a.x + a.w > x0) ctx.clearRect(x0, a.y, a.x + a.w - x0, a.h);
      if (a.y + a.h > y0) ctx.clearRect(a.x, y0, a.w, a.y + a.h - y0);
      ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
      const l = lightPose(view, pose.fc, pose.width, st.over, light);
      if (groundFor(l)) {
        copyBehindBank(fixed.groundLayer, bottom, a);
        done('sky, light and wood', ctx);
      } else {
        copyBehindBank(fixed.skyLayer, bottom, a);
        done('sky', ctx);
        if (!within || parts.meets(parts.light.box, within)) drawLight();
        done('light', ctx);
        copyBehindBank(fixed.woodLayer, fixed.woodRows, a);
        done('wood', ctx);
      }
      drawMist(within, parts);
      done('mist', ctx);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      copyRows(fixed.bankLayer, 0, bottom, a);
      ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
    }

    function drawLight() {
      const at = lightPose(view, pose.fc, pose.width, st.over, light);
      const g = ctx.createRadialGradient(at.xc, view.horizon, 4, at.xc, view.horizon, at.r);
      g.addColorStop(0, rgba(214, 232, 206, at.core));
      g.addColorStop(0.5, rgba(190, 214, 186, at.mid));
      g.addColorStop(1, rgba(190, 214, 186, 0));
      ctx.fillStyle = g;
      ctx.fillRect(at.left, at.top, at.right - at.left, at.bottom - at.top);
    }

    function drawMist(within, parts) {
      const ratio = view.ratio;
      for (let k = 0; k < 4; k++) {
        if (within && !parts.meets(parts.mist[k].box, within)) continue;
        const band = mistPose(view, st, k, mist);
        const g = ctx.createRadialGradient(0, 0, MIST_INNER, 0, 0, MIST_R);
        g.addColorStop(0, rgba(200, 220, 198, band.alpha));
        g.addColorStop(1, rgba(200, 220, 198, 0));
        ctx.fillStyle = g;
        for (let c = 0; c < 2; c++) {
          ctx.setTransform(ratio, 0, 0, ratio * band.half / MIST_R, ratio * (band.off - c * band.loop), ratio * band.y);
          ctx.fillRect(-MIST_R, -MIST_R, 2 * MIST_R, 2 * MIST_R);
        }
      }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    }

    function drawRipples(within, parts) {
      ctx.lineWidth = RIPPLE_WIDTH;
      ctx.lineCap = 'round';
      for (let k = 0; k < 7; k++) {
        if (within && !parts.meets(parts.ripples[k].box, within)) continue;
        const r = ripplePose(view, st, k, ripple);
        ctx.strokeStyle = rgba(200, 222, 196, r.alpha);
        ctx.beginPath();
        ctx.moveTo(r.cx - r.len / 2, r.y);
        ctx.lineTo(r.cx + r.len / 2, r.y);
        ctx.stroke();
      }
    }

    function drawHush() {
      const h = hushPose(view, st, pose.xo, pose.xe, hush);
      if (!h.shows) return;
      ctx.beginPath();
      ctx.moveTo(h.xa, view.H - 14);
      for (let x = h.xa; ; x += 12) {
        const xs = Math.min(x, h.xe);
        ctx.lineTo(xs, hushEdge(view, h, xs));
        if (xs >= h.xe) break;
      }
      ctx.lineTo(h.xe, view.H - 14);
      ctx.closePath();
      ctx.fillStyle = vertical(h.inkTop, view.H, [
        [0, rgba(201, 193, 230, 0)],
        [0.55, rgba(201, 193, 230, h.inkMid)],
        [1, rgba(201, 193, 230, h.inkFoot)]
      ]);
      ctx.fill();
    }

    function drawReed(reed) {
      const b = reed.bend;
      const px = stem.px;
      const py = stem.py;
      let k;
      shapeStem(reed, b, stem);
      ctx.fillStyle = reed.stem;
      ctx.beginPath();
      ctx.moveTo(px[0] - reed.w / 2, py[0]);
      for (k = 1; k <= 10; k++) ctx.lineTo(px[k] - reed.w * (1 - k / 13) / 2, py[k]);
      for (k = 10; k >= 0; k--) ctx.lineTo(px[k] + reed.w * (1 - k / 13) / 2, py[k]);
      ctx.closePath();
      ctx.fill();
      if (reed.leaf !== 0) drawLeaf(reed, b);
      if (reed.cat) drawCattail(reed);
      else drawPlume(reed, b, reed.gust);
    }

    function drawLeaf(reed, b) {
      const l = leafPose(reed, b, stem, leaf);
      ctx.fillStyle = reed.leafInk;
      ctx.beginPath();
      ctx.moveTo(l.lx - 1.2, l.ly);
      ctx.quadraticCurveTo(l.c1x, l.c1y, l.tipX, l.tipY);
      ctx.quadraticCurveTo(l.c2x, l.c2y, l.lx + 1.2, l.ly);
      ctx.fill();
    }

    function turn(x, y, ang) {
      const c = Math.cos(ang) * view.ratio;
      const s = Math.sin(ang) * view.ratio;
      ctx.setTransform(c, s, -s, c, x * view.ratio, y * view.ratio);
    }

    function tip(reed, from) {
      ctx.strokeStyle = reed.stem;
      ctx.lineWidth = 0.9;
      ctx.beginPath();
      ctx.moveTo(stem.px[from], stem.py[from]);
      ctx.lineTo(stem.px[10], stem.py[10]);
      ctx.stroke();
    }

    function drawCattail(reed) {
      const c = cattailPose(reed, stem, head);
      const w = reed.w;
      turn(c.cx, c.cy, c.angle);
      ctx.fillStyle = reed.head;
      ctx.beginPath();
      ctx.roundRect(-1.5 * w, -c.len / 2, 3 * w, c.len, 1.5 * w);
      ctx.fill();
      ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
      tip(reed, 9);
    }

    function drawPlume(reed, b, wind) {
      const len = reed.plumeLen;
      const wd = reed.plumeWd;
      const p = plumePose(reed, b, wind, stem, head);
      turn(p.sx, p.sy, p.angle);
      ctx.fillStyle = reed.head;
      ctx.beginPath();
      ctx.moveTo(0, 0);
      ctx.bezierCurveTo(wd, -0.3 * len, 0.6 * wd, -len, 0, -len);
      ctx.bezierCurveTo(-0.5 * wd, -len, -0.8 * wd, -0.35 * len, 0, 0);
      ctx.fill();
      ctx.setTransform(view.ratio, 0, 0, view.ratio, 0, 0);
      tip(reed, 8);
    }

    function drawReeds(within, parts) {
      const reeds = marsh.reeds;
      for (let i = 0; i < reeds.length; i++) {
        if (!within || parts.meets(parts.reeds[i].box, within)) drawReed(reeds[i]);
      }
    }

    // A whisper is stroked segment by segment, each in its own ink (its fade along it and near the sides), and the
    // segments of one whisper overlap where they join, so they are laid down one by one and in order. Whispers
    // whose boxes do not meet share no pixel, though: their segments of one ink go into one path and one stroke,
    // as long as each whisper's segments keep their order and no whisper goes down before an earlier one it
    // meets. So each whisper takes the layer one above the highest layer of the earlier ones it meets, and the
    // layers are stroked in turn, segment by segment: the whispers of a layer meet none of each other, and every
    // whisper lies over all it met before. That holds while a segment is stroked as a hairline, at a pixel ratio of
    // 1 or less; a wider line is filled as a shape, and a segment alone in its path is filled with other coverage
    // (a few levels) than one among others, so there every whisper takes a layer of its own.
    const WHISPER_SEGMENTS = 14;
    const whisperAt = {
      list: [], layer: new Int32Array(MAX_WHISPERS),
      byLayer: new Int32Array(MAX_WHISPERS), layerStart: new Int32Array(MAX_WHISPERS + 1), layerFill: new Int32Array(MAX_WHISPERS),
      x: new Float64Array(MAX_WHISPERS * (WHISPER_SEGMENTS + 1)), y: new Float64Array(MAX_WHISPERS * (WHISPER_SEGMENTS + 1)),
      ink: new Int32Array(MAX_WHISPERS * WHISPER_SEGMENTS)
    };

    function drawWhispers(within, parts) {
      const at = whisperAt;
      const list = at.list;
      const hairline = view.ratio <= 1;
      let layers = 0;
      list.length = 0;
      for (let i = 0; i < st.streaks.length; i++) {
        const s = st.streaks[i];
        const box = parts.whisperBox(s);
        if (!whisperShows(view, s) || (within && !parts.meets(box, within))) continue;
        let layer = hairline ? 0 : list.length;
        for (let m = 0; hairline && m < list.length; m++) {
          if (at.layer[m] >= layer && parts.meets(list[m].box, box)) layer = at.layer[m] + 1;
        }
        at.layer[list.length] = layer;
        layers = Math.max(layers, layer + 1);
        whisperStrokes(s, list.length);
        list.push(s);
      }
      // The whispers by layer, each layer's in their order: layer L's are byLayer[layerStart[L]] on.
      const start = at.layerStart;
      const fill = at.layerFill;
      start.fill(0, 0, layers + 1);
      for (let n = 0; n < list.length; n++) start[at.layer[n] + 1]++;
      for (let layer = 0; layer < layers; layer++) {
        start[layer + 1] += start[layer];
        fill[layer] = start[layer];
      }
      for (let n = 0; n < list.length; n++) at.byLayer[fill[at.layer[n]]++] = n;
      ctx.lineWidth = 1;
      for (let layer = 0; layer < layers; layer++) {
        const first = start[layer];
        const end = start[layer + 1];
        for (let k = 0; k < WHISPER_SEGMENTS; k++) {
          for (let i = first; i < end; i++) {
            const ink = at.ink[at.byLayer[i] * WHISPER_SEGMENTS + k];
            if (ink === 0) continue;
            ctx.strokeStyle = whisperInk[ink];
            ctx.beginPath();
            for (let o = i; o < end; o++) {
              const m = at.byLayer[o];
              const j = m * WHISPER_SEGMENTS + k;
              if (at.ink[j] !== ink) continue;
              const p = m * (WHISPER_SEGMENTS + 1) + k;
              ctx.moveTo(at.x[p], at.y[p]);
              ctx.lineTo(at.x[p + 1], at.y[p + 1]);
              at.ink[j] = 0;
            }
            ctx.stroke();
          }
        }
      }
    }

    // A whisper's points and the ink of each segment (0 for a segment too faint to draw), into its place n.
    function whisperStrokes(s, n) {
      const W = view.W;
      const at = whisperAt;
      const fade = 0.55 * smooth(0, 0.2, s.life);
      let p = n * (WHISPER_SEGMENTS + 1);
      at.x[p] = s.x;
      at.y[p] = s.y + WHISPER_SWAY * Math.sin(s.ph + 0.01 * s.x);
      for (let k = 1; k <= WHISPER_SEGMENTS; k++) {
        const u = k / WHISPER_SEGMENTS;
        const x = s.x + u * s.len;
        const al = fade * smooth(WHISPER_EDGE, WHISPER_CLEAR, x) * smooth(W - WHISPER_EDGE, W - WHISPER_CLEAR, x) *
          Math.sin(Math.PI * u);
        p++;
        at.x[p] = x;
        at.y[p] = s.y + WHISPER_SWAY * Math.sin(5 * u + s.ph + 0.01 * s.x) - WHISPER_RISE * u;
        at.ink[n * WHISPER_SEGMENTS + k - 1] = Math.round(al * 1000);
      }
    }

    function spaced(name) {
      return name.toUpperCase().split('').join('\u200a');
    }

    // Italiana leaves its signs all but blank: its dashes have no outline, its "+" has no crossbar and its "."
    // is a hairline. Letters, digits and spaces are set in Italiana, every other character in the fallback serif
    // (a little smaller, to sit with Italiana's short figures), and the idle dash alone at full size.
    const WORD_FONT = '400 19px Italiana, Georgia, serif';
    const SIGN_FONT = '400 16px Georgia, serif';
    const DASH_FONT = '400 19px Georgia, serif';

    function valueRuns(value) {
      if (value === DASH) return [[value, DASH_FONT]];
      return (value.match(/[0-9A-Za-z ]+|[^0-9A-Za-z ]+/g) || []).map(function (run) {
        return [run, /[0-9A-Za-z ]/.test(run[0]) ? WORD_FONT : SIGN_FONT];
      });
    }

    function readout(name, value, x, align, ink) {
      ctx.textAlign = align;
      ctx.font = '600 8px Montserrat, -apple-system, sans-serif';
      ctx.fillStyle = 'rgba(176,190,170,.72)';
      ctx.fillText(spaced(name), x, 26);
      const runs = valueRuns(value);
      const widths = [];
      let total = 0;
      for (let i = 0; i < runs.length; i++) {
        ctx.font = runs[i][1];
        widths.push(ctx.measureText(runs[i][0]).width);
        total += widths[i];
      }
      let at = align === 'right' ? x - total : align === 'center' ? x - total / 2 : x;
      ctx.textAlign = 'left';
      ctx.fillStyle = ink;
      for (let i = 0; i < runs.length; i++) {
        ctx.font = runs[i][1];
        ctx.fillText(runs[i][0], at, 48);
        at += widths[i];
      }
    }

    function drawFrame() {
      const W = view.W;
      const H = view.H;
      // The vignette is clear between 5 % and 95 % of the width: paint its two edges.
      ctx.fillStyle = fixed.vignette;
      ctx.fillRect(0, 0, 0.05 * W, H);
      ctx.fillRect(0.95 * W, 0, 0.05 * W, H);
      ctx.fillStyle = fixed.foot;
      ctx.fillRect(0, H - 26, W, 26);
    }

    function drawWords(within, parts) {
      const W = view.W;
      const H = view.H;
      ctx.textBaseline = 'alphabetic';
      ctx.textAlign = 'center';
      ctx.font = '500 8.5px Montserrat, -apple-system, sans-serif';
      ctx.fillStyle = 'rgba(176,190,170,.55)';
      if (!within || within[3] > H - 22) {
        for (let i = 0; i < LABELS.length; i++) {
          const f = LABELS[i];
          ctx.fillText(f / 1000 + 'k', clamp(xOf(view, f), PAD + 4, W - PAD - 4), H - 10);
        }
      }
      const words = parts.words;
      if (!within || parts.meets(words[0].box, within)) readout('Hush', pose.hushText, 18, 'left', 'rgba(201,193,230,.95)');
      if (!within || parts.meets(words[1].box, within)) readout('Whisper', pose.overText, W - 18, 'right', 'rgba(214,232,206,.9)');
      if (!pose.bypassed || (within && !parts.meets(words[2].box, within))) return;
      ctx.textAlign = 'center';
      ctx.font = '500 9px Montserrat, sans-serif';
      ctx.fillStyle = 'rgba(176,190,170,.7)';
      ctx.fillText('BYPASSED \u00b7 THE WOOD IS STILL', W / 2, 30);
    }

    // The picture of the present state, back to front. With a device-pixel rectangle a (left, top, width, height)
    // only that rectangle is repainted. It is painted on the back canvas and copied: a clip would do, but a path
    // that crosses a clip's edge is rasterised with other coverage along its length, some levels off the full
    // paint. On the back canvas the still layers are copied inside the rectangle only, everything that reaches
    // into it is drawn whole and the rest is skipped, so inside it the picture is the full paint's to the last
    // level; outside it the back canvas holds leftovers that are never shown. A rectangle that is the whole canvas
    // is painted on the canvas itself: through the back canvas it would only add a copy of every pixel.
    // No pixel keeps anything of the picture before: at a fractional pixel ratio the last row and column are only
    // partly covered, and painting over the previous picture would leave them to depend on every picture before,
    // so they are cleared (paintBehind).
    // `probe`, when set, is told each layer as it is finished (the frame bench's profile).
    function paint(a, parts, probe) {
      const ratio = view.ratio;
      const done = probe || function () {};
      if (a && a.x === 0 && a.y === 0 && a.w === canvas.width && a.h === canvas.height) a = null;
      if (a) ctx = backCtx;
      const within = a ? [a.x / ratio, a.y / ratio, (a.x + a.w) / ratio, (a.y + a.h) / ratio] : null;
      paintBehind(a || { x: 0, y: 0, w: canvas.width, h: canvas.height }, within, parts, done);
      drawRipples(within, parts);
      done('water and ripples', ctx);
      if (!within || parts.meets(parts.hush.box, within)) drawHush();
      done('hush', ctx);
      drawReeds(within, parts);
      done('reeds', ctx);
      drawWhispers(within, parts);
      done('whispers', ctx);
      drawFrame();
      drawWords(within, parts);
      done('vignette and words', ctx);
      if (!a) return;
      ctx = shownCtx;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(a.x, a.y, a.w, a.h);
      ctx.drawImage(back, a.x, a.y, a.w, a.h, a.x, a.y, a.w, a.h);
      done('copy', ctx);
    }

    return { rebuild: rebuild, paint: paint, valueRuns: valueRuns };
  }

  // ---- what a viewer can see change ----------------------------------------------------------------------------
  //
  // Painting costs far more than following: in software every repainted pixel is copied through three
  // processes. So the scene keeps, for each thing that moves or changes on its own (each reed, the light, each
  // mist band, each ripple, the hush, each text and each whisper), a few marks of how it was last painted
  // (where a reed's top, leaf tip and plume end stood, where a ripple or a mist band was, how bright the light
  // and the mist were, the texts) and the box it was drawn in. A frame paints only when one of them has visibly
  // changed since: an edge that has moved a whole device pixel, or would have by the next frame at the speed it
  // moved over the last one, or a soft fill (mist, light, the tint of the water) that changed some pixel by two
  // levels of 255 or more. Slow motion is thus shown in steps of just under a pixel, as smoothly as at every frame
  // (an edge cannot land between pixels anyway), a still scene is not painted at all, and fast motion (whispers
  // in flight) paints every frame.
  //
  // And a frame repaints only the rectangle around what changed (the boxes it was drawn in and is drawn in now),
  // taking along whatever is already half way to a visible change, so that the next frames have less to paint.
  // The view presents only that rectangle. A thing that lies partly in it is repainted there and keeps its old
  // picture outside, which differs by less than a visible change; its box then grows to hold both, so that when
  // it is repainted the whole of its old picture goes.

  const MOVE_PX = 1;
  const TONE_LEVELS = 2;
  const TAKE_ALONG = 0.5;   // a share of a visible change that a painting frame paints along with it
  const INK = 190;          // how far the mist, the light and the ripples stand from the dark behind them, in levels
  const EDGE_LEVELS = 32;   // an edge of this much contrast or more counts its moves in full
  // A rectangle of this share of the canvas or more is widened to the whole canvas, which is painted in place:
  // painting the rest as well costs less than painting the rectangle aside and copying it in (see paint).
  const WHOLE_SHARE = 0.8;

  // Boxes are [left, top, right, bottom] in CSS pixels, a little larger than the paint they hold (antialiased
  // edges, line widths); an empty one has its left beyond its right.
  function emptyBox() {
    return [Infinity, Infinity, -Infinity, -Infinity];
  }

  function clear(box) {
    box[0] = box[1] = Infinity;
    box[2] = box[3] = -Infinity;
    return box;
  }

  function put(box, x0, y0, x1, y1) {
    if (x0 < box[0]) box[0] = x0;
    if (y0 < box[1]) box[1] = y0;
    if (x1 > box[2]) box[2] = x1;
    if (y1 > box[3]) box[3] = y1;
    return box;
  }

  function unite(box, other) {
    return other[0] <= other[2] ? put(box, other[0], other[1], other[2], other[3]) : box;
  }

  function meets(box, r) {
    return box[0] < r[2] && box[2] > r[0] && box[1] < r[3] && box[3] > r[1];
  }

  function holds(r, box) {
    return box[0] > box[2] || (box[0] >= r[0] && box[2] <= r[2] && box[1] >= r[1] && box[3] <= r[3]);
  }

  // One moving thing's record: its marks as last painted and now, its text likewise, the box it was drawn in
  // (all it may have left on the canvas) and the box it is drawn in now, how much of a visible change it has
  // made since it was painted (1 is visible) and how much it had made at the previous frame.
  function record(n) {
    return {
      seen: new Float64Array(n), now: new Float64Array(n), seenText: '', text: '',
      drawn: emptyBox(), box: emptyBox(), change: 0, last: 0
    };
  }

  function tracking(canvas, view, marsh, st, pose) {
    const seen = { valid: false };   // whether the canvas holds a picture of this size to paint over
    const gone = [];                 // where whispers that left since the last paint were drawn
    const { stem, light, mist, ripple, hush, leaf, head } = poseScratch();
    let parts = null;

    function list(n, size) {
      const out = [];
      for (let k = 0; k < n; k++) out.push(record(size));
      return out;
    }

    function rebuild() {
      parts = {
        reeds: list(marsh.reeds.length, 6), light: record(3), mist: list(4, 2), ripples: list(7, 2),
        hush: record(5), words: list(3, 0), meets: meets, whisperBox: whisperBox
      };
      seen.valid = false;
    }

    // Where a reed's moving ends stand at its bend and wind, and the box of all it draws: its stem, its leaf (a
    // curve lies within its control points) and its head (within the circle its pose gives). A cattail's head lies
    // between its top and points below it, so its top stands for it.
    function surveyReed(reed, m) {
      const b = reed.bend;
      const box = m.box;
      const out = m.now;
      const px = stem.px;
      const py = stem.py;
      shapeStem(reed, b, stem);
      clear(box);
      for (let k = 0; k <= 10; k++) put(box, px[k] - reed.w, py[k] - reed.w, px[k] + reed.w, py[k] + reed.w);
      out[0] = px[10];
      out[1] = py[10];
      if (reed.leaf !== 0) {
        const l = leafPose(reed, b, stem, leaf);
        put(box, Math.min(l.tipX, l.c1x, l.c2x, l.lx - 1.2), Math.min(l.tipY, l.c1y, l.c2y),
          Math.max(l.tipX, l.c1x, l.c2x, l.lx + 1.2), Math.max(l.tipY, l.ly));
        out[2] = l.tipX;
        out[3] = l.tipY;
      }
      if (reed.cat) {
        const c = cattailPose(reed, stem, head);
        put(box, c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r);
      } else {
        const p = plumePose(reed, b, reed.gust, stem, head);
        put(box, p.sx - p.r, p.sy - p.r, p.sx + p.r, p.sy + p.r);
        out[4] = p.ex;
        out[5] = p.ey;
      }
      put(box, box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2);
      let d = 0;
      for (let k = 0; k < 6; k += 2) d = Math.max(d, Math.hypot(out[k] - m.seen[k], out[k + 1] - m.seen[k + 1]));
      m.change = d * view.ratio / MOVE_PX;
    }

    function surveyLight(m) {
      const l = lightPose(view, pose.fc, pose.width, st.over, light);
      m.now[0] = l.xc;
      m.now[1] = l.r;
      m.now[2] = l.core;
      put(clear(m.box), l.left - 1, l.top - 1, l.right + 1, l.bottom + 1);
      m.change = Math.max(Math.max(Math.abs(m.now[0] - m.seen[0]), Math.abs(m.now[1] - m.seen[1])) * view.ratio / MOVE_PX,
        INK * Math.abs(m.now[2] - m.seen[2]) / TONE_LEVELS);
    }

    // A puff's gradient falls from its alpha at MIST_INNER to nothing at MIST_R: a drift moves its steepest part
    // by alpha / (MIST_R - MIST_INNER) of a level's share per pixel.
    function surveyMist(k, m) {
      const band = mistPose(view, st, k, mist);
      m.now[0] = band.off;
      m.now[1] = band.alpha;
      put(clear(m.box), Math.max(0, band.off - band.loop - MIST_R) - 1, band.y - band.half - 1,
        Math.min(view.W, band.off + MIST_R) + 1, band.y + band.half + 1);
      m.change = INK * (band.alpha * Math.abs(m.now[0] - m.seen[0]) / (MIST_R - MIST_INNER) +
        Math.abs(m.now[1] - m.seen[1])) / TONE_LEVELS;
    }

    // A ripple slides along its own length, so only its faint ends change: its move counts for as much as its
    // contrast with the water makes of it.
    function surveyRipple(k, m) {
      const r = ripplePose(view, st, k, ripple);
      m.now[0] = r.cx;
      m.now[1] = r.alpha;
      const half = r.len / 2 + 2;
      put(clear(m.box), r.cx - half, r.y - 2, r.cx + half, r.y + 2);
      const faint = Math.min(1, 0.8 * INK * r.alpha / EDGE_LEVELS);
      m.change = Math.max(faint * Math.abs(m.now[0] - m.seen[0]) * view.ratio / MOVE_PX,
        INK * Math.abs(m.now[1] - m.seen[1]) / TONE_LEVELS);
    }

    // The hush's top edge moves with its rise, its wave and its ends; its ink with its depth.
    function surveyHush(m) {
      const h = hushPose(view, st, pose.xo, pose.xe, hush);
      const was = m.seen[0] > 0;
      m.now[0] = h.shows ? h.rise : 0;
      m.now[1] = h.t;
      m.now[2] = h.xo;
      m.now[3] = h.inkMid;
      m.now[4] = h.xe;
      clear(m.box);
      if (h.shows) put(m.box, h.xa - 2, view.wy - 10 - h.rise, h.xe + 2, view.H - 12);
      if (h.shows !== was) m.change = Infinity;
      else if (!h.shows) m.change = 0;
      else {
        m.change = Math.max((Math.abs(m.now[0] - m.seen[0]) + h.rise * HUSH_WAVE * HUSH_WAVE_RATE * Math.abs(m.now[1] - m.seen[1]) +
          Math.abs(m.now[2] - m.seen[2]) + Math.abs(m.now[4] - m.seen[4])) * view.ratio / MOVE_PX,
        INK * Math.abs(m.now[3] - m.seen[3]) / TONE_LEVELS);
      }
    }

    // A whisper's strokes sway about its line and rise along it; one out of sight has no box.
    function whisperBox(s) {
      const box = s.box || (s.box = emptyBox());
      clear(box);
      if (!whisperShows(view, s)) return box;
      return put(box, s.x - 2, s.y - WHISPER_SWAY - WHISPER_RISE - 2, s.x + s.len + 2, s.y + WHISPER_SWAY + 2);
    }

    // A readout's box holds its caption and its value, however wide.
    function surveyWords() {
      const w = parts.words;
      const W = view.W;
      put(clear(w[0].box), 10, 12, 230, 58);
      put(clear(w[1].box), W - 230, 12, W - 10, 58);
      put(clear(w[2].box), W / 2 - 170, 18, W / 2 + 170, 36);
      w[0].text = pose.hushText;
      w[1].text = pose.overText;
      w[2].text = pose.bypassed ? 'bypassed' : '';
      for (let i = 0; i < 3; i++) w[i].change = w[i].text !== w[i].seenText ? Infinity : 0;
    }

    // Fills every record's marks and box for the present state, and how far it has changed since it was painted.
    function survey() {
      let i;
      const reeds = marsh.reeds;
      for (i = 0; i < reeds.length; i++) surveyReed(reeds[i], parts.reeds[i]);
      surveyLight(parts.light);
      for (i = 0; i < 4; i++) surveyMist(i, parts.mist[i]);
      for (i = 0; i < 7; i++) surveyRipple(i, parts.ripples[i]);
      surveyHush(parts.hush);
      surveyWords();
      for (i = 0; i < st.streaks.length; i++) {
        const s = st.streaks[i];
        whisperBox(s);
        const shows = whisperShows(view, s);
        s.change = shows !== s.shown ? Infinity : shows ? Math.abs(s.x - s.shownX) * view.ratio / MOVE_PX : 0;
      }
    }

    // Calls visit(record) for every record, whispers included.
    function each(visit) {
      parts.reeds.forEach(visit);
      visit(parts.light);
      parts.mist.forEach(visit);
      parts.ripples.forEach(visit);
      visit(parts.hush);
      parts.words.forEach(visit);
      st.streaks.forEach(visit);
    }

    // How close a record is to showing a visible change by the next frame, at the pace it changed over the last.
    function ahead(m) {
      return m.change + Math.max(0, m.change - m.last);
    }

    // The record now stands painted as it is.
    function painted(m) {
      if (m.seen) {
        m.seen.set(m.now);
        m.seenText = m.text;
      } else {
        m.shown = whisperShows(view, m);
        m.shownX = m.x;
      }
      if (!m.drawn) m.drawn = emptyBox();
      unite(clear(m.drawn), m.box);
      m.last = 0;
    }

    // The device-pixel rectangle this frame must repaint, or null when no one could see a difference.
    function damage() {
      if (!seen.valid) return { x: 0, y: 0, w: canvas.width, h: canvas.height };
      let most = gone.length > 0 ? Infinity : 0;   // a whisper's end is a visible change
      each(function (m) { most = Math.max(most, ahead(m)); });
      if (most < 1) {
        each(function (m) { m.last = m.change; });
        return null;
      }
      const box = emptyBox();
      each(function (m) {
        if (ahead(m) < TAKE_ALONG) return;
        if (m.drawn) unite(box, m.drawn);
        unite(box, m.box);
      });
      for (let i = 0; i < gone.length; i++) unite(box, gone[i]);
      const ratio = view.ratio;
      const x0 = clamp(Math.floor(box[0] * ratio), 0, canvas.width);
      const y0 = clamp(Math.floor(box[1] * ratio), 0, canvas.height);
      const x1 = clamp(Math.ceil(box[2] * ratio), 0, canvas.width);
      const y1 = clamp(Math.ceil(box[3] * ratio), 0, canvas.height);
      if (x1 <= x0 || y1 <= y0) return { x: 0, y: 0, w: 0, h: 0 };
      if ((x1 - x0) * (y1 - y0) >= WHOLE_SHARE * canvas.width * canvas.height) {
        return { x: 0, y: 0, w: canvas.width, h: canvas.height };
      }
      return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
    }

    // After painting the device rectangle a: what lay wholly inside it, or was taken along, now stands as painted;
    // what lay partly inside it keeps its marks, and its box grows by the picture it now has there.
    function account(a) {
      const ratio = view.ratio;
      const r = [a.x / ratio, a.y / ratio, (a.x + a.w) / ratio, (a.y + a.h) / ratio];
      const full = !seen.valid;
      const touched = emptyBox();
      each(function (m) {
        unite(unite(clear(touched), m.box), m.drawn || touched);
        if (full || ahead(m) >= TAKE_ALONG || holds(r, touched)) painted(m);
        else {
          if (meets(m.box, r)) {
            if (!m.drawn) m.drawn = emptyBox();
            unite(m.drawn, m.box);
          }
          m.last = m.change;
        }
      });
      gone.length = 0;
      seen.valid = true;
    }

    return {
      rebuild: rebuild,
      survey: survey,
      damage: damage,
      account: account,
      parts: function () { return parts; },
      invalidate: function () { seen.valid = false; },
      valid: function () { return seen.valid; },
      gone: function (box) { gone.push(box); }
    };
  }

  // ---- the scene -------------------------------------------------------------------------------------------------

  return function (canvas, src, widthOct) {
    const view = makeView(0, 0, 1);
    const marsh = { trees: [], ridge: [], reeds: [] };
    const follower = following(src);
    const st = follower.st;
    // What the present frame is drawn for: the knob values, the detection width, where the reduction reaches (xo
    // to xe), and the readouts' texts.
    const pose = { playing: false, bypassed: false, fc: 0, width: 0, xo: 0, xe: 0, hushText: '', overText: '' };
    const widthOf = typeof widthOct === 'function' ? widthOct : function () { return widthOct; };
    const painter = painting(canvas, view, marsh, st, pose);
    const tracker = tracking(canvas, view, marsh, st, pose);
    let area = null;      // the device-pixel rectangle the last painted frame repainted
    let still = false;    // reduced motion asked for
    const api = {};

    function build(w, h, pixelRatio) {
      Object.assign(view, makeView(w, h, pixelRatio));
      Object.assign(marsh, makeMarsh(view));
      painter.rebuild();
      tracker.rebuild();
    }

    function hushText() {
      return st.red > 0.05 ? '\u2212' + st.red.toFixed(1) + ' dB' : '0.0 dB';
    }

    function overText(playing) {
      return playing && st.over > -60
        ? (st.over >= 0 ? '+' : '\u2212') + Math.abs(st.over).toFixed(1) + ' dB' : DASH;
    }

    // Where the reduction reaches, by the Reduce choice of a face that shows it (0 wideband: the whole spectrum, 2
    // dynamic bell: the detection band); a split band, and a face without the choice, turns down all above the
    // crossover.
    function reach(mode) {
      if (mode === 0) {
        pose.xo = 0;
        pose.xe = view.W;
      } else if (mode === 2) {
        const e = M.edges(pose.fc, pose.width);
        pose.xo = xOf(view, e[0]);
        pose.xe = xOf(view, e[1]);
      } else {
        pose.xo = xOf(view, Math.max(F0, M.crossover(pose.fc, pose.width)));
        pose.xe = view.W;
      }
    }

    // One frame of the scene's life: it follows the engine, the reeds bend and the whispers fly. Nothing is drawn.
    function step(dt) {
      pose.playing = src.playing();
      pose.bypassed = src.v.bypass !== 0;
      pose.fc = src.v.freq;
      pose.width = widthOf(src.v);
      reach(src.v.mode);
      const t0 = st.t;
      follower.follow(dt);
      if (still) st.t = t0;    // asked for reduced motion: nothing sways, drifts or ripples
      follower.stepReeds(marsh.reeds, dt, pose.xo, pose.xe);
      follower.stepWhispers(view, dt, pose.playing, still, tracker.gone);
      pose.hushText = hushText();
      pose.overText = overText(pose.playing);
    }

    // Today's drawing: follow and paint, whatever moved.
    function draw(t, dt) {
      if (!view.W) return;
      step(dt);
      painter.paint(null, tracker.parts(), api.probe);
    }

    // Follows, and paints only what a viewer could see change; true when it painted.
    function frame(t, dt) {
      if (!view.W) return false;
      step(dt);
      tracker.survey();
      const a = tracker.damage();
      if (!a) return false;
      area = a;
      if (a.w > 0) painter.paint(tracker.valid() ? a : null, tracker.parts(), api.probe);
      tracker.account(a);
      return true;
    }

    // At rest: nothing heard, the clock stopped and no whisper in flight, so nothing moves until a value does.
    function resting() {
      return st.pace === 0 && st.streaks.length === 0;
    }

    function setStill(on) {
      still = on;
      tracker.invalidate();
    }

    return Object.assign(api, {
      build: build,
      draw: draw,
      frame: frame,
      area: function () { return area; },
      invalidate: tracker.invalidate,
      resting: resting,
      setStill: setStill,
      state: st,
      marsh: function () { return marsh; },
      valueRuns: painter.valueRuns,
      xOf: function (f) { return xOf(view, f); },
      probe: null
    });
  };
})();
