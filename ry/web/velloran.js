/*
 * Velloran: small helpers and two controls shared by the plug-in pages.
 *
 * `Velloran.knob` is a knob with a printed scale (a 122-unit SVG drawing plus
 * a focusable element carrying the marker) and typed entry on its value text;
 * `Velloran.seg` is a segmented switch. Neither carries styles: the class
 * names are for the sheet of whichever page shows them. The preview sound
 * script adds `preview` and `sounds` to this same global, so this script is
 * loaded first.
 */
'use strict';

var Velloran = (function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const START = -138;   // degrees from 12 o'clock where the travel begins
  const SWEEP = 276;    // degrees of travel, clockwise
  const CX = 61;
  const CY = 61;
  const ARC_R = 50;

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== null && text !== undefined) e.textContent = String(text);
    return e;
  }

  function fmtHz(f) {
    if (f >= 1000) return (f / 1000).toFixed(f < 10000 ? 2 : 1) + ' kHz';
    return (f < 100 ? f.toFixed(1) : String(Math.round(f))) + ' Hz';
  }

  function fmtDb(v, d) {
    const digits = d === undefined ? 1 : d;
    return (v >= 0 ? '+' : '') + v.toFixed(digits) + ' dB';
  }

  const NUM_RE = /^([+-]?(?:\d+(?:\.\d+)?|\.\d+))\s*(k)?/;

  function parseNum(s) {
    const m = NUM_RE.exec(String(s).trim().toLowerCase());
    if (!m) return NaN;
    const n = parseFloat(m[1]);
    return m[2] ? n * 1000 : n;
  }

  function svgEl(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    return e;
  }

  function point(p, r) {
    const a = (START + SWEEP * p) * Math.PI / 180;
    return [CX + r * Math.sin(a), CY - r * Math.cos(a)];
  }

  // Clockwise arc between two travel positions; empty when too short to see.
  function arcPath(p0, p1) {
    const a = Math.min(p0, p1);
    const b = Math.max(p0, p1);
    if (b - a < 1e-4) return '';
    const s = point(a, ARC_R);
    const e = point(b, ARC_R);
    const large = (b - a) * SWEEP > 180 ? 1 : 0;
    return 'M ' + s[0].toFixed(2) + ' ' + s[1].toFixed(2) +
      ' A ' + ARC_R + ' ' + ARC_R + ' 0 ' + large + ' 1 ' +
      e[0].toFixed(2) + ' ' + e[1].toFixed(2);
  }

  function drawing() {
    const svg = svgEl('svg', { viewBox: '0 0 122 122', width: '122', height: '122' });
    for (let i = 0; i <= 20; i++) {
      const inner = point(i / 20, i % 2 === 0 ? 54 : 56);
      const outer = point(i / 20, 60);
      svg.appendChild(svgEl('line', {
        x1: inner[0].toFixed(2), y1: inner[1].toFixed(2),
        x2: outer[0].toFixed(2), y2: outer[1].toFixed(2),
        stroke: '#8e9499', 'stroke-width': '1', opacity: '0.75'
      }));
    }
    svg.appendChild(svgEl('path', {
      d: arcPath(0, 1), fill: 'none', stroke: '#d6b66d30',
      'stroke-width': '1.5', 'stroke-linecap': 'round'
    }));
    const lit = svgEl('path', {
      d: '', fill: 'none', stroke: '#d6b66d',
      'stroke-width': '2.5', 'stroke-linecap': 'round'
    });
    svg.appendChild(lit);
    return { svg: svg, lit: lit };
  }

  function knob(o) {
    const min = o.min;
    const max = o.max;
    const log = o.skew === 'log';
    const format = o.format || String;
    let value = clamp(o.value, min, max);
    const def = o.def === undefined ? value : o.def;
    const origin = o.origin === undefined ? min : o.origin;
    let editing = null;

    const box = el('div', 'knobBox');
    const wrap = el('div', 'knobWrap');
    const art = drawing();
    const face = el('div', 'knob');
    const marker = el('div', 'marker');
    const valueEl = el('div', 'value');
    const labelEl = el('div', 'label', o.label);
    face.tabIndex = 0;
    face.setAttribute('role', 'slider');
    face.setAttribute('aria-label', o.label);
    face.appendChild(marker);
    wrap.appendChild(art.svg);
    wrap.appendChild(face);
    box.appendChild(wrap);
    box.appendChild(valueEl);
    box.appendChild(labelEl);

    function toPos(v) {
      return log ? Math.log(v / min) / Math.log(max / min) : (v - min) / (max - min);
    }

    function fromPos(p) {
      return log ? min * Math.pow(max / min, p) : min + p * (max - min);
    }

    function paint() {
      const p = toPos(value);
      marker.style.transform = 'translateX(-50%) rotate(' + (START + SWEEP * p) + 'deg)';
      art.lit.setAttribute('d', arcPath(toPos(origin), p));
      const text = format(value);
      if (!editing) valueEl.textContent = text;
      face.setAttribute('aria-valuetext', text);
    }

    function set(v, fire) {
      if (typeof v !== 'number' || Number.isNaN(v)) return;
      const x = clamp(v, min, max);
      if (x === value && !fire) {
        paint();
        return;
      }
      value = x;
      paint();
      if (fire && o.onInput) o.onInput(value);
    }

    function nudge(dp) {
      set(fromPos(clamp(toPos(value) + dp, 0, 1)), true);
    }

    let dragY = null;
    wrap.addEventListener('pointerdown', function (e) {
      wrap.setPointerCapture(e.pointerId);
      dragY = e.clientY;
      face.focus();
      e.preventDefault();
    });
    wrap.addEventListener('pointermove', function (e) {
      if (dragY === null || !wrap.hasPointerCapture(e.pointerId)) return;
      nudge((dragY - e.clientY) / 190 * (e.shiftKey ? 0.15 : 1));
      dragY = e.clientY;
    });
    function release(e) {
      if (wrap.hasPointerCapture(e.pointerId)) wrap.releasePointerCapture(e.pointerId);
      dragY = null;
    }
    wrap.addEventListener('pointerup', release);
    wrap.addEventListener('pointercancel', release);
    wrap.addEventListener('wheel', function (e) {
      e.preventDefault();
      const step = e.shiftKey ? 0.002 : 0.012;
      nudge(e.deltaY < 0 ? step : -step);
    }, { passive: false });
    wrap.addEventListener('dblclick', function () {
      set(def, true);
    });
    face.addEventListener('keydown', function (e) {
      const step = e.shiftKey ? 0.001 : 0.01;
      if (e.key === 'ArrowUp' || e.key === 'ArrowRight') nudge(step);
      else if (e.key === 'ArrowDown' || e.key === 'ArrowLeft') nudge(-step);
      else return;
      e.preventDefault();
    });

    function endEdit(commit) {
      if (!editing) return;
      const field = editing;
      editing = null;
      const n = commit ? parseNum(field.value) : NaN;
      field.remove();
      if (Number.isFinite(n)) set(n, true);
      valueEl.textContent = format(value);
    }

    valueEl.addEventListener('click', function () {
      if (editing) return;
      const field = document.createElement('input');
      field.type = 'text';
      field.value = format(value);
      editing = field;
      valueEl.textContent = '';
      valueEl.appendChild(field);
      field.addEventListener('keydown', function (e) {
        e.stopPropagation();
        if (e.key === 'Enter') endEdit(true);
        else if (e.key === 'Escape') endEdit(false);
      });
      field.addEventListener('keyup', function (e) { e.stopPropagation(); });
      field.addEventListener('keypress', function (e) { e.stopPropagation(); });
      field.addEventListener('blur', function () { endEdit(true); });
      field.focus();
      field.select();
    });

    paint();
    return {
      el: box,
      set: set,
      get: function () { return value; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  function seg(o) {
    const box = el('div', 'segBox');
    const row = el('div', 'seg');
    let value = o.value;
    const buttons = [];
    if (o.label) box.appendChild(el('span', 'cap', o.label));
    box.appendChild(row);

    function mark(v) {
      value = v;
      buttons.forEach(function (b) { b.classList.toggle('on', b._v === v); });
    }

    o.options.forEach(function (pair) {
      const b = el('button', null, pair[1]);
      b.type = 'button';
      b._v = pair[0];
      b.addEventListener('click', function () {
        if (b._v === value) return;
        mark(b._v);
        if (o.onChange) o.onChange(value);
      });
      buttons.push(b);
      row.appendChild(b);
    });
    mark(value);

    return {
      el: box,
      set: mark,
      get: function () { return value; },
      setEnabled: function (on) { box.classList.toggle('disabled', !on); }
    };
  }

  return {
    clamp: clamp,
    el: el,
    fmtHz: fmtHz,
    fmtDb: fmtDb,
    parseNum: parseNum,
    knob: knob,
    seg: seg
  };
})();
