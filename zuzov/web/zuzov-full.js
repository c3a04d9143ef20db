/*
 * Velloran Zuzov's face, the whole de-esser: the Zuzov face (zuzov-face.js)
 * with every setting of the table as the host has it. Frequency, Threshold
 * and Range are the large knobs; Width, Release, Look-ahead, Stereo link, Mix
 * and Output the smaller ones; Reduce, Detect and Key are switches beside
 * Listen; bypass is the power button. The scene's light spans the Width as it
 * is set, and its reeds settle where the chosen Reduce turns down. Two
 * settings slots, A and B, sit in the header (the kit keeps them in the
 * face's saved text).
 *
 * Ranges, defaults, curves and choices all come from the settings table
 * (zuzov-settings.js); this file says only where each setting goes and what
 * the face calls it. A setting the table does not have is not shown.
 *
 * With the key on the sidechain the face says so plainly: the Key switch's
 * chosen segment and a note in the footer turn the key's colour. In a plain
 * browser the preview's reverb return comes with the dry voice as its key;
 * with any other sound the key is silent, and the note says that too.
 *
 * The one global, ZuzovFull, is the face (as ZuzovLite is the Lite's), with
 * the layout it was built from.
 */
'use strict';

var ZuzovFull = (function () {
  const SETTING = ZuzovFace.SETTING;
  const MODES = velloranZuzovMath().MODES;
  const W = 1120;
  const H = 600;

  // Where each setting goes, in order, under the name the face gives it.
  const LAYOUT = {
    main: [['freq', 'Frequency'], ['thr', 'Threshold'], ['range', 'Range']],
    fine: [['width', 'Width'], ['rel', 'Release'], ['look', 'Look-ahead'], ['link', 'Stereo link'], ['mix', 'Mix'],
      ['out', 'Output']],
    modes: [['mode', 'Reduce'], ['detect', 'Detect'], ['key', 'Key']]
  };

  const TITLES = {
    detect: ['Sibilance is judged against the whole voice', 'Sibilance is judged by its own level'],
    key: ['The detector listens to the signal it de-esses', 'The detector listens to the sidechain input']
  };

  function has(id) {
    return Object.prototype.hasOwnProperty.call(SETTING, id);
  }

  function describe(place, id, label) {
    const s = SETTING[id];
    if (s.kind === 'choice') {
      const titles = id === 'mode' ? s.keys.map(function (k) { return MODES[k] ? MODES[k].note : ''; }) : TITLES[id];
      return ZuzovFace.choice(id, label, { place: place, titles: titles });
    }
    return ZuzovFace.knob(id, label, { place: place, small: place === 'fine' });
  }

  const params = [];
  Object.keys(LAYOUT).forEach(function (place) {
    LAYOUT[place].forEach(function (entry) {
      if (has(entry[0])) params.push(describe(place, entry[0], entry[1]));
    });
  });

  // ---- the key ---------------------------------------------------------------------------------------------------

  // The key's note: in the footer, before the listening note; read out when it changes.
  const keyNote = document.createElement('span');
  keyNote.className = 'fullKeyNote';
  keyNote.setAttribute('role', 'status');

  // In a browser only the reverb return brings a key (the dry voice); with any other sound the key is silent.
  function showKey(on, hosted) {
    const app = document.getElementById('app');
    if (app) app.classList.toggle('keyed', on);
    const source = document.getElementById('source');
    const silent = !hosted && !(source && source.value === 'return');
    keyNote.textContent = on ? 'Keyed from the sidechain' + (silent ? ' \u00b7 silent with this sound' : '') : '';
  }

  const face = ZuzovFace.open({
    kit: {
      id: 'zuzov',
      name: 'Zuzov',
      tagline: 'De-esser',
      width: W,
      height: H,
      params: params,
      slots: true
    },
    held: function (id) { return SETTING[id].def; },
    widthOct: function (v) { return v.width; },
    listenPlace: 'modes',
    keyInput: has('key'),
    sounds: has('key') ? [['return', 'Reverb return, keyed by the voice', Velloran.sounds.reverbReturn]] : [],
    onChange: function (id) {
      if (id === 'key') keyNow();
    }
  });

  const foot = document.querySelector('.liteFoot');
  if (foot) foot.insertBefore(keyNote, foot.querySelector('.liteListenNote'));
  function keyNow() {
    showKey(has('key') && face.kit.v.key === 1, face.kit.HOST);
  }
  keyNow();
  const source = document.getElementById('source');
  if (source) source.addEventListener('change', keyNow);

  return Object.assign(face, { layout: LAYOUT, size: { width: W, height: H } });
})();
