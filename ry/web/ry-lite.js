/*
 * RYLite: the kit every Lite face shares.
 *
 * `RYLite.init` takes a list of parameter descriptions and builds the knobs,
 * switches and menus into the chassis the page provides (designed at 900 x
 * 560 unless the face gives its own `width` and `height`), wires the power
 * (bypass) button, and talks with the plug-in through RYHost: the face's moves
 * go out as "set" (drags and clicked segments bracketed by "grab"), the state
 * records' "p" values come back into the controls. A face adds its own scene
 * and palette. Whether it runs hosted is decided once, when this script loads,
 * so ry-host.js must be loaded before it.
 *
 * A description goes into the plate's `.liteControls`, or with `place` into
 * the page's element of that `data-place`; `small` makes a knob the smaller
 * kind, `square` gives it a square-law travel (a time that starts at zero), and
 * a choice with `segments` is a segmented switch instead of a menu.
 *
 * Face settings (`faceSettings`) are the engine's settings that are not host
 * parameters, each shown as a segmented switch: a choice goes to the engine as
 * the message {type: "set", k, v}, and the page hears of it through
 * `onFace` (key, value). They are not saved and not echoed back: the plug-in
 * returns them to rest whenever a face goes or starts, so a face always
 * starts them at rest too.
 *
 * With `slots`, the face keeps two settings slots, A and B, of every
 * parameter but bypass, in the page's `data-place="slots"` element: a switch
 * between them and a copy of the shown slot into the other. Switching is a
 * change of the host's parameters, each in a gesture of its own, so the host's
 * automation and undo see it; both slots live in the face's saved text (the
 * "ui" text the plug-in keeps with the session), so a session reopens with
 * both.
 */
'use strict';

var RYLite = (function () {
  const HOST = typeof RYHost !== 'undefined' && RYHost.active === true;
  const SVG = 'http://www.w3.org/2000/svg';
  const DESIGN_W = 900;
  const DESIGN_H = 560;
  const A0 = -2.36;          // start of a knob's travel, radians from 12 o'clock
  const TRAVEL = 4.72;
  const DRAG_PX = 180;       // design pixels for the whole travel
  const FINE_PX = 700;       // the same with Shift
  const WAIT_MS = 1000;
  const SLOTS = ['A', 'B'];

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function toNorm(s, x) {
    if (s.log) return Math.log(x / s.min) / Math.log(s.max / s.min);
    const t = (x - s.min) / (s.max - s.min);
    return s.square ? Math.sqrt(clamp(t, 0, 1)) : t;
  }

  function fromNorm(s, t) {
    const u = clamp(t, 0, 1);
    const x = s.log ? s.min * Math.pow(s.max / s.min, u) : s.min + (s.max - s.min) * (s.square ? u * u : u);
    return s.step ? Math.round(x / s.step) * s.step : x;
  }

  function show(s, x) {
    if (s.fmt) return s.fmt(x);
    const text = String(Math.round(x * 10) / 10);
    return s.unit ? text + ' ' + s.unit : text;
  }

  function svgEl(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  function arc(a0, a1) {
    if (a1 - a0 < 0.01) return '';
    const r = 30;
    const large = a1 - a0 > Math.PI ? 1 : 0;
    return 'M ' + (r * Math.sin(a0)).toFixed(2) + ' ' + (-r * Math.cos(a0)).toFixed(2) +
      ' A ' + r + ' ' + r + ' 0 ' + large + ' 1 ' +
      (r * Math.sin(a1)).toFixed(2) + ' ' + (-r * Math.cos(a1)).toFixed(2);
  }

  function knobArt(id) {
    const svg = svgEl('svg', { viewBox: '-40 -40 80 80', width: '74', height: '74', 'aria-hidden': 'true' });
    const defs = svgEl('defs', {});
    const grad = svgEl('radialGradient', { id: 'lk_' + id, cx: '35%', cy: '28%', r: '85%' });
    [['0', 'var(--lite-metal2)'], ['0.5', 'var(--lite-metal)'], ['1', '#3b2a12']].forEach(function (st) {
      grad.appendChild(svgEl('stop', { offset: st[0], style: 'stop-color:' + st[1] }));
    });
    defs.appendChild(grad);
    svg.appendChild(defs);
    svg.appendChild(svgEl('circle', { r: '35', fill: 'rgba(0,0,0,.55)', style: 'stroke:var(--lite-line)' }));
    svg.appendChild(svgEl('path', {
      d: arc(A0, -A0), fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
      style: 'stroke:var(--lite-line)'
    }));
    const lit = svgEl('path', {
      d: '', fill: 'none', 'stroke-width': '3.5', 'stroke-linecap': 'round',
      style: 'stroke:var(--lite-accent)'
    });
    svg.appendChild(lit);
    svg.appendChild(svgEl('circle', { r: '23', fill: 'url(#lk_' + id + ')', stroke: '#140f07' }));
    svg.appendChild(svgEl('circle', { r: '18', fill: 'none', stroke: 'rgba(255,255,255,.12)' }));
    const pointer = svgEl('line', {
      x1: '0', y1: '-8', x2: '0', y2: '-20',
      stroke: '#140f07', 'stroke-width': '3', 'stroke-linecap': 'round'
    });
    svg.appendChild(pointer);
    return { svg: svg, lit: lit, pointer: pointer };
  }

  function init(o) {
    const app = document.getElementById('app');
    const W = o.width || DESIGN_W;
    const H = o.height || DESIGN_H;
    const params = o.params || [];
    const specs = {};
    const v = {};
    const painters = [];
    let lastState = -Infinity;
    const faceSpecs = o.faceSettings || [];
    const face = {};

    faceSpecs.forEach(function (f) {
      face[f.key] = f.keys[f.def || 0];
    });

    params.forEach(function (s) {
      specs[s.id] = s;
      v[s.id] = s.def === undefined ? 0 : s.def;
    });
    v.bypass = 0;

    function paintAll() {
      painters.forEach(function (p) { p(); });
    }

    function set(id, x, fromHost) {
      const s = specs[id];
      const val = s && !s.toggle && !s.choices ? clamp(x, s.min, s.max) : x;
      if (v[id] === val) return;
      v[id] = val;
      if (HOST && fromHost !== true) RYHost.set(id, s && s.toggle ? val !== 0 : val);
      paintAll();
      if (o.onChange) o.onChange(id, val);
    }

    // A face setting by its key (one of the description's `keys`); anything else is ignored.
    function setFace(key, value) {
      const f = faceSpecs.find(function (x) { return x.key === key; });
      if (!f || f.keys.indexOf(value) < 0 || face[key] === value) return;
      face[key] = value;
      if (HOST) RYHost.msg({ type: 'set', k: key, v: value });
      paintAll();
      if (o.onFace) o.onFace(key, value);
    }

    function panelZoom() {
      const z = app ? parseFloat(window.getComputedStyle(app).zoom) : NaN;
      return z > 0 ? z : 1;
    }

    function makeKnob(s) {
      const box = document.createElement('div');
      const art = knobArt(s.id);
      const label = document.createElement('i');
      const readout = document.createElement('b');
      box.className = s.small ? 'liteKnob small' : 'liteKnob';
      box.tabIndex = 0;
      box.setAttribute('role', 'slider');
      box.setAttribute('aria-label', s.label);
      label.textContent = s.label;
      box.appendChild(art.svg);
      box.appendChild(label);
      box.appendChild(readout);

      // A drag goes on from where the last move left it, so Shift pressed or let go mid-drag changes only the
      // speed of what follows. `t` is the unrounded position, so a stepped knob still moves under a slow drag.
      let drag = null;
      box.addEventListener('pointerdown', function (e) {
        box.setPointerCapture(e.pointerId);
        drag = { y: e.clientY, t: clamp(toNorm(s, v[s.id]), 0, 1) };
        if (HOST) RYHost.grab(s.id, true);
        box.focus();
        e.preventDefault();
      });
      box.addEventListener('pointermove', function (e) {
        if (!drag || !box.hasPointerCapture(e.pointerId)) return;
        const px = e.shiftKey ? FINE_PX : DRAG_PX;
        drag.t = clamp(drag.t + (drag.y - e.clientY) / panelZoom() / px, 0, 1);
        drag.y = e.clientY;
        set(s.id, fromNorm(s, drag.t));
      });
      function release(e) {
        if (!drag) return;
        drag = null;
        if (box.hasPointerCapture(e.pointerId)) box.releasePointerCapture(e.pointerId);
        if (HOST) RYHost.grab(s.id, false);
      }
      box.addEventListener('pointerup', release);
      box.addEventListener('pointercancel', release);
      // A key or wheel move of a share of the travel; on a stepped knob it goes at least one step, since the
      // rounding would otherwise take a move smaller than a step straight back.
      function nudge(share) {
        const x = v[s.id];
        let to = fromNorm(s, toNorm(s, x) + share);
        if (s.step && to === x) to = clamp(Math.round((x + (share > 0 ? s.step : -s.step)) / s.step) * s.step, s.min, s.max);
        set(s.id, to);
      }
      box.addEventListener('wheel', function (e) {
        e.preventDefault();
        nudge(e.deltaY < 0 ? 0.01 : -0.01);
      }, { passive: false });
      box.addEventListener('keydown', function (e) {
        let step = e.shiftKey ? 0.005 : 0.02;
        if (e.key === 'ArrowUp' || e.key === 'ArrowRight') step = +step;
        else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') step = -step;
        else return;
        e.preventDefault();
        nudge(step);
      });
      box.addEventListener('dblclick', function () {
        set(s.id, s.def === undefined ? 0 : s.def);
      });

      painters.push(function () {
        const t = clamp(toNorm(s, v[s.id]), 0, 1);
        const a = A0 + t * TRAVEL;
        const origin = s.bipolar ? 0 : A0;
        const text = show(s, v[s.id]);
        art.lit.setAttribute('d', arc(Math.min(origin, a), Math.max(origin, a)));
        art.pointer.setAttribute('transform', 'rotate(' + (a * 180 / Math.PI).toFixed(2) + ')');
        readout.textContent = text;
        box.setAttribute('aria-valuetext', text);
      });
      return box;
    }

    // A switch box: the control, then its label below it.
    function switchBox(control, labelText) {
      const box = document.createElement('div');
      const label = document.createElement('i');
      box.className = 'liteSwitch';
      control.className = 'liteBtn';
      label.textContent = labelText;
      box.appendChild(control);
      box.appendChild(label);
      return box;
    }

    function makeSwitch(s) {
      const btn = document.createElement('button');
      btn.type = 'button';
      btn.textContent = s.on || 'On';
      const box = switchBox(btn, s.label);
      btn.addEventListener('click', function () {
        set(s.id, v[s.id] === 0 ? 1 : 0);
      });
      painters.push(function () {
        btn.setAttribute('aria-pressed', String(v[s.id] !== 0));
      });
      return box;
    }

    function makeChoice(s) {
      const menu = document.createElement('select');
      menu.setAttribute('aria-label', s.label);
      s.choices.forEach(function (c, i) {
        const opt = document.createElement('option');
        opt.value = String(i);
        opt.textContent = c;
        menu.appendChild(opt);
      });
      const box = switchBox(menu, s.label);
      menu.addEventListener('change', function () {
        set(s.id, Number(menu.value));
      });
      painters.push(function () {
        if (document.activeElement !== menu) menu.value = String(v[s.id]);
      });
      return box;
    }

    // A segmented switch: one radio button per choice, in a group named by the label. As in any radio group, the
    // arrow keys move the choice and only the chosen segment takes the Tab key's focus. `now` says which key is
    // chosen, `choose` takes a key.
    function segments(label, keys, texts, titles, now, choose) {
      const group = document.createElement('div');
      group.setAttribute('role', 'radiogroup');
      group.setAttribute('aria-label', label);
      group.className = 'liteSeg';
      const buttons = keys.map(function (key, i) {
        const b = document.createElement('button');
        b.type = 'button';
        b.setAttribute('role', 'radio');
        b.dataset.key = key;
        b.textContent = texts[i];
        if (titles && titles[i]) b.title = titles[i];
        b.addEventListener('click', function () { choose(key); });
        group.appendChild(b);
        return b;
      });
      group.addEventListener('keydown', function (e) {
        const move = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
        if (!move) return;
        e.preventDefault();
        const i = clamp(keys.indexOf(now()) + move, 0, keys.length - 1);
        choose(keys[i]);
        buttons[i].focus();
      });
      painters.push(function () {
        const chosen = now();
        buttons.forEach(function (b) {
          const on = b.dataset.key === chosen;
          b.setAttribute('aria-checked', String(on));
          b.tabIndex = on ? 0 : -1;
        });
      });
      return group;
    }

    function makeSegments(f) {
      const group = segments(f.label, f.keys, f.choices, f.titles,
        function () { return face[f.key]; },
        function (key) { setFace(f.key, key); });
      const box = switchBox(group, f.label);
      box.dataset.face = f.key;
      group.className = 'liteSeg';
      return box;
    }

    // A host choice as a segmented switch: each segment stands for the choice's index (by the description's `keys`
    // when it has them), and a click is a gesture of its own, as a drag is.
    function makeChoiceSegments(s) {
      const keys = s.keys || s.choices.map(function (c, i) { return String(i); });
      const group = segments(s.label, keys, s.choices, s.titles,
        function () { return keys[Math.round(v[s.id])]; },
        function (key) { gesture(s.id, keys.indexOf(key)); });
      const box = switchBox(group, s.label);
      box.dataset.param = s.id;
      group.className = 'liteSeg';
      return box;
    }

    // A move the host sees as one gesture: open, set, close.
    function gesture(id, x) {
      if (HOST) RYHost.grab(id, true);
      set(id, x);
      if (HOST) RYHost.grab(id, false);
    }

    // ---- the A/B slots ------------------------------------------------------------------------------------------
    //
    // The shown slot is the parameters' live values; the other is what they were when it was left (or copied into).
    // A slot never shown holds nothing, and the first switch to it starts it as a copy of the one left, so that
    // switch changes nothing in the host. The saved text holds both, the shown one as it was at the last save; on
    // restore the host's own values stay the shown slot's.
    const slotIds = o.slots ? params.map(function (s) { return s.id; }) : [];
    const slots = { on: 'A', A: null, B: null };
    let slotText = '';

    function otherSlot() {
      return slots.on === 'A' ? 'B' : 'A';
    }

    function snapshot() {
      const out = {};
      slotIds.forEach(function (id) { out[id] = v[id]; });
      return out;
    }

    // A stored value as its parameter can hold it (a number in the range, a choice's index, a toggle's 0 or 1), or
    // undefined for anything else.
    function held(id, x) {
      const s = specs[id];
      const n = typeof x === 'boolean' ? Number(x) : x;
      if (typeof n !== 'number' || !Number.isFinite(n)) return undefined;
      if (s.toggle) return n > 0.5 ? 1 : 0;
      if (s.choices) return clamp(Math.round(n), 0, s.choices.length - 1);
      return clamp(n, s.min, s.max);
    }

    function readSlot(x) {
      if (!x || typeof x !== 'object' || Array.isArray(x)) return null;
      const out = {};
      let any = false;
      slotIds.forEach(function (id) {
        const h = held(id, x[id]);
        if (h === undefined) return;
        out[id] = h;
        any = true;
      });
      return any ? out : null;
    }

    function saveSlots() {
      slots[slots.on] = snapshot();
      slotText = JSON.stringify({ ab: { on: slots.on, A: slots.A, B: slots.B } });
      if (HOST) RYHost.saveUi(slotText);
      paintAll();
    }

    // Hosted, nothing moves before the first state record: until then the face does not know the host's values.
    function slotsReady() {
      return !HOST || RYHost.started;
    }

    function chooseSlot(name) {
      if (SLOTS.indexOf(name) < 0 || name === slots.on || !slotsReady()) return;
      slots[slots.on] = snapshot();
      const target = slots[name];
      slots.on = name;
      if (target) {
        slotIds.forEach(function (id) {
          if (target[id] !== undefined && target[id] !== v[id]) gesture(id, target[id]);
        });
      }
      saveSlots();
    }

    function copySlot() {
      if (!slotsReady()) return;
      slots[otherSlot()] = snapshot();
      saveSlots();
    }

    // The saved text, as the plug-in hands it back (a text this face cannot read leaves both slots empty, on A).
    function restoreSlots(text) {
      let u;
      try {
        u = JSON.parse(text);
      } catch (e) {
        u = null;
      }
      const ab = u && typeof u === 'object' && u.ab && typeof u.ab === 'object' ? u.ab : {};
      slots.on = SLOTS.indexOf(ab.on) >= 0 ? ab.on : 'A';
      SLOTS.forEach(function (name) { slots[name] = readSlot(ab[name]); });
      slotText = String(text);
      paintAll();
    }

    function buildSlots() {
      const place = document.querySelector('[data-place="slots"]');
      if (!o.slots || !place) return;
      const group = segments('Settings slot', SLOTS, SLOTS, ['Settings A', 'Settings B'],
        function () { return slots.on; }, chooseSlot);
      group.classList.add('liteSlots');
      const copy = document.createElement('button');
      copy.type = 'button';
      copy.className = 'liteBtn liteCopy';
      copy.addEventListener('click', copySlot);
      painters.push(function () {
        const to = otherSlot();
        copy.textContent = slots.on + ' \u2192 ' + to;
        copy.title = 'Copy settings ' + slots.on + ' into ' + to;
        copy.setAttribute('aria-label', copy.title);
      });
      place.appendChild(group);
      place.appendChild(copy);
    }

    function writeChassis() {
      const name = document.querySelector('.liteName');
      if (name) {
        const b = document.createElement('b');
        const span = document.createElement('span');
        b.textContent = o.name || '';
        span.textContent = o.tagline === undefined ? 'Lite' : o.tagline;
        name.appendChild(b);
        name.appendChild(span);
      }
      const foot = document.querySelector('.liteFoot');
      if (foot) {
        const status = document.createElement('span');
        status.id = 'liteStatus';
        status.textContent = o.preview === undefined
          ? 'Preview: a sound to hear it with, in the browser' : o.preview;
        foot.appendChild(status);
      }
    }

    function buildControls() {
      const plate = document.querySelector('.litePlate');
      if (!plate) return;
      const holder = plate.querySelector('.liteControls') || plate;
      function into(place) {
        return (place && document.querySelector('[data-place="' + place + '"]')) || holder;
      }
      params.forEach(function (s) {
        const c = s.toggle ? makeSwitch(s) : s.choices ? (s.segments ? makeChoiceSegments(s) : makeChoice(s)) : makeKnob(s);
        into(s.place).appendChild(c);
      });
      faceSpecs.forEach(function (f) { into(f.place).appendChild(makeSegments(f)); });
    }

    function wirePower() {
      const power = document.getElementById('litePower');
      if (!power) return;
      power.addEventListener('click', function () {
        set('bypass', v.bypass === 0 ? 1 : 0);
      });
      painters.push(function () {
        power.setAttribute('aria-pressed', String(v.bypass === 0));
        power.textContent = v.bypass === 0 ? 'On' : 'Off';
      });
    }

    function takeState(d) {
      lastState = performance.now();
      const p = d.p && typeof d.p === 'object' ? d.p : {};
      Object.keys(v).forEach(function (id) {
        const x = p[id];
        if (typeof x !== 'number' && typeof x !== 'boolean') return;
        if (!RYHost.fresh(id)) return;
        const n = Number(x);
        if (n === v[id]) return;
        v[id] = n;
        if (o.onChange) o.onChange(id, n);
        paintAll();
      });
      if (o.onState) o.onState(d);
    }

    writeChassis();
    buildControls();
    buildSlots();
    wirePower();
    if (HOST && app) {
      RYHost.attach({ app: app, width: W, height: H, onState: takeState, onUi: o.slots ? restoreSlots : undefined });
    }
    if (typeof RYWindow !== 'undefined' && app) RYWindow.init(app, W, H, 'ry-' + o.id);
    paintAll();

    return {
      v: v,
      set: set,
      face: face,
      setFace: setFace,
      meter: meter,
      meters: meters,
      HOST: HOST,
      specs: specs,
      slots: {
        get on() { return slots.on; },
        held: function (name) { return slots[name] ? Object.assign({}, slots[name]) : null; },
        choose: chooseSlot,
        copy: copySlot,
        restore: restoreSlots,
        text: function () { return slotText; }
      },
      waiting: function () {
        return HOST && performance.now() - lastState > WAIT_MS;
      }
    };
  }

  // What each meter's bar last showed: its height in whole device pixels, and the fraction written.
  const shownBars = new WeakMap();

  // What a meter's bar is measured against: its height, the face's zoom and the device's pixel ratio. Read before
  // any bar of the same update is written: a read after a write makes the page work out its style and layout
  // there and then, once for every meter.
  function meterSize(elt) {
    const z = parseFloat(window.getComputedStyle(elt.closest('.lite') || elt).zoom);
    return { h: elt.clientHeight, z: z > 0 ? z : 1, ratio: window.devicePixelRatio || 1 };
  }

  // A bar is written only when its height moves by a whole device pixel: a smaller move cannot be seen, and every
  // write costs a repaint of the label plate. A bar under half a pixel is shown empty.
  function showBar(elt, f, size) {
    let bar = null;
    for (let c = elt.firstElementChild; c; c = c.nextElementSibling) {
      if (c.tagName === 'I') {
        bar = c;
        break;
      }
    }
    if (!bar) bar = elt.appendChild(document.createElement('i'));
    let x = clamp(f, 0, 1);
    const px = Math.round(x * size.h * size.z * size.ratio);
    if (px === 0) x = 0;
    const was = shownBars.get(bar);
    if (was && was.bar === bar.style.height && (px === was.px && x !== 1 || x === was.x)) return;
    bar.style.height = x * 100 + '%';
    shownBars.set(bar, { px: px, x: x, bar: bar.style.height });
  }

  function meter(elt, f) {
    showBar(elt, f, meterSize(elt));
  }

  // Several meters in one update, [element, fraction] each: all are measured before any is written.
  function meters(list) {
    const sizes = list.map(function (m) { return meterSize(m[0]); });
    list.forEach(function (m, i) { showBar(m[0], m[1], sizes[i]); });
  }

  return { HOST: HOST, init: init };
})();
