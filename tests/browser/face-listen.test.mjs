// The face's Listen switch (Off, Band, Removed): a segmented switch in the label plate that sends the engine's listen
// setting as a message, never as a parameter, starts at Off with every page, and shows plainly while it is on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { openSession, closeSession } from './browser.mjs';
import { repoRoot } from './server.mjs';
import { openFace } from './face.mjs';
import { SETTING } from '../js/helpers/settings.mjs';

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

const DEFAULTS = { freq: SETTING.freq.def, thr: SETTING.thr.def, range: SETTING.range.def, bypass: false };
const segment = (page, text) => page.locator('.liteSeg button', { hasText: text });

// What the face shows of the listen setting: the checked segment, the panel's mark, the footer's note.
const shown = (page) => page.evaluate(() => ({
  checked: Array.from(document.querySelectorAll('.liteSeg [aria-checked="true"]'), (b) => b.textContent),
  listening: document.getElementById('app').classList.contains('listening'),
  note: document.querySelector('.liteListenNote').textContent,
  noteShown: document.querySelector('.liteListenNote').offsetWidth > 0,
  value: ZuzovLite.kit.face.listen,
}));

test('the switch reads Off, Band, Removed as a radio group under its label, beside the knobs', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  const group = await page.evaluate(() => {
    const g = document.querySelector('.liteSeg');
    return {
      role: g.getAttribute('role'),
      name: g.getAttribute('aria-label'),
      caption: g.parentElement.querySelector('i').textContent,
      inControls: g.closest('.liteControls') !== null,
      segments: Array.from(g.children, (b) => [b.getAttribute('role'), b.textContent, b.dataset.key, b.tabIndex]),
    };
  });
  assert.deepEqual(group, {
    role: 'radiogroup', name: 'Listen', caption: 'Listen', inControls: true,
    segments: [['radio', 'Off', 'off', 0], ['radio', 'Band', 'band', -1], ['radio', 'Removed', 'cut', -1]],
  });
  assert.deepEqual(await shown(page), { checked: ['Off'], listening: false, note: '', noteShown: false, value: 'off' });
  // It shares the plate's row with the knobs and overlaps none of them or the meters.
  const boxes = await page.evaluate(() => Array.from(document.querySelectorAll('.liteKnob, .liteSeg, .liteMeter'), (e) => {
    const r = e.getBoundingClientRect();
    return [r.left, r.right, r.top, r.bottom];
  }));
  boxes.forEach((a, i) => boxes.slice(i + 1).forEach((b) => {
    assert.ok(a[1] <= b[0] || b[1] <= a[0] || a[3] <= b[2] || b[3] <= a[2], `${a} overlaps ${b}`);
  }));
  assert.deepEqual(errors(), []);
  await context.close();
});

test('choosing a segment shows listening plainly; Off takes it all away; arrow keys move the choice', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  const steps = [
    ['Band', { checked: ['Band'], listening: true, note: 'Listening to the band the detector hears', noteShown: true, value: 'band' }],
    ['Removed', { checked: ['Removed'], listening: true, note: 'Listening to what is taken off', noteShown: true, value: 'cut' }],
    ['Off', { checked: ['Off'], listening: false, note: '', noteShown: false, value: 'off' }],
  ];
  for (const [text, expected] of steps) {
    await segment(page, text).click();
    assert.deepEqual(await shown(page), expected, text);
  }
  // The ring around the scene is drawn only while listening.
  const ring = () => page.evaluate(() => getComputedStyle(document.querySelector('.liteScene')).outlineStyle);
  assert.equal(await ring(), 'none');
  await segment(page, 'Off').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal((await shown(page)).value, 'band');
  assert.equal(await ring(), 'solid');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Band');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal((await shown(page)).value, 'cut', 'the last segment holds');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowUp');
  assert.equal((await shown(page)).value, 'off');
  assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.liteSeg button'), (b) => b.tabIndex)), [0, -1, -1]);
  // Only the kit's own keys are taken.
  assert.equal(await page.evaluate(() => (ZuzovLite.kit.setFace('listen', 'loud'), ZuzovLite.kit.setFace('solo', 'band'),
    ZuzovLite.kit.face.listen)), 'off');
  mkdirSync(join(repoRoot, 'artifacts'), { recursive: true });
  await segment(page, 'Band').click();
  await page.screenshot({ path: join(repoRoot, 'artifacts', 'face-listening-band.png') });
  assert.deepEqual(errors(), []);
  await context.close();
});

test('hosted, a choice goes to the engine as a "set" message, once, and never as a parameter or saved text', async () => {
  const { context, page, errors } = await openFace(browser, server.url, { hosted: true, viewport: { width: 900, height: 560 } });
  const sent = () => page.evaluate(() => __test.sent.filter((s) => s.id === 'ry' && s.e.t !== 'ready').map((s) => s.e));
  // Before the first record too: the engine's setting is at rest whenever a page starts, and so is the switch.
  await segment(page, 'Band').click();
  await page.evaluate((p) => __test.emit('ryState', { p, x: { type: 'meter', live: true, reduction: 6 } }), DEFAULTS);
  await segment(page, 'Band').click();
  await segment(page, 'Removed').click();
  await segment(page, 'Off').click();
  assert.deepEqual(await sent(), [
    { t: 'msg', id: '', v: { type: 'set', k: 'listen', v: 'band' } },
    { t: 'msg', id: '', v: { type: 'set', k: 'listen', v: 'cut' } },
    { t: 'msg', id: '', v: { type: 'set', k: 'listen', v: 'off' } },
  ]);
  // Records carry no listen value and leave the switch alone.
  await segment(page, 'Band').click();
  await page.evaluate((p) => __test.emit('ryState', { p: { ...p, listen: 0 }, x: {} }), DEFAULTS);
  assert.equal((await shown(page)).value, 'band');
  // A page that starts again shows Off: the plug-in withdraws the setting whenever a page starts.
  await page.reload();
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  assert.deepEqual(await shown(page), { checked: ['Off'], listening: false, note: '', noteShown: false, value: 'off' });
  assert.deepEqual(errors(), []);
  await context.close();
});
