/*
 * The Zuzov face, as both editions show it: the Lite chassis (ry-lite.js)
 * with the edition's controls, the In, Hush and Out meters, and Reedmere, the
 * reed scene drawn from the engine's own reports. `ZuzovFace.open (edition)`
 * builds it; the edition (zuzov-lite.js, zuzov-full.js) says which settings
 * it shows and how, and holds the rest at values of its own.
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
 * The one global, ZuzovFace, holds `open` and the readouts' formats; the face
 * it opens lets the preview sound feed the same reports and playing flag, and
 * lets tests look at the marsh and the preview.
 */
'use strict';

var ZuzovFace = (function () {
  const BANDS = 64;
  const HOLD_MS = 300;

  // The settings table (zuzov-settings.js) by id.
  const SETTING = {};
  ZuzovSettings.settings.forEach(function (s) { SETTING[s.id] = s; });

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function finite(x) {
    return typeof x === 'number' && Number.isFinite(x);
  }

  function fmtKHz(v) {
    return (v / 1000).toFixed(v < 10000 ? 2 : 1) + ' kHz';
  }

  function fmtDb(v) {
    return Math.abs(v) < 0.05 ? '0.0 dB' : v.toFixed(1) + ' dB';
  }

  function fmtMs(v) {
    return (v < 10 ? v.toFixed(1) : String(Math.round(v))) + ' ms';
  }

  function fmtPercent(v) {
    return Math.round(v) + ' %';
  }

  function fmtOct(v) {
    return v.toFixed(2) + ' oct';
  }

  // A readout for a setting of the table, by its unit.
  const FORMATS = { Hz: fmtKHz, dB: fmtDb, ms: fmtMs, '%': fmtPercent, oct: fmtOct };

  function formatFor(s) {
    return FORMATS[s.unit] || function (v) { return (Math.round(v * 10) / 10) + (s.unit ? ' ' + s.unit : ''); };
  }

  // A knob's description for a continuous setting of the table: its range, default and travel as the host's
  // parameter has them (a logarithmic curve, or a time from a positive start, travels logarithmically; a time from
  // zero by the square law; the rest linearly).
  function knob(id, label, extra) {
    const s = SETTING[id];
    const log = s.curve === 'logarithmic' || (s.curve === 'time' && s.min > 0);
    const d = {
      id: s.id, label: label, min: s.min, max: s.max, def: s.def, log: log, square: s.curve === 'time' && !log,
      fmt: formatFor(s)
    };
    return Object.assign(d, extra || {});
  }

  // A segmented switch's description for a choice of the table: its choices, keys and default.
  function choice(id, label, extra) {
    const s = SETTING[id];
    const d = { id: s.id, label: label, choices: s.choices.slice(), keys: s.keys.slice(), def: s.def, segments: true };
    return Object.assign(d, extra || {});
  }

  function silentSpec() {
    return new Float64Array(BANDS).fill(-100);
  }

  // edition: { kit: the kit's options (id, name, tagline, size, params, slots), held (id): the value the engine
  // gets for a setting the face does not show, widthOct: the detection width the scene's light shows (or a function
  // that reads it from the knob values), and optionally onChange (id, value), listenPlace (where the Listen switch goes) and keyInput
  // (whether the preview's worklet takes a key input) }.
  function open(edition) {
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
      titles: ['The de-essed voice', 'Only the band the detector hears', 'Only what is taken off'],
      place: edition.listenPlace
    };
    const LISTENING = { band: 'Listening to the band the detector hears', cut: 'Listening to what is taken off' };

    const kit = RYLite.init(Object.assign({}, edition.kit, {
      version: ZuzovVersion,
      faceSettings: [LISTEN],
      onState: onState,
      onChange: function (id, value) {
        sendSettings();
        if (edition.onChange) edition.onChange(id, value);
        wake();
      },
      onFace: function () {
        showListening();
        sendSettings();
      }
    }));

    // The footer's note while listening: at the footer's end, after the preview bar; read out when it changes.
    const listenNote = document.createElement('span');
    listenNote.className = 'liteListenNote';
    listenNote.setAttribute('role', 'status');
    const foot = document.querySelector('.liteFoot');
    if (foot) foot.insertBefore(listenNote, foot.querySelector('.liteVersion'));

    function showListening() {
      const heard = kit.face.listen;
      const app = document.getElementById('app');
      if (app) app.classList.toggle('listening', heard !== 'off');
      listenNote.textContent = LISTENING[heard] || '';
    }

    // ---- the browser preview ---------------------------------------------------

    // The edition's own sounds ([key, name, maker (ctx) -> { main, side }]) come after the voice.
    const OWN = edition.sounds || [];
    const SOURCES = [['voice', 'Whisper (voice)']].concat(OWN.map(function (o) { return [o[0], o[1]]; }), [
      ['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file\u2026'], ['input', 'Live input']
    ]);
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

    // The settings the face shows move; the rest hold the edition's values. Choices go by their keys.
    function settings() {
      const v = kit.v;
      const state = { listen: kit.face.listen };
      ZuzovSettings.settings.forEach(function (s) {
        const value = Object.prototype.hasOwnProperty.call(v, s.id) ? v[s.id] : edition.held(s.id);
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
        inputs: edition.keyInput ? 2 : 1,
        els: previewBar(),
        custom: OWN.reduce(function (all, o) {
          all[o[0]] = o[2];
          return all;
        }, { voice: function (ctx) { return { main: Velloran.sounds.whisper(ctx) }; } }),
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
      const list = [];
      if (mIn) list.push([mIn, (dbfs(shown.i) + 48) / 48]);
      if (mOut) list.push([mOut, (dbfs(shown.o) + 48) / 48]);
      if (mRed) list.push([mRed, shown.r / 24]);
      kit.meters(list);
    }

    // ---- the reed scene --------------------------------------------------------

    const scene = reedmere(document.getElementById('scene'), {
      cur: cur,
      playing: function () { return preview ? preview.playing : live.playing; },
      v: kit.v
    });

    function reedmere(canvas, src) {
      return ZuzovReedmere(canvas, src, edition.widthOct);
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
    // Hosted, a frame that painted does not ask for the next animation frame at once: that one would come about
    // 17 ms on, too early, and cost a whole rendering update only to ask again. It asks pacedMs after it began, in
    // the middle of the display's interval before the first frame due (at 60 Hz), and one that still comes early
    // (a faster display) asks again.
    const minFrameMs = RYHost.active ? 30 : 0;
    const pacedMs = RYHost.active ? 25 : 0;
    const idleFrameMs = RYHost.active ? 33 : 17;
    const restFrameMs = 500;
    let last = null;

    function wait(ms) {
      sleeper = setTimeout(function () {
        sleeper = 0;
        frame(performance.now());
      }, ms);
    }

    function next(began) {
      if (!pacedMs) {
        requestAnimationFrame(frame);
        return;
      }
      sleeper = setTimeout(function () {
        sleeper = 0;
        requestAnimationFrame(frame);
      }, Math.max(0, began + pacedMs - performance.now()));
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
        next(now);
        return;
      }
      asleep = scene.resting() && shown.i < 1e-6 && shown.o < 1e-6 && shown.r < 1e-3;
      wait(asleep ? restFrameMs : idleFrameMs);
    }

    size();
    window.addEventListener('resize', function () { size(); wake(); });
    window.addEventListener('rywindow', function () { size(); wake(); });
    requestAnimationFrame(frame);

    // The scene's words are set in the face's web fonts, which may come in after its first frames: the canvas keeps
    // what it drew in the fallback font, and a still scene would paint nothing more. Once they are in, it paints anew.
    if (document.fonts) {
      document.fonts.addEventListener('loadingdone', function () {
        scene.invalidate();
        wake();
      });
    }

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
  }

  return { open: open, SETTING: SETTING, knob: knob, choice: choice, formatFor: formatFor };
})();
