/*
 * Zuzov Lite's face: the Zuzov face (zuzov-face.js) with Frequency,
 * Threshold and Range, the settings the Lite shows; the engine's other
 * settings hold the Lite's values, and the scene's light shows the Lite's
 * fixed detection width.
 *
 * The one global, ZuzovLite, is the face: it lets the preview sound feed the
 * same reports and playing flag, and lets tests look at the marsh and the
 * preview.
 */
'use strict';

var ZuzovLite = (function () {
  const SETTING = ZuzovFace.SETTING;

  // The value the Lite holds a hidden setting at: its own fixed value, or the catalogue's default.
  function hiddenValue(id) {
    const fixed = ZuzovSettings.lite.fixed;
    return Object.prototype.hasOwnProperty.call(fixed, id) ? fixed[id] : SETTING[id].def;
  }

  return ZuzovFace.open({
    kit: {
      id: 'zuzov-lite',
      name: 'Zuzov',
      tagline: 'De-esser \u00b7 Lite',
      // A knob for each continuous setting the Lite shows (bypass is the kit's power button), read out by its unit.
      params: ZuzovSettings.lite.shown.filter(function (shown) {
        return SETTING[shown.id].kind === 'continuous';
      }).map(function (shown) {
        return ZuzovFace.knob(shown.id, shown.name);
      })
    },
    held: hiddenValue,
    widthOct: hiddenValue('width')
  });
})();
