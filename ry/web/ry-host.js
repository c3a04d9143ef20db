/*
 * RYHost: the face's side of the editor bridge.
 *
 * Inside the plug-in's web view (window.__JUCE__.backend present at load) it
 * sends the face's events on the event id "ry", hands the "ryState" records to
 * the face, and keeps the face scaled to fill the window. In a plain browser
 * `active` is false, every send is a harmless no-op and `attach` does nothing,
 * so the same pages run as previews.
 *
 * Two timing rules protect the host's values: "set" and "ui" are held back
 * until the first state record (a fresh face must not overwrite the project's
 * settings with its own start values), and `fresh` lets the face ignore the
 * echo of a parameter it moved itself within the last 250 ms.
 */
'use strict';

var RYHost = (function () {
  const UI_LIMIT = 8000;
  const ECHO_MS = 250;

  const HOSTED_CSS = [
    'body.hosted{background:#050506}',
    // justify-items: engines that align blocks in block layout would otherwise keep the browser's centring.
    'body.hosted.win{display:block!important;position:fixed;left:0;top:0;overflow:hidden;min-height:0;margin:0;justify-items:start}',
    'html:has(body.hosted){overflow:hidden;background:#050506}',
    '[data-ryhost]{zoom:1!important}',
    'body.hosted .std{display:none}',
    '.ryHostHide{visibility:hidden!important}',
    'body.hosted #app{border-radius:0!important}',
    'body.hosted #source,body.hosted #play,body.hosted .mon{display:none!important}'
  ].join('\n');

  function backend() {
    return window.__JUCE__ && window.__JUCE__.backend;
  }

  const H = {
    active: !!backend(),
    clip: 1,
    touched: {},
    sr: 0,
    started: false
  };

  function send(t, id, v) {
    try {
      backend().emitEvent('ry', { t: t, id: id, v: v });
    } catch (e) {
      // No host to talk to: nothing to do.
    }
  }

  H.set = function (id, v) {
    if (!H.started) return;
    H.touched[id] = performance.now();
    send('set', id, v);
  };

  H.grab = function (id, on) {
    send('grab', id, !!on);
  };

  H.saveUi = function (text) {
    if (!H.started) return;
    send('ui', '', String(text).slice(0, UI_LIMIT));
  };

  // Typed arrays and data views do not survive the bridge's JSON as numbers.
  function plain(x) {
    if (x instanceof DataView) return Array.from(new Uint8Array(x.buffer, x.byteOffset, x.byteLength));
    if (ArrayBuffer.isView(x)) return Array.from(x, Number);
    return x;
  }

  H.msg = function (v) {
    const copy = {};
    for (const k in v) {
      if (Object.prototype.hasOwnProperty.call(v, k)) copy[k] = plain(v[k]);
    }
    send('msg', '', copy);
  };

  // A parameter the face never moved has no echo to wait for, however young the page.
  H.fresh = function (id) {
    return !Object.prototype.hasOwnProperty.call(H.touched, id) || performance.now() - H.touched[id] > ECHO_MS;
  };

  // The face keeps reading its zoom for pointer and canvas arithmetic; hosted,
  // that zoom must report the transform's scale and ignore writes.
  function redirectZoom(app, scale) {
    app.style.removeProperty('zoom');
    app.setAttribute('data-ryhost', '');
    try {
      Object.defineProperty(app.style, 'zoom', {
        configurable: true,
        get: function () { return String(scale()); },
        set: function () {}
      });
    } catch (e) {
      // Some engines refuse; the transform still scales the face.
    }
    const real = window.getComputedStyle;
    window.getComputedStyle = function (elt, pseudo) {
      const cs = real.call(window, elt, pseudo);
      if (elt !== app) return cs;
      return new Proxy(cs, {
        get: function (target, prop) {
          if (prop === 'zoom') return String(scale());
          if (prop === 'getPropertyValue') {
            return function (name) {
              return name === 'zoom' ? String(scale()) : target.getPropertyValue(name);
            };
          }
          const v = Reflect.get(target, prop, target);
          return typeof v === 'function' ? v.bind(target) : v;
        }
      });
    };
  }

  function handleState(d, o, fit) {
    if (!d || typeof d !== 'object') return;
    if (typeof d.clip === 'number' && d.clip > 0.2 && d.clip <= 1 && Math.abs(d.clip - H.clip) > 0.004) {
      H.clip = d.clip;
      fit();
    }
    if (d.sr) H.sr = d.sr;
    // Each callback in its own try: a face failure must never stop the stream, and a saved text the face cannot
    // read must not cost it the record's values.
    try {
      if (typeof d.ui === 'string' && o.onUi) o.onUi(d.ui);
    } catch (e) {
      // Dropped: the record's values still go to onState.
    }
    try {
      if (o.onState) o.onState(d);
    } catch (e) {
      // Dropped: the next record is handled normally.
    }
    H.started = true;
  }

  // Keys the face does not use go on to the host's window (the native side passes on what the page leaves), so
  // the space bar still starts the host's transport. A button or menu used with the pointer would keep the focus
  // and take the next space bar for itself: it gives the focus back. Reached with the keyboard, it keeps it.
  function letKeysPass() {
    let pointed = null;
    document.addEventListener('pointerdown', function (e) { pointed = e.target; }, true);
    document.addEventListener('click', function (e) {
      const button = e.target.closest ? e.target.closest('button') : null;
      if (button && e.detail > 0) button.blur();
    });
    document.addEventListener('change', function (e) {
      if (e.target.tagName === 'SELECT' && e.target === pointed) e.target.blur();
    });
  }

  H.attach = function (o) {
    if (!H.active) return;
    const app = o.app;
    const style = document.createElement('style');
    style.textContent = HOSTED_CSS;
    document.head.appendChild(style);
    document.body.classList.add('hosted');
    (o.hide || []).forEach(function (sel) {
      document.querySelectorAll(sel).forEach(function (e) { e.classList.add('ryHostHide'); });
    });

    let scale = 1;
    redirectZoom(app, function () { return scale; });

    function fit() {
      const vw = window.innerWidth * H.clip;
      const vh = window.innerHeight * H.clip;
      const z = Math.min(vw / o.width, vh / o.height);
      document.body.style.width = vw + 'px';
      document.body.style.height = vh + 'px';
      if (!(z > 0.05 && Number.isFinite(z))) return;
      scale = z;
      app.style.transformOrigin = '0 0';
      app.style.transform = 'scale(' + z + ')';
    }

    // The window's size belongs to the editor: it opens at the project's saved
    // scale or at one that fits the screen. So the menu shows the size the
    // window really has, at load and after every real resize, and only a
    // choice made in it asks for another ("fit" counting as 100 %).
    let asked = 0;
    function showSize() {
      const menu = document.getElementById('winSize');
      const z = Math.min(window.innerWidth / o.width, window.innerHeight / o.height);
      if (!menu || !(z > 0.05 && Number.isFinite(z))) return;
      let own = menu.querySelector('option.ryHostSize');
      let match = null;
      for (let i = 0; i < menu.options.length; i++) {
        const opt = menu.options[i];
        if (opt !== own && opt.value !== 'fit' && Math.abs(Number(opt.value) - z) < 0.006) match = opt;
      }
      if (match) {
        if (own) own.remove();
        menu.value = match.value;
      } else {
        if (!own) {
          own = document.createElement('option');
          own.className = 'ryHostSize';
          menu.appendChild(own);
        }
        own.value = z.toFixed(3);
        own.textContent = Math.round(z * 100) + ' %';
        menu.value = own.value;
      }
      asked = Number(menu.value);
    }
    window.addEventListener('rywindow', function (e) {
      fit();
      if (!(e && e.detail && e.detail.chosen)) {
        showSize();
        return;
      }
      const menu = document.getElementById('winSize');
      const value = menu ? menu.value : '1';
      const want = value === 'fit' ? 1 : (Number(value) || 1);
      if (want === asked) return;
      asked = want;
      send('zoom', '', want);
    });
    window.addEventListener('resize', function (e) {
      fit();
      // Only a real change of the window, not the window script's own signal.
      if (e.isTrusted) showSize();
    });
    if (window.ResizeObserver) new ResizeObserver(fit).observe(document.documentElement);

    backend().addEventListener('ryState', function (d) { handleState(d, o, fit); });
    letKeysPass();
    fit();
    send('ready', '', null);
  };

  function clampTo(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  // One amount knob with two slots (A and B), each with an amount and a preset.
  function oneKnob(o) {
    const S = o.S;
    let last = {};

    function current() {
      const s = S.slots[S.slot];
      const vals = { amount: s.amt, character: s.preset, bypass: S.bypass };
      const more = o.more ? o.more() : {};
      for (const k in more) vals[k] = more[k];
      return vals;
    }

    function push() {
      const vals = current();
      for (const k in vals) {
        if (last[k] === vals[k]) continue;
        last[k] = vals[k];
        H.set(k, vals[k]);
      }
    }

    function save() {
      const u = { slot: S.slot, slots: S.slots };
      const extra = o.extra ? o.extra() : {};
      for (const k in extra) u[k] = extra[k];
      H.saveUi(JSON.stringify(u));
    }

    function onUi(text) {
      let u;
      try {
        u = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (!u || typeof u !== 'object') return;
      ['A', 'B'].forEach(function (name) {
        const from = u.slots && u.slots[name];
        const to = S.slots && S.slots[name];
        if (!from || !to) return;
        if (Number.isFinite(from.amt)) to.amt = clampTo(from.amt, 0, 1);
        if (Number.isFinite(from.preset)) to.preset = clampTo(Math.round(from.preset), 0, o.count - 1);
      });
      if (u.slot === 'A' || u.slot === 'B') S.slot = u.slot;
      if (o.restore) o.restore(u);
    }

    function onState(d) {
      const p = d && d.p && typeof d.p === 'object' ? d.p : {};
      const s = S.slots[S.slot];
      let changed = false;
      const amt = p.amount;
      if (Number.isFinite(amt) && H.fresh('amount') && Math.abs(amt - s.amt) > 1e-4) {
        s.amt = clampTo(amt, 0, 1);
        changed = true;
      }
      const ch = p.character;
      if (typeof ch === 'number' && H.fresh('character') && Math.round(ch) !== s.preset) {
        s.preset = clampTo(Math.round(ch), 0, o.count - 1);
        changed = true;
      }
      if (typeof p.bypass === 'boolean' && H.fresh('bypass') && p.bypass !== S.bypass) {
        S.bypass = p.bypass;
        changed = true;
      }
      if (o.take && o.take(p, d)) changed = true;
      if (typeof d.ui === 'string') changed = true;
      if (!changed) return;
      last = current();
      o.paint();
    }

    return { push: push, save: save, onUi: onUi, onState: onState };
  }

  H.oneKnob = oneKnob;
  return H;
})();
