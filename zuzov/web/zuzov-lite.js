/*
 * Zuzov Lite's face: the Lite chassis with Frequency, Threshold and Range,
 * the In, Hush and Out meters, and Reedmere, the reed scene drawn from the
 * engine's own reports.
 *
 * Reports (hosted: the state records' "x"; in a browser: the preview's
 * "meter" messages) only accumulate into `live`; each animation frame takes
 * what has come in one step (`settle`) into the held values `cur`, which the
 * meters and the scene read. When reports stop, the held values fall to
 * silence after 300 ms and everything settles with its own time constants.
 *
 * In a plain browser the face adds a preview bar to its footer and runs the
 * full de-esser in an audio worklet (Velloran.preview) on a sound of its
 * own; its "meter" messages are taken like the plug-in's reports, and the
 * sound counts as playing while the preview plays.
 *
 * Listen (Off, Band, Removed) is a face setting, not a host parameter: it
 * goes to the engine as a message (in a browser, into the preview's settings
 * record), is never saved, and starts at Off with every face. While it is on
 * the face says so plainly: the switch, a ring around the scene and a note in
 * the footer turn the Hush colour.
 *
 * The one global, ZuzovLite, lets the preview sound feed the same reports and
 * playing flag, and lets tests look at the marsh and the preview.
 */
'use strict';

var ZuzovLite = (function () {
  const BANDS = 64;
  const HOLD_MS = 300;
  const M = velloranZuzovMath();

  // The settings table (zuzov-settings.js): the catalogue by id, the ids the Lite shows, and the value the Lite
  // holds each hidden setting at: its own fixed value, or the catalogue's default.
  const SETTING = {};
  ZuzovSettings.settings.forEach(function (s) { SETTING[s.id] = s; });
  const SHOWN = ZuzovSettings.lite.shown.map(function (s) { return s.id; });
  function hiddenValue(id) {
    const fixed = ZuzovSettings.lite.fixed;
    return Object.prototype.hasOwnProperty.call(fixed, id) ? fixed[id] : SETTING[id].def;
  }
  const WIDTH_OCT = hiddenValue('width');   // the Lite's fixed detection width

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function finite(x) {
    return typeof x === 'number' && Number.isFinite(x);
  }

  // smoothstep; with a above b it falls instead of rising
  function smooth(a, b, x) {
    const q = clamp((x - a) / (b - a), 0, 1);
    return q * q * (3 - 2 * q);
  }

  function fmtKHz(v) {
    return (v / 1000).toFixed(v < 10000 ? 2 : 1) + ' kHz';
  }

  function fmtDb(v) {
    return Math.abs(v) < 0.05 ? '0.0 dB' : v.toFixed(1) + ' dB';
  }

  function silentSpec() {
    return new Float64Array(BANDS).fill(-100);
  }

  // ---- live data and held values -----------------------------------------

  // A record's "live" says only whether a block ran since the previous record: with large host buffers (2048
  // samples at 48 kHz is one block per 43 ms, records every 33 ms) some records say false while audio plays. The
  // sound therefore counts as playing until HOLD_MS after the last live record, as the held values do.
  const live = {
    red: 0, redL: 0, redR: 0, det: -120, inPk: 0, outPk: 0,
    spec: silentSpec(), fresh: false, at: -Infinity, liveAt: -Infinity,
    get playing() { return performance.now() - this.liveAt <= HOLD_MS; }
  };
  const cur = { red: 0, redL: 0, redR: 0, det: -120, inPk: 0, outPk: 0, spec: silentSpec() };
  const shown = { i: 0, o: 0, r: 0 };
  let sleeper = 0;     // the plain timer the frame loop (below) waits on, 0 while it waits on an animation frame
  let asleep = false;  // that timer is a resting scene's long one

  function take(r) {
    if (finite(r.reduction)) live.red = Math.max(live.red, r.reduction);
    if (finite(r.redL)) live.redL = r.redL;
    if (finite(r.redR)) live.redR = r.redR;
    if (finite(r.det)) live.det = Math.max(live.det, r.det);
    live.inPk = Math.max(live.inPk, finite(r.inPk) ? r.inPk : 0);
    live.outPk = Math.max(live.outPk, finite(r.outPk) ? r.outPk : 0);
    const s = r.spec;
    if (s && s.length === BANDS) {
      for (let j = 0; j < BANDS; j++) {
        const p = finite(s[j]) ? s[j] : 0;
        const db = clamp(10 * Math.log10(p + 1e-12), -100, 6);
        if (db > live.spec[j]) live.spec[j] = db;
      }
    }
    live.fresh = true;
    wake();
  }

  function quiet() {
    cur.red = 0;
    cur.redL = 0;
    cur.redR = 0;
    cur.det = -120;
    cur.inPk = 0;
    cur.outPk = 0;
    cur.spec.fill(-100);
  }

  function settle(now) {
    if (!live.fresh) {
      if (now - live.at > HOLD_MS) quiet();
      return;
    }
    cur.red = live.red;
    cur.redL = live.redL;
    cur.redR = live.redR;
    cur.det = live.det;
    cur.inPk = live.inPk;
    cur.outPk = live.outPk;
    cur.spec.set(live.spec);
    live.at = now;
    live.red = 0;
    live.det = -120;
    live.inPk = 0;
    live.outPk = 0;
    live.spec.fill(-100);
    live.fresh = false;
  }

  // A live record wakes a resting scene (a changed parameter value does through the kit's onChange); the stream's
  // unchanged records of a stopped host, a few a second, do not.
  function onState(d) {
    const x = d.x;
    if (!x || typeof x !== 'object' || x.live !== true) return;
    live.liveAt = performance.now();
    if (x.type === 'meter') take(x);
    else wake();
  }

  // ---- the kit -------------------------------------------------------------

  // The engine's listen setting: Band hears the side-chain band the detector judges, Removed only what is taken off.
  const LISTEN = {
    key: 'listen', label: 'Listen', keys: ['off', 'band', 'cut'], choices: ['Off', 'Band', 'Removed'],
    titles: ['The de-essed voice', 'Only the band the detector hears', 'Only what is taken off']
  };
  const LISTENING = { band: 'Listening to the band the detector hears', cut: 'Listening to what is taken off' };

  const kit = RYLite.init({
    id: 'zuzov-lite',
    name: 'Zuzov',
    tagline: 'De-esser \u00b7 Lite',
    // A knob for each continuous setting the Lite shows (bypass is the kit's power button), read out by its unit.
    params: ZuzovSettings.lite.shown.filter(function (shown) {
      return SETTING[shown.id].kind === 'continuous';
    }).map(function (shown) {
      const s = SETTING[shown.id];
      return {
        id: s.id, label: shown.name, min: s.min, max: s.max, def: s.def, log: s.curve === 'logarithmic',
        fmt: s.unit === 'Hz' ? fmtKHz : fmtDb
      };
    }),
    faceSettings: [LISTEN],
    onState: onState,
    onChange: function () {
      sendSettings();
      wake();
    },
    onFace: function () {
      showListening();
      sendSettings();
    }
  });

  // The footer's note while listening: at the footer's end, after the preview bar; read out when it changes.
  const listenNote = document.createElement('span');
  listenNote.className = 'liteListenNote';
  listenNote.setAttribute('role', 'status');
  const foot = document.querySelector('.liteFoot');
  if (foot) foot.appendChild(listenNote);

  function showListening() {
    const heard = kit.face.listen;
    const app = document.getElementById('app');
    if (app) app.classList.toggle('listening', heard !== 'off');
    listenNote.textContent = LISTENING[heard] || '';
  }

  // ---- the browser preview ---------------------------------------------------

  const SOURCES = [
    ['voice', 'Whisper (voice)'], ['loop', 'Drum loop'], ['pink', 'Pink noise'],
    ['file', 'Audio file\u2026'], ['input', 'Live input']
  ];
  const preview = kit.HOST ? null : startPreview();

  function control(tag, id, cls) {
    const e = document.createElement(tag);
    if (id) e.id = id;
    if (cls) e.className = cls;
    return e;
  }

  // The bar goes first in the footer and takes the kit's status text in at its end.
  function previewBar() {
    const foot = document.querySelector('.liteFoot');
    const bar = control('div', null, 'litePrev');
    const source = control('select', 'source');
    source.setAttribute('aria-label', 'Sound to play');
    SOURCES.forEach(function (s) {
      const opt = document.createElement('option');
      opt.value = s[0];
      opt.textContent = s[1];
      source.appendChild(opt);
    });
    const play = control('button', 'play', 'liteBtn');
    play.type = 'button';
    play.textContent = 'Play';
    const mon = control('label', null, 'mon');
    const level = control('input', 'monitor');
    level.type = 'range';
    level.min = '-60';
    level.max = '0';
    level.step = '1';
    level.value = '-8';
    level.setAttribute('aria-label', 'Monitor level');
    mon.appendChild(document.createTextNode('Monitor'));
    mon.appendChild(level);
    const file = control('input', 'audioFile');
    file.type = 'file';
    file.accept = 'audio/*';
    file.hidden = true;
    const status = document.getElementById('liteStatus') || control('span', 'liteStatus');
    [source, play, mon, file, status].forEach(function (e) { bar.appendChild(e); });
    if (foot) foot.insertBefore(bar, foot.firstChild);
    return { source: source, play: play, monitor: level, status: status, file: file };
  }

  // The worklet module: the frame, the de-esser's math and its processor,
  // each turned back into text from the functions this page already holds,
  // and the settings table as a literal.
  function workletCode() {
    return [
      "'use strict';",
      'var B = (' + velloranWorkletBase.toString() + ')();',
      'var M = (' + velloranZuzovMath.toString() + ')();',
      'var S = ' + JSON.stringify(ZuzovSettings) + ';',
      '(' + velloranZuzovWorklet.toString() + ')(B, M, S);'
    ].join('\n');
  }

  // Only the settings the Lite shows move; the rest hold the Lite's values. Choices go by their keys.
  function settings() {
    const v = kit.v;
    const state = { listen: kit.face.listen };
    ZuzovSettings.settings.forEach(function (s) {
      const value = SHOWN.indexOf(s.id) >= 0 ? v[s.id] : hiddenValue(s.id);
      state[s.id] = s.kind === 'choice' ? s.keys[value] : s.kind === 'toggle' ? value !== 0 : value;
    });
    return state;
  }

  function sendSettings() {
    if (preview) preview.post({ type: 'state', state: settings() });
  }

  function startPreview() {
    const handle = Velloran.preview({
      code: workletCode(),
      name: 'velloran-zuzov',
      els: previewBar(),
      custom: { voice: function (ctx) { return { main: Velloran.sounds.whisper(ctx) }; } },
      onReady: function (h) { h.post({ type: 'state', state: settings() }); },
      onMessage: function (m) {
        if (m && m.type === 'meter') take(m);
      }
    });
    if (/[?&]autoplay(?:[=&]|$)/.test(window.location.search)) handle.start();
    return handle;
  }

  // ---- meters --------------------------------------------------------------

  const mIn = document.getElementById('mIn');
  const mRed = document.getElementById('mRed');
  const mOut = document.getElementById('mOut');

  function dbfs(pk) {
    return pk > 1e-6 ? 20 * Math.log10(pk) : -120;
  }

  function meters(dt) {
    shown.i = Math.max(cur.inPk, shown.i * Math.exp(-dt / 0.35));
    shown.o = Math.max(cur.outPk, shown.o * Math.exp(-dt / 0.35));
    shown.r = Math.max(cur.red, shown.r * Math.exp(-dt / 0.2));
  }

  function showMeters() {
    if (mIn) kit.meter(mIn, (dbfs(shown.i) + 48) / 48);
    if (mOut) kit.meter(mOut, (dbfs(shown.o) + 48) / 48);
    if (mRed) kit.meter(mRed, shown.r / 24);
  }

  // ---- the reed scene --------------------------------------------------------

  const scene = reedmere(document.getElementById('scene'), {
    cur: cur,
    playing: function () { return preview ? preview.playing : live.playing; },
    v: kit.v
  });

  function reedmere(canvas, src) {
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
    const shownCtx = canvas.getContext('2d');
    let ctx = shownCtx;   // where the drawing goes: the canvas, or the back canvas for a partial repaint (below)
    const back = document.createElement('canvas');
    const backCtx = back.getContext('2d');
    let W = 0;
    let H = 0;
    let ratio = 1;
    let horizon = 0;
    let wy = 0;
    let marsh = { trees: [], ridge: [], reeds: [] };
    let fixed = null;     // the paints and paths that depend only on the size
    const st = {
      spec: silentSpec(), red: 0, over: -40, energy: 0, streaks: [], acc: 0, t: 0, pace: 1
    };
    const pose = { playing: false, bypassed: false, fc: 0, xo: 0 };   // what the present frame is drawn for
    const seen = { valid: false };   // whether the canvas holds a picture of this size to paint over (below)
    let parts = null;                // what each moving thing was last painted as (below)
    const gone = [];                 // where whispers that left since the last paint were drawn
    let area = null;                 // the device-pixel rectangle the last painted frame repainted
    let still = false;                          // reduced motion asked for
    const px = new Float64Array(11);
    const py = new Float64Array(11);
    const whisperInk = [];
    for (let a = 0; a <= 550; a++) whisperInk.push('rgba(226,238,222,' + (a / 1000).toFixed(3) + ')');

    function xOf(f) {
      return PAD + (W - 2 * PAD) * Math.log(f / F0) / Math.log(F1 / F0);
    }

    function fOf(x) {
      return F0 * Math.pow(F1 / F0, (x - PAD) / (W - 2 * PAD));
    }

    function rgba(r, g, b, al) {
      return 'rgba(' + r + ',' + g + ',' + b + ',' + al + ')';
    }

    function vertical(y0, y1, stops) {
      const g = ctx.createLinearGradient(0, y0, 0, y1);
      stops.forEach(function (s) { g.addColorStop(s[0], s[1]); });
      return g;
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
    function makeMarsh() {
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
          const reed = { x: x, f: fOf(x), tone: row.tone, bend: 0 };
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

    function dressReed(reed) {
      const c = Math.round(36 + 40 * reed.tone);
      const j = clamp(64 * Math.log(reed.f / 20) / Math.log(1000) - 0.5, 0, 63);
      reed.j0 = Math.floor(j);
      reed.j1 = Math.min(63, reed.j0 + 1);
      reed.jf = j - reed.j0;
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

    function makeFixed() {
      const trees = marsh.trees.map(function (t) {
        const path = new Path2D();
        const top = t.x + 0.7 * t.w + t.lean * H;
        path.moveTo(t.x, horizon + 18);
        path.lineTo(top, -4);
        path.lineTo(top + 0.3 * t.w, -4);
        path.lineTo(t.x + t.w, horizon + 18);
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
        water: vertical(wy, H, [[0, '#24342b'], [0.35, '#121c16'], [1, '#070b09']]),
        foot: vertical(H - 26, H, [[0, 'rgba(4,7,5,0)'], [1, 'rgba(4,7,5,.7)']]),
        vignette: vignette,
        trees: trees,
        bank: bank
      };
    }

    function build(w, h, pixelRatio) {
      W = w;
      H = h;
      ratio = pixelRatio;
      horizon = 0.56 * H;
      wy = H - 52;
      marsh = makeMarsh();
      marsh.reeds.forEach(dressReed);
      fixed = makeFixed();
      bake();
      back.width = canvas.width;
      back.height = canvas.height;
      parts = makeParts();
      seen.valid = false;
    }

    // The still parts of the picture are painted once per size into bitmaps of the canvas's own size and copied
    // pixel for pixel at every frame: in software a copy costs far less than filling the same gradients again.
    function layer(top, paint) {
      const c = document.createElement('canvas');
      c.width = canvas.width;
      c.height = canvas.height;
      const g = c.getContext('2d');
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      paint(g);
      return { bitmap: c, top: Math.max(0, Math.floor(top * ratio)) };
    }

    function bake() {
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
        g.fillRect(0, 0, W, horizon);
      });
      fixed.bankLayer = layer(horizon - 8, function (g) {
        g.fillStyle = '#0d1611';
        g.fill(fixed.bank);
        g.fillStyle = fixed.water;
        g.fillRect(0, wy, W, H - wy);
      });
    }

    // Copies the part of a still layer that lies inside the device rectangle a, above the given bottom.
    function blit(l, bottom, a) {
      const b = l.bitmap;
      const y0 = Math.max(l.top, a.y);
      const y1 = Math.min(b.height, Math.ceil(bottom * ratio), a.y + a.h);
      const x1 = Math.min(b.width, a.x + a.w);
      if (y1 <= y0 || x1 <= a.x) return;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(b, a.x, y0, x1 - a.x, y1 - y0, a.x, y0, x1 - a.x, y1 - y0);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    }

    function approach(x, target, up, down) {
      return x + (target - x) * (target > x ? up : down);
    }

    const HEARD = 0.02;       // the energy of a sound the marsh hears: its loudest band above about -69 dB
    const CALM_AFTER_S = 2;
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

    // The light's centre and radius over the detection band around fc.
    function lightAt(fc) {
      const e = M.edges(fc, WIDTH_OCT);
      const r = Math.max(60, 0.9 * (xOf(Math.min(e[1], F1)) - xOf(e[0])));
      return { xc: xOf(fc), r: r };
    }

    function lightLum() {
      return 0.11 + 0.14 * smooth(-12, 6, st.over);
    }

    function drawLight(fc) {
      const at = lightAt(fc);
      const xc = at.xc;
      const r = at.r;
      const lum = lightLum();
      const g = ctx.createRadialGradient(xc, horizon, 4, xc, horizon, r);
      g.addColorStop(0, rgba(214, 232, 206, 1.6 * lum));
      g.addColorStop(0.5, rgba(190, 214, 186, 0.7 * lum));
      g.addColorStop(1, rgba(190, 214, 186, 0));
      ctx.fillStyle = g;
      // Beyond its radius the light is clear: paint only the square around it.
      const left = Math.max(0, xc - r);
      const top = Math.max(0, horizon - r);
      ctx.fillRect(left, top, Math.min(W, xc + r) - left, Math.min(H, horizon + r) - top);
    }

    // Mist band k: its height, half thickness and alpha, and where its first cloud stands (the second trails it by
    // half the loop).
    function mistY(k) {
      return horizon * (0.38 + 0.17 * k);
    }

    function mistHalf(k) {
      return 16 + 6 * k;
    }

    function mistAlpha(k) {
      return 0.035 + 0.01 * k + 0.05 * st.energy;
    }

    function mistOff(k) {
      return ((st.t * (5 + 3 * k) + 211 * k) % (W + 400)) - 200;
    }

    function drawMist(within) {
      for (let k = 0; k < 4; k++) {
        if (within && !meets(parts.mist[k].box, within)) continue;
        const y = mistY(k);
        const hh = mistHalf(k);
        const al = mistAlpha(k);
        const off = mistOff(k);
        const g = ctx.createRadialGradient(0, 0, 2, 0, 0, 260);
        g.addColorStop(0, rgba(200, 220, 198, al));
        g.addColorStop(1, rgba(200, 220, 198, 0));
        ctx.fillStyle = g;
        for (let c = 0; c < 2; c++) {
          ctx.setTransform(ratio, 0, 0, ratio * hh / 260, ratio * (off - c * (W + 400) / 2), ratio * y);
          ctx.fillRect(-260, -260, 520, 520);
        }
      }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    }

    function rippleY(k) {
      return wy + 6 + 3.2 * k;
    }

    function rippleLen(k) {
      return 120 + 60 * Math.sin(1.7 * k);
    }

    function rippleX(k) {
      const frac = 0.37 * k - Math.floor(0.37 * k);
      return W * (0.2 + 0.6 * frac) + 20 * Math.sin(0.3 * st.t + k);
    }

    function rippleAlpha(k) {
      return 0.05 + 0.05 * (1 - k / 7) + 0.06 * st.energy;
    }

    function drawRipples(within) {
      ctx.lineWidth = 0.8;
      ctx.lineCap = 'round';
      for (let k = 0; k < 7; k++) {
        if (within && !meets(parts.ripples[k].box, within)) continue;
        const y = rippleY(k);
        const len = rippleLen(k);
        const cx = rippleX(k);
        ctx.strokeStyle = rgba(200, 222, 196, rippleAlpha(k));
        ctx.beginPath();
        ctx.moveTo(cx - len / 2, y);
        ctx.lineTo(cx + len / 2, y);
        ctx.stroke();
      }
    }

    function hushDepth() {
      return clamp(st.red / 12, 0, 1);
    }

    function hushFrom(xo) {
      return Math.max(16, xo - 30);
    }

    function drawHush(xo) {
      const hush = hushDepth();
      if (hush <= 0.01) return;
      const xa = hushFrom(xo);
      const xe = W - 16;
      ctx.beginPath();
      ctx.moveTo(xa, H - 14);
      for (let x = xa; ; x += 12) {
        const xs = Math.min(x, xe);
        const lift = 62 * hush * smooth(xa, xa + 60, xs) * smooth(xe, W - 70, xs) *
          (0.8 + 0.2 * Math.sin(0.05 * xs + 0.8 * st.t));
        ctx.lineTo(xs, wy - 8 - lift);
        if (xs >= xe) break;
      }
      ctx.lineTo(xe, H - 14);
      ctx.closePath();
      ctx.fillStyle = vertical(wy - 70 * hush - 10, H, [
        [0, rgba(201, 193, 230, 0)],
        [0.55, rgba(201, 193, 230, 0.16 * hush + 0.04)],
        [1, rgba(201, 193, 230, 0.08 * hush)]
      ]);
      ctx.fill();
    }

    // The eleven points of a reed's stem at bend b, into px and py.
    function shape(reed, b) {
      for (let k = 0; k <= 10; k++) {
        const u = k / 10;
        const ang = 1.15 * b * u * u;
        px[k] = reed.x - Math.sin(ang) * reed.h * u * 0.98 - 6 * b * u * u;
        py[k] = reed.base - Math.cos(ang) * reed.h * u;
      }
    }

    function drawReed(reed, b, wind) {
      let k;
      shape(reed, b);
      ctx.fillStyle = reed.stem;
      ctx.beginPath();
      ctx.moveTo(px[0] - reed.w / 2, py[0]);
      for (k = 1; k <= 10; k++) ctx.lineTo(px[k] - reed.w * (1 - k / 13) / 2, py[k]);
      for (k = 10; k >= 0; k--) ctx.lineTo(px[k] + reed.w * (1 - k / 13) / 2, py[k]);
      ctx.closePath();
      ctx.fill();
      if (reed.leaf !== 0) drawLeaf(reed, b);
      const top = Math.atan2(px[10] - px[8], py[8] - py[10]);
      if (reed.cat) drawCattail(reed, top);
      else drawPlume(reed, b, wind, top);
    }

    // A reed's leaf at bend b, growing from the stem point (lx, ly): its length, the sine of its lean and its tip,
    // into leafPose. Drawing, the marks and the box all read it, so the three cannot drift apart.
    const leafPose = { len: 0, sa: 0, tipX: 0, tipY: 0 };

    function poseLeaf(reed, b, lx, ly) {
      const len = 0.42 * reed.h;
      const al = 0.5 * reed.leaf - 1.3 * b;
      const sa = Math.sin(al);
      leafPose.len = len;
      leafPose.sa = sa;
      leafPose.tipX = lx + 0.9 * len * sa - 20 * b;
      leafPose.tipY = ly - 0.75 * len * Math.cos(al) + 0.25 * len * Math.abs(sa);
      return leafPose;
    }

    function drawLeaf(reed, b) {
      const i0 = Math.round(10 * reed.leafAt);
      const lx = px[i0];
      const ly = py[i0];
      const leaf = poseLeaf(reed, b, lx, ly);
      const len = leaf.len;
      const sa = leaf.sa;
      ctx.fillStyle = reed.leafInk;
      ctx.beginPath();
      ctx.moveTo(lx - 1.2, ly);
      ctx.quadraticCurveTo(lx + 0.5 * len * sa - 2, ly - 0.55 * len, leaf.tipX, leaf.tipY);
      ctx.quadraticCurveTo(lx + 0.5 * len * sa + 2, ly - 0.5 * len, lx + 1.2, ly);
      ctx.fill();
    }

    // Heads are drawn in their own turned frame, so their gradients are made
    // once per reed at build time.
    function turn(x, y, ang) {
      const c = Math.cos(ang) * ratio;
      const s = Math.sin(ang) * ratio;
      ctx.setTransform(c, s, -s, c, x * ratio, y * ratio);
    }

    function tip(reed, from) {
      ctx.strokeStyle = reed.stem;
      ctx.lineWidth = 0.9;
      ctx.beginPath();
      ctx.moveTo(px[from], py[from]);
      ctx.lineTo(px[10], py[10]);
      ctx.stroke();
    }

    function drawCattail(reed, ang) {
      const len = Math.hypot(px[9] - px[7], py[9] - py[7]);
      const w = reed.w;
      turn((px[7] + px[9]) / 2, (py[7] + py[9]) / 2, ang);
      ctx.fillStyle = reed.head;
      ctx.beginPath();
      ctx.roundRect(-1.5 * w, -len / 2, 3 * w, len, 1.5 * w);
      ctx.fill();
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      tip(reed, 9);
    }

    function drawPlume(reed, b, wind, ang) {
      const len = reed.plumeLen;
      const wd = reed.plumeWd;
      turn(px[8], py[8], ang - 0.35 - 1.6 * b - 0.5 * wind);
      ctx.fillStyle = reed.head;
      ctx.beginPath();
      ctx.moveTo(0, 0);
      ctx.bezierCurveTo(wd, -0.3 * len, 0.6 * wd, -len, 0, -len);
      ctx.bezierCurveTo(-0.5 * wd, -len, -0.8 * wd, -0.35 * len, 0, 0);
      ctx.fill();
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      tip(reed, 8);
    }

    // The bend of every reed follows its wind; what each reed is drawn with is kept on it for the painting.
    function stepReeds(dt, xo) {
      const g = Math.pow(10, -st.red / 20);
      const ease = Math.min(1, 6 * dt);
      const reeds = marsh.reeds;
      for (let i = 0; i < reeds.length; i++) {
        const reed = reeds[i];
        const wind = windAt(reed);
        const settled = reed.x >= xo ? g : 1;
        const push = wind * wind * settled;
        const sway = Math.sin(st.t * reed.rate * (1 + 2.4 * push) + reed.phase) * (0.02 + 0.07 * push);
        reed.bend += (0.05 + 0.95 * push + sway - reed.bend) * ease;
        reed.gust = wind * settled;
      }
    }

    function drawReeds(within) {
      const reeds = marsh.reeds;
      for (let i = 0; i < reeds.length; i++) {
        if (!within || meets(parts.reeds[i].box, within)) drawReed(reeds[i], reeds[i].bend, reeds[i].gust);
      }
    }

    function spawn() {
      const random = src.random || Math.random;
      st.streaks.push({
        x: W + 40 + 80 * random(),
        y: 90 + random() * (wy - 120),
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

    function stepWhispers(dt, playing) {
      const rate = playing && !still ? 34 * clamp((st.over + 4) / 16, 0, 1) : 0;
      const fly = st.streaks;
      st.acc += rate * dt;
      while (st.acc >= 1 && fly.length < MAX_WHISPERS) {
        st.acc -= 1;
        spawn();
      }
      st.acc = Math.min(st.acc, 1);
      let kept = 0;
      for (let i = 0; i < fly.length; i++) {
        const s = fly[i];
        if (s.x + s.len > -10 && s.life < 3 && !still) fly[kept++] = s;
        else if (s.drawn) gone.push(s.drawn);
      }
      fly.length = kept;
      for (let i = 0; i < fly.length; i++) {
        const s = fly[i];
        s.x -= s.sp * dt;
        s.life += dt;
      }
    }

    function drawWhispers(within) {
      ctx.lineWidth = 1;
      for (let i = 0; i < st.streaks.length; i++) {
        const s = st.streaks[i];
        if (!within || meets(whisperBox(s, s.box || (s.box = emptyBox())), within)) drawWhisper(s);
      }
    }

    function drawWhisper(s) {
      const fade = 0.55 * smooth(0, 0.2, s.life);
      let lastX = s.x;
      let lastY = s.y + 4 * Math.sin(s.ph + 0.01 * s.x);
      for (let k = 1; k <= 14; k++) {
        const u = k / 14;
        const x = s.x + u * s.len;
        const y = s.y + 4 * Math.sin(5 * u + s.ph + 0.01 * s.x) - 6 * u;
        const al = fade * smooth(18, 90, x) * smooth(W - 18, W - 90, x) * Math.sin(Math.PI * u);
        const ink = Math.round(al * 1000);
        if (ink > 0) {
          ctx.strokeStyle = whisperInk[ink];
          ctx.beginPath();
          ctx.moveTo(lastX, lastY);
          ctx.lineTo(x, y);
          ctx.stroke();
        }
        lastX = x;
        lastY = y;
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

    function hushText() {
      return st.red > 0.05 ? '\u2212' + st.red.toFixed(1) + ' dB' : '0.0 dB';
    }

    function overText(playing) {
      return playing && st.over > -60
        ? (st.over >= 0 ? '+' : '\u2212') + Math.abs(st.over).toFixed(1) + ' dB' : DASH;
    }

    function drawWords(playing, bypassed, within) {
      ctx.textBaseline = 'alphabetic';
      ctx.textAlign = 'center';
      ctx.font = '500 8.5px Montserrat, -apple-system, sans-serif';
      ctx.fillStyle = 'rgba(176,190,170,.55)';
      if (!within || within[3] > H - 22) {
        for (let i = 0; i < LABELS.length; i++) {
          const f = LABELS[i];
          ctx.fillText(f / 1000 + 'k', clamp(xOf(f), PAD + 4, W - PAD - 4), H - 10);
        }
      }
      const words = parts.words;
      if (!within || meets(words[0].box, within)) readout('Hush', hushText(), 18, 'left', 'rgba(201,193,230,.95)');
      if (!within || meets(words[1].box, within)) readout('Whisper', overText(playing), W - 18, 'right', 'rgba(214,232,206,.9)');
      if (!bypassed || (within && !meets(words[2].box, within))) return;
      ctx.textAlign = 'center';
      ctx.font = '500 9px Montserrat, sans-serif';
      ctx.fillStyle = 'rgba(176,190,170,.7)';
      ctx.fillText('BYPASSED \u00b7 THE WOOD IS STILL', W / 2, 30);
    }

    // One frame of the scene's life: it follows the engine, the reeds bend and the whispers fly. Nothing is drawn.
    function step(dt) {
      pose.playing = src.playing();
      pose.bypassed = src.v.bypass !== 0;
      pose.fc = src.v.freq;
      pose.xo = xOf(Math.max(F0, M.crossover(pose.fc, WIDTH_OCT)));
      const t0 = st.t;
      follow(dt);
      if (still) st.t = t0;    // asked for reduced motion: nothing sways, drifts or ripples
      stepReeds(dt, pose.xo);
      stepWhispers(dt, pose.playing);
    }

    // The picture of the present state, back to front. With a device-pixel rectangle a (left, top, width, height)
    // only that rectangle is repainted. It is painted on the back canvas and copied: a clip would do, but a path
    // that crosses a clip's edge is rasterised with other coverage along its length, some levels off the full
    // paint. On the back canvas the still layers are copied inside the rectangle only, everything that reaches
    // into it is drawn whole and the rest is skipped, so inside it the picture is the full paint's to the last
    // level; outside it the back canvas holds leftovers that are never shown.
    // The canvas is cleared first: at a fractional pixel ratio its last row and column are only partly covered, and
    // painting over the previous picture would leave them to depend on every picture before.
    function paint(a) {
      if (a) ctx = backCtx;
      const within = a ? [a.x / ratio, a.y / ratio, (a.x + a.w) / ratio, (a.y + a.h) / ratio] : null;
      const all = a || { x: 0, y: 0, w: canvas.width, h: canvas.height };
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(all.x, all.y, all.w, all.h);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      blit(fixed.skyLayer, H, all);
      if (!within || meets(parts.light.box, within)) drawLight(pose.fc);
      blit(fixed.woodLayer, horizon + 18, all);
      drawMist(within);
      blit(fixed.bankLayer, H, all);
      drawRipples(within);
      if (!within || meets(parts.hush.box, within)) drawHush(pose.xo);
      drawReeds(within);
      drawWhispers(within);
      // The vignette is clear between 5 % and 95 % of the width: paint its two edges.
      ctx.fillStyle = fixed.vignette;
      ctx.fillRect(0, 0, 0.05 * W, H);
      ctx.fillRect(0.95 * W, 0, 0.05 * W, H);
      ctx.fillStyle = fixed.foot;
      ctx.fillRect(0, H - 26, W, 26);
      drawWords(pose.playing, pose.bypassed, within);
      if (!a) return;
      ctx = shownCtx;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(a.x, a.y, a.w, a.h);
      ctx.drawImage(back, a.x, a.y, a.w, a.h, a.x, a.y, a.w, a.h);
    }

    // ---- what a viewer can see change ----------------------------------------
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

    function makeParts() {
      const list = function (n, size) {
        const out = [];
        for (let k = 0; k < n; k++) out.push(record(size));
        return out;
      };
      return {
        reeds: list(marsh.reeds.length, 6), light: record(3), mist: list(4, 2), ripples: list(7, 2),
        hush: record(3), words: list(3, 0)
      };
    }

    // Where a reed's moving ends stand for a bend b and a wind w, read from its stem as shape() left it for that
    // bend: its top, its leaf's tip and its plume's end (a cattail's head lies between its top and points below it,
    // so its top stands for it).
    function reedMarks(reed, b, w, out) {
      out[0] = px[10];
      out[1] = py[10];
      if (reed.leaf !== 0) {
        const i0 = Math.round(10 * reed.leafAt);
        const leaf = poseLeaf(reed, b, px[i0], py[i0]);
        out[2] = leaf.tipX;
        out[3] = leaf.tipY;
      }
      if (!reed.cat) {
        const th = Math.atan2(px[10] - px[8], py[8] - py[10]) - 0.35 - 1.6 * b - 0.5 * w;
        out[4] = px[8] + reed.plumeLen * Math.sin(th);
        out[5] = py[8] - reed.plumeLen * Math.cos(th);
      }
    }

    // The box of all a reed draws at bend b: its stem, its leaf (a curve lies within its control points) and its
    // head (within a circle around where it is turned).
    function reedBox(reed, b, box) {
      shape(reed, b);
      clear(box);
      for (let k = 0; k <= 10; k++) put(box, px[k] - reed.w, py[k] - reed.w, px[k] + reed.w, py[k] + reed.w);
      if (reed.leaf !== 0) {
        const i0 = Math.round(10 * reed.leafAt);
        const lx = px[i0];
        const ly = py[i0];
        const leaf = poseLeaf(reed, b, lx, ly);
        const cx = lx + 0.5 * leaf.len * leaf.sa;
        put(box, Math.min(leaf.tipX, cx - 2, lx - 1.2), Math.min(leaf.tipY, ly - 0.55 * leaf.len),
          Math.max(leaf.tipX, cx + 2, lx + 1.2), Math.max(leaf.tipY, ly));
      }
      if (reed.cat) {
        const r = Math.hypot(Math.hypot(px[9] - px[7], py[9] - py[7]) / 2, 1.5 * reed.w);
        const cx = (px[7] + px[9]) / 2;
        const cy = (py[7] + py[9]) / 2;
        put(box, cx - r, cy - r, cx + r, cy + r);
      } else {
        const r = Math.hypot(reed.plumeLen, reed.plumeWd);
        put(box, px[8] - r, py[8] - r, px[8] + r, py[8] + r);
      }
      return put(box, box[0] - 2, box[1] - 2, box[2] + 2, box[3] + 2);
    }

    function whisperShows(s) {
      return s.life > 0 && s.x < W - 18 && s.x + s.len > 18;
    }

    // A whisper's strokes sway 4 pixels about its line and rise 6 along it.
    function whisperBox(s, box) {
      clear(box);
      return whisperShows(s) ? put(box, s.x - 2, s.y - 12, s.x + s.len + 2, s.y + 6) : box;
    }

    // A readout's box holds its caption and its value, however wide.
    function wordBoxes() {
      const w = parts.words;
      put(clear(w[0].box), 10, 12, 230, 58);
      put(clear(w[1].box), W - 230, 12, W - 10, 58);
      put(clear(w[2].box), W / 2 - 170, 18, W / 2 + 170, 36);
      w[0].text = hushText();
      w[1].text = overText(pose.playing);
      w[2].text = pose.bypassed ? 'bypassed' : '';
    }

    // Fills every record's marks and box for the present state, and how far it has changed since it was painted.
    function survey() {
      let i;
      let m;
      const reeds = marsh.reeds;
      for (i = 0; i < reeds.length; i++) {
        const reed = reeds[i];
        m = parts.reeds[i];
        reedBox(reed, reed.bend, m.box);   // shapes the stem, which the marks read
        reedMarks(reed, reed.bend, reed.gust, m.now);
        let d = 0;
        for (let k = 0; k < 6; k += 2) d = Math.max(d, Math.hypot(m.now[k] - m.seen[k], m.now[k + 1] - m.seen[k + 1]));
        m.change = d * ratio / MOVE_PX;
      }
      m = parts.light;
      const light = lightAt(pose.fc);
      m.now[0] = light.xc;
      m.now[1] = light.r;
      m.now[2] = lightLum();
      put(clear(m.box), Math.max(0, light.xc - light.r) - 1, Math.max(0, horizon - light.r) - 1,
        Math.min(W, light.xc + light.r) + 1, Math.min(H, horizon + light.r) + 1);
      m.change = Math.max(Math.max(Math.abs(m.now[0] - m.seen[0]), Math.abs(m.now[1] - m.seen[1])) * ratio / MOVE_PX,
        INK * 1.6 * Math.abs(m.now[2] - m.seen[2]) / TONE_LEVELS);
      const loop = (W + 400) / 2;
      for (i = 0; i < 4; i++) {
        m = parts.mist[i];
        m.now[0] = mistOff(i);
        m.now[1] = st.energy;
        put(clear(m.box), Math.max(0, m.now[0] - loop - 260) - 1, mistY(i) - mistHalf(i) - 1,
          Math.min(W, m.now[0] + 260) + 1, mistY(i) + mistHalf(i) + 1);
        m.change = INK * (mistAlpha(i) * Math.abs(m.now[0] - m.seen[0]) / 258 + 0.05 * Math.abs(m.now[1] - m.seen[1])) /
          TONE_LEVELS;
      }
      // A ripple slides along its own length, so only its faint ends change: its move counts for as much as its
      // contrast with the water makes of it.
      for (i = 0; i < 7; i++) {
        m = parts.ripples[i];
        m.now[0] = rippleX(i);
        m.now[1] = st.energy;
        const half = rippleLen(i) / 2 + 2;
        put(clear(m.box), m.now[0] - half, rippleY(i) - 2, m.now[0] + half, rippleY(i) + 2);
        const faint = Math.min(1, 0.8 * INK * rippleAlpha(i) / EDGE_LEVELS);
        m.change = Math.max(faint * Math.abs(m.now[0] - m.seen[0]) * ratio / MOVE_PX,
          INK * 0.06 * Math.abs(m.now[1] - m.seen[1]) / TONE_LEVELS);
      }
      m = parts.hush;
      m.now[0] = hushDepth();
      m.now[1] = st.t;
      m.now[2] = pose.xo;
      clear(m.box);
      if (m.now[0] > 0.01) put(m.box, hushFrom(pose.xo) - 2, wy - 10 - 62 * m.now[0], W - 14, H - 12);
      if ((m.now[0] > 0.01) !== (m.seen[0] > 0.01)) m.change = Infinity;
      else if (m.now[0] <= 0.01) m.change = 0;
      else {
        m.change = Math.max((62 * Math.abs(m.now[0] - m.seen[0]) + 12.4 * m.now[0] * 0.8 * Math.abs(m.now[1] - m.seen[1]) +
          Math.abs(m.now[2] - m.seen[2])) * ratio / MOVE_PX, INK * 0.16 * Math.abs(m.now[0] - m.seen[0]) / TONE_LEVELS);
      }
      wordBoxes();
      for (i = 0; i < 3; i++) {
        m = parts.words[i];
        m.change = m.text !== m.seenText ? Infinity : 0;
      }
      for (i = 0; i < st.streaks.length; i++) {
        const s = st.streaks[i];
        if (!s.box) s.box = emptyBox();
        whisperBox(s, s.box);
        const shows = whisperShows(s);
        s.change = shows !== s.shown ? Infinity : shows ? Math.abs(s.x - s.shownX) * ratio / MOVE_PX : 0;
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
        m.shown = whisperShows(m);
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
      if (most < 1) return null;
      const box = emptyBox();
      each(function (m) {
        if (ahead(m) < TAKE_ALONG) return;
        if (m.drawn) unite(box, m.drawn);
        unite(box, m.box);
      });
      for (let i = 0; i < gone.length; i++) unite(box, gone[i]);
      const x0 = clamp(Math.floor(box[0] * ratio), 0, canvas.width);
      const y0 = clamp(Math.floor(box[1] * ratio), 0, canvas.height);
      const x1 = clamp(Math.ceil(box[2] * ratio), 0, canvas.width);
      const y1 = clamp(Math.ceil(box[3] * ratio), 0, canvas.height);
      if (x1 <= x0 || y1 <= y0) return { x: 0, y: 0, w: 0, h: 0 };
      return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
    }

    // After painting the device rectangle a: what lay wholly inside it, or was taken along, now stands as painted;
    // what lay partly inside it keeps its marks, and its box grows by the picture it now has there.
    function account(a) {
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

    // Today's drawing: follow and paint, whatever moved.
    function draw(t, dt) {
      if (!W) return;
      step(dt);
      paint(null);
    }

    // Follows, and paints only what a viewer could see change; true when it painted.
    function frame(t, dt) {
      if (!W) return false;
      step(dt);
      survey();
      const a = damage();
      if (!a) {
        each(function (m) { m.last = m.change; });
        return false;
      }
      area = a;
      if (a.w > 0) paint(seen.valid ? a : null);
      account(a);
      return true;
    }

    // At rest: nothing heard, the clock stopped and no whisper in flight, so nothing moves until a value does.
    function resting() {
      return st.pace === 0 && st.streaks.length === 0;
    }

    function setStill(on) {
      still = on;
      seen.valid = false;
    }

    return {
      build: build,
      draw: draw,
      frame: frame,
      area: function () { return area; },
      invalidate: function () { seen.valid = false; },
      resting: resting,
      setStill: setStill,
      state: st,
      marsh: function () { return marsh; },
      valueRuns: valueRuns,
      xOf: xOf
    };
  }

  // ---- sizing and the frame loop ----------------------------------------------

  const app = document.getElementById('app');
  const canvas = document.getElementById('scene');

  function panelZoom() {
    const z = parseFloat(window.getComputedStyle(app).zoom);
    return z > 0 ? z : 1;
  }

  function size() {
    const w = canvas.clientWidth;
    const h = canvas.clientHeight;
    if (!(w > 0 && h > 0)) return;
    const ratio = Math.min(2.5, (window.devicePixelRatio || 1) * panelZoom());
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    scene.build(w, h, ratio);
  }

  // Inside a host the state stream brings news about 30 times a second and the view paints in software, so
  // drawing more often than that only spends the host's CPU; a plain browser keeps every frame.
  // That view also repaints one rectangle around all that changed in an update, and the meters with the scene span
  // the label plate's knobs as well: hosted, the meters are written halfway between two scene frames.
  // A frame that painted asks for the next animation frame, so motion stays smooth; one that painted nothing sets
  // a plain timer instead: an animation frame costs the view a whole rendering update in two processes even when
  // nothing is drawn, and a still or slowly swaying scene paints only now and then.
  // A scene at rest (nothing heard, the meters empty) waits longer still, and whatever can set it moving (a report,
  // a live record, a changed value, a new size, the page shown again) wakes it at once.
  const minFrameMs = RYHost.active ? 30 : 0;
  const idleFrameMs = RYHost.active ? 33 : 17;
  const restFrameMs = 500;
  let last = null;

  function wait(ms) {
    sleeper = setTimeout(function () {
      sleeper = 0;
      frame(performance.now());
    }, ms);
  }

  function wake() {
    if (!asleep || !sleeper) return;
    clearTimeout(sleeper);
    asleep = false;
    wait(0);
  }

  function frame(now) {
    if (last !== null && now - last < minFrameMs) {
      requestAnimationFrame(frame);
      return;
    }
    const dt = last === null ? 0 : clamp((now - last) / 1000, 0, 0.1);
    last = now;
    settle(now);
    meters(dt);
    if (minFrameMs > 0) setTimeout(showMeters, minFrameMs / 2);
    else showMeters();
    asleep = false;
    if (scene.frame(now, dt)) {
      requestAnimationFrame(frame);
      return;
    }
    asleep = scene.resting() && shown.i < 1e-6 && shown.o < 1e-6 && shown.r < 1e-3;
    wait(asleep ? restFrameMs : idleFrameMs);
  }

  size();
  window.addEventListener('resize', function () { size(); wake(); });
  window.addEventListener('rywindow', function () { size(); wake(); });
  requestAnimationFrame(frame);

  // A hidden page gets no animation frames, so it paints nothing; shown again, it paints the present at once.
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'visible') return;
    scene.invalidate();
    wake();
  });

  // Asked for reduced motion (WebKitGTK takes it from the desktop's animation setting), the scene holds still
  // pictures that change only with the values.
  const lessMotion = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  if (lessMotion) {
    scene.setStill(lessMotion.matches);
    lessMotion.addEventListener('change', function () {
      scene.setStill(lessMotion.matches);
      wake();
    });
  }

  return { kit: kit, live: live, cur: cur, take: take, scene: scene, preview: preview, reedmere: reedmere };
})();
