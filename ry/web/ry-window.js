/*
 * RYWindow: a fixed window for every face.
 *
 * A face is designed at one size, like a plug-in editor, and is only ever
 * scaled as a whole (75 % to 150 %, or Fit), so nothing on it reflows. In a
 * plain browser this script scales the face with CSS zoom and remembers the
 * chosen size per face in local storage ("rywin2." + key). Inside the plug-in
 * the host bridge ignores that zoom; the "rywindow" event dispatched after
 * every scaling step (its detail.chosen true when a choice in the menu caused
 * it) lets it turn the menu's choice into a window-size request.
 */
'use strict';

var RYWindow = (function () {
  const SIZES = [
    ['0.75', '75 %'],
    ['0.9', '90 %'],
    ['1', '100 %'],
    ['1.1', '110 %'],
    ['1.25', '125 %'],
    ['1.5', '150 %'],
    ['fit', 'Fit']
  ];
  const STORE = 'rywin2.';
  const RESIZE_MS = 80;

  const CSS = [
    'html:has(body.win),body.win{height:100%}',
    'body.win{margin:0!important;padding:0!important;overflow:hidden;display:grid;place-items:center}',
    '.app.win{width:var(--w)!important;height:var(--h)!important;max-width:none!important;flex:none;overflow:hidden!important;margin:0!important}',
    '.ryWinSize{font:inherit;font-size:11px}'
  ].join('\n');

  function addStyle() {
    if (document.getElementById('ryWinCss')) return;
    const style = document.createElement('style');
    style.id = 'ryWinCss';
    style.textContent = CSS;
    document.head.appendChild(style);
  }

  function known(mode) {
    return SIZES.some(function (s) { return s[0] === mode; });
  }

  function readMode(key) {
    try {
      const m = localStorage.getItem(STORE + key);
      return known(m) ? m : '1';
    } catch (e) {
      return '1';
    }
  }

  function storeMode(key, mode) {
    try {
      localStorage.setItem(STORE + key, mode);
    } catch (e) {
      // Storage refused: the choice simply is not remembered.
    }
  }

  function clamp(v, a, b) {
    return v < a ? a : v > b ? b : v;
  }

  function init(root, w, h, key, menuEl) {
    const menu = menuEl === undefined ? document.getElementById('winSize') : menuEl;
    let mode;
    let busy = false;
    let timer = 0;

    addStyle();
    document.body.classList.add('win');
    root.classList.add('win');
    root.style.setProperty('--w', w + 'px');
    root.style.setProperty('--h', h + 'px');
    mode = readMode(key);

    // `chosen` marks the steps that follow a choice in the menu: inside the
    // plug-in only those ask the editor for another window size.
    function apply(chosen) {
      const fit = clamp(Math.min(window.innerWidth / (w + 16), window.innerHeight / (h + 16)), 0.5, 2);
      const z = mode === 'fit' ? fit : mode === '1' ? Math.min(1, fit) : Number(mode);
      root.style.zoom = z;
      busy = true;
      try {
        window.dispatchEvent(new CustomEvent('rywindow', { detail: { chosen: chosen === true } }));
        window.dispatchEvent(new Event('resize'));
      } finally {
        busy = false;
      }
    }

    if (menu) {
      menu.textContent = '';
      menu.classList.add('ryWinSize');
      SIZES.forEach(function (s) {
        const opt = document.createElement('option');
        opt.value = s[0];
        opt.textContent = s[1];
        menu.appendChild(opt);
      });
      menu.value = mode;
      menu.title = 'Window size \u2014 designed at ' + w + ' \u00d7 ' + h;
      menu.addEventListener('change', function () {
        mode = menu.value;
        storeMode(key, mode);
        apply(true);
      });
    }

    window.addEventListener('resize', function () {
      if (busy || (mode !== 'fit' && mode !== '1')) return;
      clearTimeout(timer);
      timer = setTimeout(function () { apply(false); }, RESIZE_MS);
    });

    apply(false);
  }

  function auto(key, w, h, palette) {
    function go() {
      const app = document.getElementById('app');
      if (!app || app.classList.contains('win')) return;
      if (palette && typeof RYFinish !== 'undefined') {
        RYFinish.init(key, palette, document.getElementById('finish'));
      }
      init(app, w, h, key);
    }
    if (document.readyState === 'complete') go();
    else window.addEventListener('load', go);
  }

  const me = document.currentScript;
  if (me && me.hasAttribute('data-auto')) {
    auto(me.getAttribute('data-auto'),
      Number(me.getAttribute('data-w')) || 1180,
      Number(me.getAttribute('data-h')) || 760,
      me.getAttribute('data-palette'));
  }

  return { SIZES: SIZES, init: init, auto: auto };
})();
