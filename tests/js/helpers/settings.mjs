// The de-esser's settings table as the pages get it (the stager writes zuzov-settings.js from this same checked
// reading of zuzov/settings.json), for tests that mean "the default" or "the range" of a setting rather than a number.
import { readSettings } from '../../../tools/settings-table.mjs';

export const TABLE = readSettings();

// Each setting by id.
export const SETTING = Object.fromEntries(TABLE.settings.map((s) => [s.id, s]));

// The catalogue's ids in catalogue order: the native engine's values.
export const CATALOGUE = TABLE.settings.map((s) => s.id);

// A settings record as the page sends it, at the catalogue's defaults: choices by their keys, the toggle as a
// boolean, and the face's listen off.
export const DEFAULT_RECORD = Object.freeze(Object.assign({ listen: 'off' }, Object.fromEntries(TABLE.settings.map((s) => [
  s.id, s.kind === 'choice' ? s.keys[s.def] : s.kind === 'toggle' ? s.def !== 0 : s.def
]))));

// The same record as the Lite's page sends it before a knob moves: the hidden settings the Lite holds at values of
// its own take them.
export const LITE_RECORD = Object.freeze(Object.assign({}, DEFAULT_RECORD, Object.fromEntries(
  Object.entries(TABLE.lite.fixed).map(([id, v]) => [id, SETTING[id].kind === 'choice' ? SETTING[id].keys[v] : v]))));
