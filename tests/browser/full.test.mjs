// The full edition's face (full.html), in a plain browser and behind the test backend: every setting of the table on
// it with its range, curve and choices; knobs, switches and the power button reaching the host as gestures; the A/B
// slots, their switch and copy, and the saved text they live in; the key shown plainly when it is the sidechain; the
// moving Width in the scene's light; reduced motion.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openSession, closeSession } from './browser.mjs';
import { repoRoot } from './server.mjs';
import { openFace, knobCentre, drag } from './face.mjs';
import { DEFAULT_RECORD, SETTING, TABLE } from '../js/helpers/settings.mjs';

const busyScript = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'busy-records.js'), 'utf8');

// Every host parameter at its default, as a state record's "p" has them (choices as indices, the toggle a boolean).
const DEFAULTS = Object.fromEntries(TABLE.settings.map((s) => [s.id, s.kind === 'toggle' ? s.def !== 0 : s.def]));

const KNOBS = [
  // id, label, large, the value half the travel gives (the host's curve: logarithmic, square-law or linear)
  ['freq', 'Frequency', true, Math.sqrt(2000 * 12000)],
  ['thr', 'Threshold', true, -30],
  ['range', 'Range', true, 12],
  ['width', 'Width', false, Math.sqrt(0.3 * 3)],
  ['rel', 'Release', false, Math.sqrt(10 * 500)],
  ['look', 'Look-ahead', false, 2.5],
  ['link', 'Stereo link', false, 50],
  ['mix', 'Mix', false, 50],
  ['out', 'Output', false, 0],
];
const SWITCHES = [['mode', 'Reduce'], ['detect', 'Detect'], ['key', 'Key']];

let server;
let browser;

// Autoplay allowed, so the preview can start without a click.
before(async () => ({ server, browser } = await openSession(['--autoplay-policy=no-user-gesture-required'])));
after(() => closeSession({ server, browser }));

const open = (options = {}, query = '') => openFace(browser, server.url + 'full.html' + query,
  { face: 'ZuzovFull', windowKey: 'ry-zuzov', ...options });
const hosted = (options = {}) => open({ hosted: true, viewport: { width: 1120, height: 600 }, ...options });
const value = (page, id) => page.evaluate((k) => ZuzovFull.kit.v[k], id);
const sent = (page, ...types) => page.evaluate((ts) => __test.sent.filter((s) => s.id === 'ry' && ts.includes(s.e.t))
  .map((s) => s.e), types);
const emit = (page, d) => page.evaluate((r) => __test.emit('ryState', r), d);
const segment = (page, id, text) => page.locator(`[data-param="${id}"] button`, { hasText: new RegExp(`^${text}$`) });
const checked = (page, id) => page.locator(`[data-param="${id}"] [aria-checked="true"]`).textContent();
const near = (actual, expected, tol, what) =>
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);

test('the full face opens at 1120 x 600 with every setting of the table, no error, and keeps a screenshot', async () => {
  const { context, page, errors } = await open({ viewport: { width: 1200, height: 700 } });
  await page.evaluate(() => document.fonts.ready);
  const panel = await page.locator('#app').boundingBox();
  assert.deepEqual([panel.width, panel.height], [1120, 600]);
  assert.equal(await page.title(), 'Velloran Zuzov \u2014 Ryvane');
  assert.deepEqual([await page.locator('.liteName b').textContent(), await page.locator('.liteName span').textContent()],
    ['Zuzov', 'De-esser']);
  assert.equal(await page.locator('#winSize').getAttribute('title'), 'Window size \u2014 designed at 1120 \u00d7 600');
  assert.deepEqual(await page.locator('.fullMain .liteKnob:not(.small) i').allTextContents(),
    KNOBS.filter((k) => k[2]).map((k) => k[1]));
  assert.deepEqual(await page.locator('.fullFine .liteKnob.small i').allTextContents(),
    KNOBS.filter((k) => !k[2]).map((k) => k[1]));
  // Each knob at its default, read out in its unit.
  for (const [id, label] of KNOBS) {
    assert.equal(await value(page, id), SETTING[id].def, id);
    const text = await page.locator(`.liteKnob[aria-label="${label}"] b`).textContent();
    assert.match(text, { Hz: / kHz$/, dB: / dB$/, ms: / ms$/, '%': / %$/, oct: / oct$/ }[SETTING[id].unit], `${id}: ${text}`);
  }
  // The switches, in the plate's third group with Listen: the table's choices, at its defaults.
  const switches = await page.evaluate(() => Array.from(document.querySelectorAll('.fullModes .liteSwitch'), (box) => [
    box.querySelector('i').textContent, Array.from(box.querySelectorAll('button'), (b) => b.textContent),
    box.querySelector('[aria-checked="true"]').textContent]));
  assert.deepEqual(switches, [
    ...SWITCHES.map(([id, label]) => [label, SETTING[id].choices, SETTING[id].choices[SETTING[id].def]]),
    ['Listen', ['Off', 'Band', 'Removed'], 'Off'],
  ]);
  assert.deepEqual(await page.evaluate(() => [
    Array.from(document.querySelectorAll('.fullSlots [role="radio"]'), (b) => [b.textContent, b.getAttribute('aria-checked')]),
    document.querySelector('.liteCopy').textContent, document.getElementById('litePower').textContent]),
  [[['A', 'true'], ['B', 'false']], 'A \u2192 B', 'On']);
  // Nothing on the plate or in the header overlaps anything else, and all of it lies inside the panel.
  const boxes = await page.evaluate(() => Array.from(document.querySelectorAll(
    '.liteKnob, .liteSeg, .liteMeter, .liteSwitch i, .liteCopy, #litePower, #winSize, .liteName'), (e) => {
    const r = e.getBoundingClientRect();
    return [r.left, r.right, r.top, r.bottom, e.textContent || e.className];
  }));
  boxes.forEach((a, i) => {
    assert.ok(a[0] >= panel.x && a[1] <= panel.x + panel.width && a[2] >= panel.y && a[3] <= panel.y + panel.height,
      `${a[4]} leaves the panel`);
    boxes.slice(i + 1).forEach((b) => {
      assert.ok(a[1] <= b[0] || b[1] <= a[0] || a[3] <= b[2] || b[3] <= a[2], `${a[4]} overlaps ${b[4]}`);
    });
  });
  mkdirSync(join(repoRoot, 'artifacts'), { recursive: true });
  await page.screenshot({ path: join(repoRoot, 'artifacts', 'face-full-100.png') });
  assert.deepEqual(errors(), []);
  await context.close();
});

test('each knob runs over its setting\'s range on the host\'s curve, and a double-click brings back the default', async () => {
  const { context, page } = await open({ viewport: { width: 1200, height: 700 } });
  for (const [id, label, , middle] of KNOBS) {
    const s = SETTING[id];
    const at = await knobCentre(page, label);
    await drag(page, at, 400);
    assert.equal(await value(page, id), s.min, `${id}: a long drag down stops at the bottom`);
    await drag(page, at, -90);
    near(await value(page, id), middle, 1e-6 * (s.max - s.min) + 0.2 * (s.max - s.min) / 180, `${id}: half the travel`);
    await drag(page, at, -400);
    assert.equal(await value(page, id), s.max, `${id}: a long drag up stops at the top`);
    await page.mouse.dblclick(at.x, at.y);
    assert.equal(await value(page, id), s.def, `${id}: double-click`);
  }
  await context.close();
});

test('hosted, knobs, switches and the power button reach the host as gestures, and the host\'s values come back', async () => {
  const { context, page, errors } = await hosted();
  await emit(page, { p: DEFAULTS, x: {} });
  const cases = [
    // what to do, the id it moves, the value it sends (null: a drag's run of values)
    [async () => drag(page, await knobCentre(page, 'Release'), -40), 'rel', null],
    [async () => drag(page, await knobCentre(page, 'Output'), 30), 'out', null],
    [() => segment(page, 'mode', 'Dynamic bell').click(), 'mode', 2],
    [() => segment(page, 'mode', 'Wideband').click(), 'mode', 0],
    [() => segment(page, 'detect', 'Absolute').click(), 'detect', 1],
    [() => segment(page, 'key', 'Sidechain').click(), 'key', 1],
    [async () => { await segment(page, 'detect', 'Absolute').focus(); await page.keyboard.press('ArrowLeft'); }, 'detect', 0],
    [() => page.locator('#litePower').click(), 'bypass', true],
  ];
  await page.waitForFunction(() => RYHost.started);
  for (const [act, id, v] of cases) {
    const before = (await sent(page, 'grab', 'set')).length;
    await act();
    const events = (await sent(page, 'grab', 'set')).slice(before);
    if (id === 'bypass') {
      assert.deepEqual(events, [{ t: 'set', id, v: v ? 1 : 0 }]);
      continue;
    }
    assert.deepEqual(events[0], { t: 'grab', id, v: true }, `${id}: the gesture opens first`);
    assert.deepEqual(events[events.length - 1], { t: 'grab', id, v: false }, `${id}: and closes last`);
    const sets = events.slice(1, -1);
    assert.ok(sets.length > 0 && sets.every((e) => e.t === 'set' && e.id === id), `${id}: ${JSON.stringify(events)}`);
    if (v !== null) assert.deepEqual(sets, [{ t: 'set', id, v }]);
    else near(sets[sets.length - 1].v, await value(page, id), 1e-9, `${id}: the last value sent is the knob's`);
  }
  // The host's values move the switches and knobs (its echo of the face's own moves aside, 250 ms after them).
  await page.waitForFunction(() => Object.keys(RYHost.touched).every((k) => RYHost.fresh(k)));
  await emit(page, { p: { ...DEFAULTS, mode: 1, detect: 1, key: 0, look: 10 }, x: {} });
  assert.deepEqual([await checked(page, 'mode'), await checked(page, 'detect'), await checked(page, 'key')],
    ['Split band', 'Absolute', 'Input']);
  assert.equal(await page.locator('.liteKnob[aria-label="Look-ahead"] b').textContent(), '10 ms');
  assert.deepEqual(errors(), []);
  await context.close();
});

// The saved text's slots, as the page last sent it to the plug-in.
const savedSlots = async (page) => {
  const ui = await sent(page, 'ui');
  return ui.length ? JSON.parse(ui[ui.length - 1].v).ab : null;
};
const slotButton = (page, name) => page.locator('.fullSlots [role="radio"]', { hasText: name });

test('A/B: a slot switch changes the host\'s parameters in gestures, the copy fills the other slot, both are saved', async () => {
  const { context, page, errors } = await hosted();
  // Before the first record the face knows no host values: the switch does nothing.
  await slotButton(page, 'B').click();
  assert.equal(await page.evaluate(() => ZuzovFull.kit.slots.on), 'A');
  await emit(page, { p: DEFAULTS, x: {}, ui: '' });
  await page.evaluate(() => ZuzovFull.kit.set('thr', -30));
  // The first switch to B starts it as a copy of A: nothing moves in the host.
  let mark = (await sent(page, 'grab', 'set')).length;
  await slotButton(page, 'B').click();
  assert.deepEqual((await sent(page, 'grab', 'set')).slice(mark), []);
  let saved = await savedSlots(page);
  assert.equal(saved.on, 'B');
  assert.deepEqual(saved.A, saved.B);
  assert.equal(saved.A.thr, -30);
  // B's own values; back to A moves exactly the settings that differ, each in a gesture of its own.
  await page.evaluate(() => { ZuzovFull.kit.set('thr', -10); ZuzovFull.kit.set('mode', 0); ZuzovFull.kit.set('look', 6); });
  mark = (await sent(page, 'grab', 'set')).length;
  await slotButton(page, 'A').click();
  const moves = (await sent(page, 'grab', 'set')).slice(mark);
  assert.deepEqual(moves, ['thr', 'look', 'mode'].flatMap((id) => [
    { t: 'grab', id, v: true }, { t: 'set', id, v: { thr: -30, look: 2, mode: 1 }[id] }, { t: 'grab', id, v: false }]));
  assert.equal(await page.locator('.liteKnob[aria-label="Threshold"] b').textContent(), '-30.0 dB');
  assert.equal(await checked(page, 'mode'), 'Split band');
  saved = await savedSlots(page);
  assert.deepEqual([saved.on, saved.A.thr, saved.B.thr, saved.B.mode, saved.B.look], ['A', -30, -10, 0, 6]);
  // Copy A into B: B now holds A, and switching to it moves nothing.
  assert.equal(await page.locator('.liteCopy').textContent(), 'A \u2192 B');
  await page.locator('.liteCopy').click();
  saved = await savedSlots(page);
  assert.deepEqual(saved.B, saved.A);
  mark = (await sent(page, 'grab', 'set')).length;
  await slotButton(page, 'B').click();
  assert.deepEqual((await sent(page, 'grab', 'set')).slice(mark), []);
  assert.equal(await page.locator('.liteCopy').textContent(), 'B \u2192 A');
  // Every text stays far inside the plug-in's limit.
  for (const { v } of await sent(page, 'ui')) assert.ok(v.length < 2000, `${v.length} characters`);
  assert.deepEqual(errors(), []);
  await context.close();
});

test('A/B: a session reopens with both slots from the saved text, and unreadable texts leave them empty', async () => {
  // A session saved on A, B holding other values, reopened: the host's values are A's, and B comes back.
  const first = await hosted();
  await emit(first.page, { p: DEFAULTS, x: {}, ui: '' });
  await first.page.evaluate(() => { ZuzovFull.kit.set('thr', -30); ZuzovFull.kit.set('key', 1); });
  await slotButton(first.page, 'B').click();
  await first.page.evaluate(() => { ZuzovFull.kit.set('thr', -10); ZuzovFull.kit.set('width', 2.5); ZuzovFull.kit.set('key', 0); });
  await slotButton(first.page, 'A').click();
  const ui = await sent(first.page, 'ui');
  const text = ui[ui.length - 1].v;
  await first.context.close();

  const { context, page, errors } = await hosted();
  await emit(page, { p: { ...DEFAULTS, thr: -30, key: 1 }, x: {}, ui: text });
  assert.equal(await page.evaluate(() => ZuzovFull.kit.slots.on), 'A');
  assert.equal(await value(page, 'thr'), -30);
  const mark = (await sent(page, 'set')).length;
  await slotButton(page, 'B').click();
  assert.deepEqual((await sent(page, 'set')).slice(mark),
    [{ t: 'set', id: 'thr', v: -10 }, { t: 'set', id: 'width', v: 2.5 }, { t: 'set', id: 'key', v: 0 }]);
  assert.equal(await page.locator('.liteKnob[aria-label="Width"] b').textContent(), '2.50 oct');

  // Texts this face cannot read, or values no parameter can hold: each slot keeps what it can, clamped to the range.
  const cases = [
    ['', 'A', null, null],
    ['not json', 'A', null, null],
    ['{"ab":{"on":"C","B":{"thr":-20}}}', 'A', null, { thr: -20 }],
    ['{"ab":{"on":"B","A":{"thr":-99,"mode":7.6,"key":true,"mix":"50","gone":1},"B":[1,2]}}', 'B',
      { thr: -60, mode: 2, key: 1 }, null],
    ['{"ab":{"on":"A","A":{"bypass":1},"B":{"width":null}}}', 'A', null, null],
  ];
  for (const [saved, on, a, b] of cases) {
    await emit(page, { p: DEFAULTS, x: {}, ui: saved });
    const slots = await page.evaluate(() => ({ on: ZuzovFull.kit.slots.on, A: ZuzovFull.kit.slots.held('A'),
      B: ZuzovFull.kit.slots.held('B') }));
    assert.deepEqual(slots, { on, A: a, B: b }, saved);
    assert.equal(await page.locator('.fullSlots [aria-checked="true"]').textContent(), on, saved);
  }
  assert.deepEqual(errors(), []);
  await context.close();
});

test('A/B in a plain browser moves the face\'s values and the preview\'s settings', async () => {
  const { context, page, errors } = await open();
  await page.evaluate(() => ZuzovFull.kit.set('range', 20));
  await slotButton(page, 'B').click();
  await page.evaluate(() => { ZuzovFull.kit.set('range', 3); ZuzovFull.kit.set('mode', 2); });
  await slotButton(page, 'A').click();
  assert.deepEqual([await value(page, 'range'), await value(page, 'mode')], [20, 1]);
  await slotButton(page, 'B').click();
  assert.deepEqual([await value(page, 'range'), await value(page, 'mode')], [3, 2]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => ZuzovFull.kit.slots.text())).ab.A.range, 20);
  assert.deepEqual(errors(), []);
  await context.close();
});

test('in a plain browser the preview plays the whole de-esser as the face sets it, its reports move the meters', async () => {
  const { context, page, errors } = await open({}, '?autoplay');
  await page.waitForFunction(() => ZuzovFull.preview.playing);
  assert.equal(await page.evaluate(() => ZuzovFull.preview.node.numberOfInputs), 2, 'a key input beside the main one');
  await page.evaluate(() => {
    const h = ZuzovFull.preview;
    const post = h.post;
    window.__states = [];
    h.post = (m, t) => {
      if (m.type === 'state') window.__states.push(m.state);
      post(m, t);
    };
  });
  await segment(page, 'mode', 'Dynamic bell').click();
  await segment(page, 'key', 'Sidechain').click();
  await page.evaluate(() => { ZuzovFull.kit.set('width', 2); ZuzovFull.kit.set('rel', 200); ZuzovFull.kit.set('out', -3); });
  const states = await page.evaluate(() => window.__states);
  assert.deepEqual(states[states.length - 1], { ...DEFAULT_RECORD, mode: 'bell', key: 'sidechain', width: 2, rel: 200, out: -3 });
  await page.waitForFunction(() => ['mIn', 'mOut'].every((m) => parseFloat(document.querySelector(`#${m} i`)?.style.height || '0') > 0));
  assert.deepEqual(errors(), []);
  await context.close();
});

// What the face shows of the key: the Key switch's chosen segment, the panel's mark, the footer's note.
const keyShown = (page) => page.evaluate(() => ({
  checked: document.querySelector('[data-param="key"] [aria-checked="true"]').textContent,
  keyed: document.getElementById('app').classList.contains('keyed'),
  note: document.querySelector('.fullKeyNote').textContent,
  noteShown: document.querySelector('.fullKeyNote').offsetWidth > 0,
}));

test('the face says plainly when the key is the sidechain, in a browser and hosted', async () => {
  const off = { checked: 'Input', keyed: false, note: '', noteShown: false };
  for (const [where, note] of [
    ['browser', 'Keyed from the sidechain \u00b7 silent with this sound'],
    ['hosted', 'Keyed from the sidechain'],
  ]) {
    const { context, page, errors } = where === 'hosted' ? await hosted() : await open();
    if (where === 'hosted') await emit(page, { p: DEFAULTS, x: {} });
    assert.deepEqual(await keyShown(page), off, where);
    await segment(page, 'key', 'Sidechain').click();
    assert.deepEqual(await keyShown(page), { checked: 'Sidechain', keyed: true, note, noteShown: true }, where);
    if (where === 'hosted') {
      // The host's value shows it too, and takes it away.
      await page.waitForFunction(() => RYHost.fresh('key'));
      await emit(page, { p: { ...DEFAULTS, key: 0 }, x: {} });
      assert.deepEqual(await keyShown(page), off, `${where}, the host's Input`);
      await emit(page, { p: { ...DEFAULTS, key: 1 }, x: {} });
      assert.equal((await keyShown(page)).keyed, true, `${where}, the host's Sidechain`);
      await page.screenshot({ path: join(repoRoot, 'artifacts', 'face-full-keyed.png') });
    } else {
      // The preview's reverb return brings its dry voice as the key.
      await page.locator('#source').selectOption('return');
      assert.equal((await keyShown(page)).note, 'Keyed from the sidechain', 'the reverb return with its key');
      await segment(page, 'key', 'Input').click();
      assert.deepEqual(await keyShown(page), off, `${where}, back to Input`);
    }
    assert.deepEqual(errors(), []);
    await context.close();
  }
});

test('the scene\'s light spans the Width as it is set, and its reeds settle where the chosen Reduce turns down', async () => {
  const { context, page } = await open();
  const r = await page.evaluate(() => {
    const cur = { red: 12, redL: 12, redR: 12, det: 0, inPk: 0, outPk: 0, spec: new Float64Array(64).fill(-20) };
    const v = { freq: 6500, thr: -14, bypass: 0, width: 0.3, mode: 1 };
    const c = document.createElement('canvas');
    c.width = 1080;
    c.height = 302;
    const scene = ZuzovFull.reedmere(c, { cur, playing: () => true, v, random: () => 0.5 });
    scene.build(1080, 302, 1);
    // The row of pixels above the ridge, through the light, with the band 0.3 and 3 octaves wide.
    const row = () => {
      scene.draw(0, 0);
      return Array.from(c.getContext('2d').getImageData(0, Math.round(0.56 * 302) - 30, 1080, 1).data.filter((_, i) => i % 4 === 1));
    };
    const lit = {};
    for (const w of [0.3, 3]) {
      v.width = w;
      lit[w] = row();
    }
    // Each reed's bend after a second of a loud sibilant with 12 dB taken off, by Reduce, each in a scene of its own.
    const bends = {};
    for (const mode of [0, 1, 2]) {
      const own = ZuzovFull.reedmere(c, { cur, playing: () => true, v: { ...v, width: 1.2, mode }, random: () => 0.5 });
      own.build(1080, 302, 1);
      for (let i = 0; i < 30; i++) own.frame(i * 33, 1 / 30);
      bends[mode] = own.marsh().reeds.map((reed) => [reed.f, reed.bend]);
    }
    return { lit, bends };
  });
  // A wider band lights more of the sky: the 3-octave light reaches columns the narrow one leaves dark.
  const brighter = r.lit[3].filter((g, x) => g > r.lit[0.3][x] + 2).length;
  assert.ok(brighter > 300, `${brighter} of 1080 columns lit brighter by the wider band`);
  // Split band settles the reeds above the crossover only; wideband settles every reed; the bell only those in the
  // band (1.2 octaves about 6.5 kHz: 4.3 to 9.8 kHz).
  const mean = (mode, keep) => {
    const picked = r.bends[mode].filter(([f]) => keep(f)).map(([, b]) => b);
    return picked.reduce((a, b) => a + b, 0) / picked.length;
  };
  const low = (f) => f < 3500;
  const high = (f) => f > 11000;
  assert.ok(mean(0, low) < 0.8 * mean(1, low), `wideband settles the low reeds: ${mean(0, low)} against ${mean(1, low)}`);
  assert.ok(mean(2, high) > 1.2 * mean(1, high), `the bell leaves the reeds above its band: ${mean(2, high)} against ${mean(1, high)}`);
  near(mean(2, low), mean(1, low), 1e-9, 'below the band, the bell and the split band leave the reeds alike');
  await context.close();
});

test('reduced motion: the scene holds still pictures of a busy voice, and moves without it', async () => {
  for (const [reducedMotion, moving] of [['reduce', false], ['no-preference', true]]) {
    const { context, page, errors } = await hosted({ reducedMotion });
    await page.addScriptTag({ content: busyScript });
    await page.evaluate(() => {
      let n = 0;
      window.__stream = setInterval(() => __test.emit('ryState', __busyRecord(n++ * 0.033)), 33);
    });
    // Frames have run on the voice once its wind has bent the reeds over the band.
    await page.waitForFunction(() => ZuzovFull.scene.marsh().reeds.some((r) => r.bend > 0.3));
    const t0 = await page.evaluate(() => ZuzovFull.scene.state.t);
    await page.waitForFunction(() => ZuzovFull.scene.marsh().reeds.filter((r) => r.bend > 0.3).length > 20);
    const after = await page.evaluate(() => ({ t: ZuzovFull.scene.state.t, whispers: ZuzovFull.scene.state.streaks.length }));
    if (moving) {
      await page.waitForFunction(() => ZuzovFull.scene.state.streaks.length > 0);
    } else {
      assert.equal(after.t, t0, 'the still scene\'s clock does not run: nothing sways, drifts or ripples');
      assert.equal(after.whispers, 0, 'no whispers fly');
    }
    await page.evaluate(() => clearInterval(window.__stream));
    assert.deepEqual(errors(), []);
    await context.close();
  }
});

test('the footer names the release CMakeLists.txt sets, as the Lite face does', async () => {
  const { context, page } = await open();
  const release = /^project\([^)]*VERSION (\S+)/m.exec(readFileSync(join(repoRoot, 'CMakeLists.txt'), 'utf8'))[1];
  assert.equal(await page.locator('.liteFoot .liteVersion').textContent(), `v${release}`);
  await context.close();
});
