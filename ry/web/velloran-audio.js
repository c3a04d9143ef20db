/*
 * Velloran.preview and Velloran.sounds: the sound a face makes for itself
 * when it is opened in a plain browser.
 *
 * `Velloran.preview` (options) runs the plug-in's processor in an audio
 * worklet, plays a chosen source through it to the speakers at the monitor
 * level and hands the processor's messages back to the page. Inside the
 * plug-in (RYHost.active) it sets up no audio at all and returns a stand-in
 * whose messages go to the plug-in instead, so a page is written once for
 * both settings.
 *
 * `Velloran.sounds` makes the built-in sounds from scratch: pink noise, a
 * two-bar drum loop, a whispered voice with five sibilants, and that voice's
 * reverb return with the dry voice beside it (a main and a side, for a
 * processor with a key input). The loop and the voice draw their noise from
 * the pages' shared generator, so they come out the same every time.
 *
 * This script adds to the global made by velloran.js and defines none of its own.
 */
'use strict';

(function (V) {
  const MONITOR_FLOOR = -60;   // dB; at or below it the monitor is shut
  const GLIDE_S = 0.02;        // monitor moves with this time constant
  const LEAD_S = 0.05;         // a buffer starts this long after "now"
  const BUILT_IN = { pink: 'Pink noise', loop: 'Drum loop' };

  // ---- the built-in sounds -------------------------------------------------

  // The pages' shared generator: the product and sum in double precision,
  // then cut to a 32-bit integer and to 31 bits. Draws lie in -1 ... 1.
  function generator(seed) {
    let s = seed;
    return function () {
      s = ((s * 1103515245 + 12345) | 0) & 0x7fffffff;
      return s / 0x3fffffff - 1;
    };
  }

  function smooth(a, b, x) {
    const q = Math.min(1, Math.max(0, (x - a) / (b - a)));
    return q * q * (3 - 2 * q);
  }

  // Refined pink-noise filter: seven sections, white noise w in -1 ... 1,
  // then the channel is scaled to -18 dBFS RMS.
  function pinkChannel(x) {
    let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    let sum = 0;
    for (let i = 0; i < x.length; i++) {
      const w = Math.random() * 2 - 1;
      b0 = 0.99886 * b0 + 0.0555179 * w;
      b1 = 0.99332 * b1 + 0.0750759 * w;
      b2 = 0.969 * b2 + 0.153852 * w;
      b3 = 0.8665 * b3 + 0.3104856 * w;
      b4 = 0.55 * b4 + 0.5329522 * w;
      b5 = -0.7616 * b5 - 0.016898 * w;
      const v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w;
      b6 = 0.115926 * w;
      x[i] = v;
      sum += v * v;
    }
    const k = Math.pow(10, -18 / 20) / Math.sqrt(sum / x.length);
    for (let i = 0; i < x.length; i++) x[i] *= k;
  }

  function pinkNoise(ctx) {
    const sr = ctx.sampleRate;
    const buf = ctx.createBuffer(2, Math.round(8 * sr), sr);
    const x = new Float64Array(buf.length);
    for (let c = 0; c < 2; c++) {
      pinkChannel(x);
      buf.getChannelData(c).set(x);
    }
    return buf;
  }

  // Two bars of 4/4 at 104 beats a minute, built sound by sound in a fixed
  // order so the shared generator's draws always land in the same places.
  function drumLoop(ctx) {
    const sr = ctx.sampleRate;
    const beat = 60 / 104;
    const len = Math.round(8 * beat * sr);
    const L = new Float64Array(len);
    const R = new Float64Array(len);
    const noise = generator(7);
    let lastHat = 0;
    const TAU = 2 * Math.PI;

    function add(beats, seconds, pan, voice) {
      const from = Math.round(beats * beat * sr);
      const to = Math.min(len, from + Math.round(seconds * sr));
      const gl = Math.min(1, 1 - pan);
      const gr = Math.min(1, 1 + pan);
      for (let i = from; i < to; i++) {
        const v = voice((i - from) / sr);
        L[i] += v * gl;
        R[i] += v * gr;
      }
    }

    function kick(t) {
      const v = Math.sin(TAU * (45 * t + 3.6 * (1 - Math.exp(-t / 0.03)))) * Math.exp(-t / 0.2) * 0.95;
      return t < 0.004 ? v + 0.3 * noise() : v;
    }

    function snare(level) {
      return function (t) {
        return level * (0.5 * noise() * Math.exp(-t / 0.085) + 0.4 * Math.sin(TAU * 190 * t) * Math.exp(-t / 0.05));
      };
    }

    function hat(level) {
      return function (t) {
        const n = noise();
        const v = (n - lastHat) * level * Math.exp(-t / 0.028);
        lastHat = n;
        return v;
      };
    }

    function bass(f) {
      const end = 2 * beat - 0.02;
      return function (t) {
        return (Math.sin(TAU * f * t) + 0.3 * Math.sin(2 * TAU * f * t) + 0.12 * Math.sin(3 * TAU * f * t)) * 0.3 *
          Math.min(1, t / 0.006) * (0.45 + 0.55 * Math.exp(-t / 0.25)) * Math.min(1, (end - t) / 0.02);
      };
    }

    [0, 1.5, 2, 4, 5.5, 6, 6.75].forEach(function (b) { add(b, 0.6, 0, kick); });
    [1, 3, 5, 7].forEach(function (b) { add(b, 0.4, 0.1, snare(1)); });
    add(7.5, 0.3, -0.1, snare(0.5));
    for (let h = 0; h < 16; h++) {
      const off = h % 2 === 1;
      add(h / 2, 0.15, off ? 0.35 : -0.35, hat(off ? 0.2 : 0.11));
    }
    [[0, 55], [2, 55], [4, 65.41], [6, 49]].forEach(function (n) { add(n[0], 2 * beat - 0.02, 0, bass(n[1])); });

    let peak = 0;
    for (let i = 0; i < len; i++) peak = Math.max(peak, Math.abs(L[i]), Math.abs(R[i]));
    const k = 0.7 / peak;
    const buf = ctx.createBuffer(2, len, sr);
    const outL = buf.getChannelData(0);
    const outR = buf.getChannelData(1);
    for (let i = 0; i < len; i++) {
      outL[i] = L[i] * k;
      outR[i] = R[i] * k;
    }
    return buf;
  }

  // A whispered voice, 4.8 s: a gliding buzz with strong odd harmonics
  // shaped into phrases, and five hissed sibilants from band-passed noise.
  const BURSTS = [[0.55, 0.18, 7200], [1.35, 0.14, 5600], [2.15, 0.22, 7600], [3.05, 0.12, 4800], [3.9, 0.2, 8200]];

  function whisper(ctx) {
    const sr = ctx.sampleRate;
    const buf = ctx.createBuffer(2, Math.round(4.8 * sr), sr);
    const L = buf.getChannelData(0);
    const R = buf.getChannelData(1);
    const noise = generator(99);
    const TAU = 2 * Math.PI;
    let phase = 0, lp = 0, bp1 = 0, bp2 = 0;
    for (let i = 0; i < buf.length; i++) {
      const t = i / sr;
      const w = t % 1.2;
      phase += (150 + 18 * Math.sin(TAU * 0.7 * t)) / sr;
      if (phase >= 1) phase -= 1;
      const env = smooth(0.02, 0.12, w) * (1 - smooth(0.85, 1.1, w));
      let voiced = 0;
      for (let h = 1; h <= 14; h++) voiced += Math.sin(TAU * h * phase) * (h === 3 || h === 5 ? 0.6 : 0.32) / h;
      voiced *= env * 0.42;
      const n = noise();
      lp += 0.18 * (n - lp);
      let sib = 0;
      for (let b = 0; b < BURSTS.length; b++) {
        const start = BURSTS[b][0], length = BURSTS[b][1];
        if (!(t > start && t < start + length)) continue;
        const k = 2 * Math.sin(Math.PI * BURSTS[b][2] / sr);
        const u = Math.sin(Math.PI * (t - start) / length);
        bp1 += k * (n - bp1 - 0.25 * bp2);
        bp2 += k * bp1;
        sib += 0.55 * bp2 * u * u + 0.12 * (n - lp) * u;
      }
      L[i] = voiced + sib;
      R[i] = 0.96 * voiced + 0.94 * sib;
    }
    return buf;
  }

  // One channel of a small room's reverb, wet only: four feedback combs in
  // parallel (ringing 1.4 s to -60 dB) and two all-passes in series; `spread`
  // stretches the delays a little, so the two channels differ.
  function reverbChannel(x, sr, spread) {
    const y = new Float32Array(x.length);
    for (const d of [0.0297, 0.0371, 0.0411, 0.0437]) {
      const n = Math.round(d * spread * sr);
      const g = Math.pow(10, -3 * d * spread / 1.4);
      const line = new Float64Array(n);
      for (let i = 0, at = 0; i < x.length; i++, at = (at + 1) % n) {
        const out = line[at];
        line[at] = x[i] + g * out;
        y[i] += out / 4;
      }
    }
    for (const d of [0.005, 0.0017]) {
      const n = Math.round(d * spread * sr);
      const line = new Float64Array(n);
      for (let i = 0, at = 0; i < y.length; i++, at = (at + 1) % n) {
        const delayed = line[at];
        const v = y[i] + 0.7 * delayed;
        line[at] = v;
        y[i] = delayed - 0.7 * v;
      }
    }
    return y;
  }

  // The whispered voice's reverb return (main), 6 dB under the voice in RMS,
  // with the dry voice (side) to key a de-esser from: the return's smeared
  // sibilance is cut where the voice has it.
  function reverbReturn(ctx) {
    const dry = whisper(ctx);
    const sr = ctx.sampleRate;
    const wet = ctx.createBuffer(2, dry.length, sr);
    let dryPower = 0, wetPower = 0;
    const made = [0, 1].map(function (c) {
      const x = dry.getChannelData(c);
      const y = reverbChannel(x, sr, c === 0 ? 1 : 1.023);
      for (let i = 0; i < x.length; i++) {
        dryPower += x[i] * x[i];
        wetPower += y[i] * y[i];
      }
      return y;
    });
    const k = 0.5 * Math.sqrt(dryPower / wetPower);
    made.forEach(function (y, c) {
      const out = wet.getChannelData(c);
      for (let i = 0; i < y.length; i++) out[i] = y[i] * k;
    });
    return { main: wet, side: dry };
  }

  // ---- inside the plug-in: a stand-in with no audio --------------------------

  function hostedHandle(o) {
    const h = {
      host: true,
      ctx: { sampleRate: 48000, currentTime: 0, state: 'running' },
      node: null,
      mon: null,
      src: null,
      sideIn: null,
      playing: false,
      buffers: {},
      onState: null,
      post: function (msg) {
        if (!msg || typeof msg !== 'object') return;
        if (msg.type === 'state') {
          if (h.onState) h.onState(msg.state);
          return;
        }
        RYHost.msg(msg);
      },
      feed: function (data) {
        if (o.onMessage) o.onMessage(data);
      },
      ensure: function () {},
      start: function () {},
      stop: function () {},
      loadFile: function () {}
    };
    Promise.resolve().then(function () {
      if (o.onReady) o.onReady(h);
    });
    return h;
  }

  // ---- in a browser: the worklet, its sources and the page's controls --------

  function queryRate() {
    const r = Number(new URLSearchParams(window.location.search).get('rate'));
    return r >= 8000 && r <= 192000 ? r : 0;
  }

  function monitorGain(db) {
    return db <= MONITOR_FLOOR ? 0 : Math.pow(10, db / 20);
  }

  function reason(e) {
    return e && e.message ? e.message : String(e);
  }

  function browserHandle(o) {
    const els = o.els || {};
    const custom = o.custom || {};
    const h = {
      host: false,
      ctx: null,
      node: null,
      mon: null,
      src: null,
      side: null,
      sideIn: null,
      stream: null,
      playing: false,
      buffers: {},
      file: null,
      fileName: ''
    };
    let making = null;
    let starts = 0;

    function status(text) {
      if (els.status) els.status.textContent = text;
    }

    function monitorDb() {
      return els.monitor ? Number(els.monitor.value) : 0;
    }

    function make() {
      const rate = queryRate();
      const ctx = new AudioContext(rate ? { latencyHint: 'interactive', sampleRate: rate } : { latencyHint: 'interactive' });
      h.ctx = ctx;
      // A data address, so the page also works opened straight from disk.
      const url = 'data:application/javascript;charset=utf-8,' + encodeURIComponent(o.code);
      return ctx.audioWorklet.addModule(url).then(function () {
        const two = o.inputs === 2;
        const node = new AudioWorkletNode(ctx, o.name, {
          numberOfInputs: two ? 2 : 1,
          numberOfOutputs: 1,
          outputChannelCount: [2],
          channelCount: 2,
          channelCountMode: 'explicit'
        });
        if (two) {
          h.sideIn = ctx.createGain();
          h.sideIn.connect(node, 0, 1);
        }
        const mon = ctx.createGain();
        mon.gain.value = monitorGain(monitorDb());
        node.connect(mon);
        mon.connect(ctx.destination);
        node.port.onmessage = function (e) {
          try {
            if (o.onMessage) o.onMessage(e.data);
          } catch (err) {
            // One bad message must not stop the ones after it.
          }
        };
        h.node = node;
        h.mon = mon;
        try {
          if (o.onReady) o.onReady(h);
        } catch (err) {
          // The page's own failure; the sound is ready all the same.
        }
      });
    }

    h.ensure = function () {
      if (!making) {
        // A failed start leaves nothing half made, so the next start tries afresh.
        making = Promise.resolve().then(make).catch(function (e) {
          if (h.ctx) h.ctx.close().catch(function () {});
          h.ctx = h.node = h.mon = h.sideIn = null;
          making = null;
          throw e;
        });
      }
      return making;
    };

    h.post = function (msg, transfer) {
      if (h.node) h.node.port.postMessage(msg, transfer || []);
    };

    function setMonitor(db) {
      if (!h.mon) return;
      h.mon.gain.setTargetAtTime(monitorGain(db), h.ctx.currentTime, GLIDE_S);
    }

    function shutMonitor() {
      if (els.monitor) els.monitor.value = String(MONITOR_FLOOR);
      h.mon.gain.cancelScheduledValues(h.ctx.currentTime);
      h.mon.gain.value = 0;
    }

    function openChooser() {
      if (els.file) els.file.click();
    }

    function halt(node) {
      if (!node) return;
      try {
        node.disconnect();
        if (node.stop) node.stop();
      } catch (e) {
        // Already stopped: nothing more to do.
      }
    }

    h.stop = function () {
      halt(h.src);
      halt(h.side);
      if (h.stream) h.stream.getTracks().forEach(function (t) { t.stop(); });
      h.src = h.side = h.stream = null;
      h.playing = false;
      h.post({ type: 'host', playing: false });
      if (els.play) {
        els.play.textContent = 'Play';
        els.play.classList.remove('on');
      }
    };

    // Built-in and custom sounds are made on first use and kept.
    function sound(which) {
      if (h.buffers[which]) return h.buffers[which];
      let made;
      if (Object.prototype.hasOwnProperty.call(custom, which)) made = custom[which](h.ctx);
      else made = { main: which === 'pink' ? pinkNoise(h.ctx) : drumLoop(h.ctx) };
      h.buffers[which] = made;
      return made;
    }

    function looping(buffer, at, to) {
      const s = h.ctx.createBufferSource();
      s.buffer = buffer;
      s.loop = true;
      s.connect(to);
      s.start(at);
      return s;
    }

    function optionText(which) {
      const opt = els.source && els.source.selectedOptions ? els.source.selectedOptions[0] : null;
      return opt ? opt.textContent : which;
    }

    function playBuffer(which) {
      const at = h.ctx.currentTime + LEAD_S;
      if (which === 'file') {
        h.src = looping(h.file, at, h.node);
        return h.fileName;
      }
      const isCustom = Object.prototype.hasOwnProperty.call(custom, which);
      const made = sound(isCustom ? which : which === 'pink' ? 'pink' : 'loop');
      h.src = looping(made.main, at, h.node);
      if (made.side && h.sideIn) h.side = looping(made.side, at, h.sideIn);
      return isCustom ? optionText(which) : BUILT_IN[which === 'pink' ? 'pink' : 'loop'];
    }

    function playInput(turn) {
      shutMonitor();
      const audio = { echoCancellation: false, noiseSuppression: false, autoGainControl: false };
      return navigator.mediaDevices.getUserMedia({ audio: audio }).then(function (stream) {
        if (turn !== starts) {
          stream.getTracks().forEach(function (t) { t.stop(); });
          return null;
        }
        h.stream = stream;
        h.src = h.ctx.createMediaStreamSource(stream);
        h.src.connect(h.node);
        return 'Live input \u00b7 monitor muted';
      });
    }

    function playing(label) {
      if (label === null) return;
      if (o.tap) o.tap(h);
      h.playing = true;
      h.post({ type: 'host', playing: true, ppq: 0 });
      if (els.play) {
        els.play.textContent = 'Stop';
        els.play.classList.add('on');
      }
      status(label + ' \u00b7 ' + (h.ctx.sampleRate / 1000).toFixed(1) + ' kHz');
    }

    h.start = function () {
      const turn = ++starts;
      const which = els.source ? els.source.value : 'loop';
      // The chooser is opened at once, while the user's click still counts as one.
      if (which === 'file' && !h.file) {
        if (h.playing) h.stop();
        openChooser();
        return Promise.resolve();
      }
      return h.ensure().then(function () {
        return h.ctx.resume();
      }).then(function () {
        if (turn !== starts) return null;
        h.stop();
        return which === 'input' ? playInput(turn) : playBuffer(which);
      }).then(playing).catch(function (e) {
        h.stop();
        status('Audio could not start: ' + reason(e));
      });
    };

    // A file that cannot be read (gone, refused) fails like one that cannot be decoded: either way the status ends
    // with the refusal, never left at "Reading …". `start` reports its own failures.
    h.loadFile = function (file) {
      return h.ensure().then(function () {
        status('Reading ' + file.name + '\u2026');
        return Promise.resolve().then(function () {
          return file.arrayBuffer();
        }).then(function (bytes) {
          return h.ctx.decodeAudioData(bytes);
        }).then(function (buffer) {
          h.file = buffer;
          h.fileName = file.name;
          if (els.source) els.source.value = 'file';
          return h.start();
        }, function () {
          status('That file could not be read as audio');
        });
      }, function (e) {
        status('Audio could not start: ' + reason(e));
      });
    };

    function wire() {
      if (els.play) {
        els.play.addEventListener('click', function () {
          if (!h.playing) {
            h.start();
            return;
          }
          h.stop();
          status('Audio idle');
        });
      }
      if (els.source) {
        els.source.addEventListener('change', function () {
          if (els.source.value === 'file') openChooser();
          else if (h.playing) h.start();
        });
      }
      if (els.monitor) {
        els.monitor.addEventListener('input', function () {
          setMonitor(monitorDb());
        });
      }
      if (els.file) {
        els.file.addEventListener('change', function () {
          const file = els.file.files && els.file.files[0];
          els.file.value = '';
          if (file) h.loadFile(file);
        });
      }
    }

    wire();
    return h;
  }

  function preview(o) {
    const hosted = typeof RYHost !== 'undefined' && RYHost.active === true;
    return hosted ? hostedHandle(o || {}) : browserHandle(o || {});
  }

  V.preview = preview;
  V.sounds = { pinkNoise: pinkNoise, drumLoop: drumLoop, whisper: whisper, reverbReturn: reverbReturn };
})(Velloran);
