// The de-esser face in a plain browser (no host): layout, readouts, knob gestures at several window sizes, the power
// button, the window-size menu and its memory, the seeded marsh, and opening the page straight from disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { openSession, closeSession } from './browser.mjs';
import { repoRoot, webDir } from './server.mjs';
import { openFace, knobCentre, drag, value, readout, changed } from './face.mjs';

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

const near = (actual, expected, tol, what) =>
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);

test('renders the 900 x 560 panel with its texts and no error, and keeps a screenshot', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  await page.waitForTimeout(600);
  const panel = await page.locator('#app').boundingBox();
  assert.equal(panel.width, 900);
  assert.equal(panel.height, 560);
  const scene = await page.evaluate(() => [document.getElementById('scene').clientWidth, document.getElementById('scene').clientHeight]);
  assert.deepEqual(scene, [860, 302]);
  assert.equal(await page.title(), 'Velloran Zuzov Lite \u2014 Ryvane');
  assert.equal(await page.locator('.liteName b').textContent(), 'Zuzov');
  assert.equal(await page.locator('.liteName span').textContent(), 'De-esser \u00b7 Lite');
  assert.equal(await page.locator('#liteStatus').textContent(), 'Preview: a sound to hear it with, in the browser');
  const release = /^project\([^)]*VERSION (\S+)/m.exec(readFileSync(join(repoRoot, 'CMakeLists.txt'), 'utf8'))[1];
  assert.equal(await page.locator('.liteFoot .liteVersion').textContent(), `v${release}`);
  assert.deepEqual(await page.locator('.liteKnob i').allTextContents(), ['Frequency', 'Threshold', 'Range']);
  assert.equal(await readout(page, 'Frequency'), '6.50 kHz');
  assert.equal(await readout(page, 'Threshold'), '-14.0 dB');
  assert.equal(await readout(page, 'Range'), '8.0 dB');
  assert.equal(await page.evaluate(() => document.fonts.check('500 12px Montserrat') && document.fonts.check('19px Italiana')), true);
  mkdirSync(join(repoRoot, 'artifacts'), { recursive: true });
  await page.screenshot({ path: join(repoRoot, 'artifacts', 'face-browser-100.png') });
  assert.deepEqual(errors(), []);
  await context.close();
});

test('readouts follow the values', async () => {
  const { context, page } = await openFace(browser, server.url);
  const cases = [
    ['freq', 12000, 'Frequency', '12.0 kHz'],
    ['freq', 2000, 'Frequency', '2.00 kHz'],
    ['freq', 9999, 'Frequency', '10.00 kHz'],
    ['thr', -0.04, 'Threshold', '0.0 dB'],
    ['thr', -60, 'Threshold', '-60.0 dB'],
    ['range', 0, 'Range', '0.0 dB'],
    ['range', 99, 'Range', '24.0 dB'],
  ];
  for (const [id, v, label, text] of cases) {
    await page.evaluate(([k, x]) => ZuzovLite.kit.set(k, x), [id, v]);
    assert.equal(await readout(page, label), text, `${id} = ${v}`);
  }
  await context.close();
});

// Threshold runs linearly over -60 ... 0 dB from -14: a drag of d design pixels moves d / 180 of the travel (60 dB),
// d / 700 with Shift, whatever the panel's scale.
for (const [mode, scale, viewport] of [
  ['1', 1, { width: 1100, height: 720 }],
  ['0.75', 0.75, { width: 1100, height: 720 }],
  ['1.5', 1.5, { width: 1500, height: 960 }],
]) {
  test(`knob drag sweeps 180 design pixels (700 with Shift) at scale ${scale}`, async () => {
    const { context, page } = await openFace(browser, server.url, { viewport, mode });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom), String(scale));
    const at = await knobCentre(page, 'Threshold');
    await drag(page, at, 90 * scale);
    near(await value(page, 'thr'), -44, 0.2, 'after 90 px down');
    await drag(page, at, -45 * scale);
    near(await value(page, 'thr'), -29, 0.2, 'after 45 px up');
    await drag(page, at, -70 * scale, { shift: true });
    near(await value(page, 'thr'), -23, 0.2, 'after 70 px up with Shift');
    await drag(page, at, -400 * scale);
    assert.equal(await value(page, 'thr'), 0, 'a long drag stops at the top');
    await context.close();
  });
}

test('every sign, point and figure in the scene\'s readouts leaves legible ink', async () => {
  const { context, page } = await openFace(browser, server.url);
  await page.evaluate(() => document.fonts.load('19px Italiana'));
  // Each character drawn alone in the font its readout gives it: ink (alpha summed, in pixels) and the extent of its
  // solid part.
  const marks = await page.evaluate((texts) => {
    const c = document.createElement('canvas');
    c.width = c.height = 60;
    const g = c.getContext('2d');
    const out = {};
    for (const text of texts) {
      for (const [run, font] of ZuzovLite.scene.valueRuns(text)) {
        for (const ch of run) {
          if (ch === ' ') continue;
          g.clearRect(0, 0, 60, 60);
          g.font = font;
          g.fillText(ch, 10, 40);
          const d = g.getImageData(0, 0, 60, 60).data;
          let ink = 0;
          let x0 = 60, x1 = -1, y0 = 60, y1 = -1;
          for (let i = 3; i < d.length; i += 4) {
            ink += d[i] / 255;
            if (d[i] < 96) continue;
            const x = (i >> 2) % 60;
            const y = (i >> 2) / 60 | 0;
            x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
          }
          out[ch] = { ink, w: x1 - x0 + 1, h: y1 - y0 + 1 };
        }
      }
    }
    return out;
  }, ['+12.0 dB', '\u221234.5 dB', '0.0 dB', '67.8 dB', '9.0 dB', '\u2014']);
  assert.deepEqual(Object.keys(marks).sort(), [...'+.0123456789Bd\u2014\u2212'].sort());
  for (const [ch, m] of Object.entries(marks)) assert.ok(m.ink >= 3 && m.w >= 2 && m.h >= 1, `${ch}: ${JSON.stringify(m)}`);
  // The plus has its crossbar, the minus and the dash their length.
  assert.ok(marks['+'].w >= 6 && marks['+'].h >= 6, `plus ${JSON.stringify(marks['+'])}`);
  assert.ok(marks['\u2212'].w >= 6 && marks['\u2014'].w >= 10, 'minus and dash');
  await context.close();
});

test('Shift pressed or let go mid-drag changes only the speed of what follows', async () => {
  const { context, page } = await openFace(browser, server.url);
  const at = await knobCentre(page, 'Threshold');
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x, at.y + 90, { steps: 4 });
  near(await value(page, 'thr'), -44, 0.2, 'after 90 px down');
  await page.keyboard.down('Shift');
  await page.mouse.move(at.x, at.y + 91);
  near(await value(page, 'thr'), -44 - 60 / 700, 0.2, 'one more pixel with Shift');
  await page.mouse.move(at.x, at.y + 21, { steps: 4 });
  near(await value(page, 'thr'), -38, 0.2, 'then 70 px up with Shift');
  await page.keyboard.up('Shift');
  await page.mouse.move(at.x, at.y + 20);
  near(await value(page, 'thr'), -38 + 60 / 180, 0.2, 'one pixel up without Shift');
  await page.mouse.up();
  await context.close();
});

test('knob wheel, arrow keys and double-click', async () => {
  const { context, page } = await openFace(browser, server.url);
  const at = await knobCentre(page, 'Threshold');
  await page.mouse.move(at.x, at.y);
  await page.mouse.wheel(0, -100);
  near(await changed(page, 'thr', -14), -13.4, 1e-9, 'wheel up');
  const up = await value(page, 'thr');
  await page.mouse.wheel(0, 100);
  near(await changed(page, 'thr', up), -14, 1e-9, 'wheel down');
  await page.locator('.liteKnob[aria-label="Threshold"]').focus();
  const keys = [['ArrowUp', -12.8], ['ArrowRight', -11.6], ['Shift+ArrowUp', -11.3], ['ArrowDown', -12.5],
    ['Shift+ArrowLeft', -12.8]];
  for (const [key, expected] of keys) {
    await page.keyboard.press(key);
    near(await value(page, 'thr'), expected, 1e-9, key);
  }
  await page.mouse.dblclick(at.x, at.y);
  assert.equal(await value(page, 'thr'), -14);
  // Logarithmic travel: the middle of Frequency is the geometric mean of its ends.
  await page.evaluate(() => ZuzovLite.kit.set('freq', 2000));
  const f = await knobCentre(page, 'Frequency');
  await drag(page, f, -90);
  near(await value(page, 'freq'), Math.sqrt(2000 * 12000), 40, 'half the travel');
  await context.close();
});

test('the power button toggles bypass', async () => {
  const { context, page } = await openFace(browser, server.url);
  const power = page.locator('#litePower');
  assert.equal(await power.getAttribute('aria-pressed'), 'true');
  await power.click();
  assert.equal(await power.textContent(), 'Off');
  assert.equal(await power.getAttribute('aria-pressed'), 'false');
  assert.equal(await value(page, 'bypass'), 1);
  await power.click();
  assert.equal(await power.textContent(), 'On');
  assert.equal(await value(page, 'bypass'), 0);
  await context.close();
});

test('the window-size menu scales the panel and is remembered', async () => {
  const { context, page } = await openFace(browser, server.url, { viewport: { width: 1500, height: 960 } });
  const menu = page.locator('#winSize');
  assert.deepEqual(await menu.locator('option').allTextContents(), ['75 %', '90 %', '100 %', '110 %', '125 %', '150 %', 'Fit']);
  assert.equal(await menu.getAttribute('title'), 'Window size \u2014 designed at 900 \u00d7 560');
  assert.equal(await menu.inputValue(), '1');
  await menu.selectOption('1.25');
  assert.equal((await page.locator('#app').boundingBox()).width, 1125);
  assert.equal(await page.evaluate(() => localStorage.getItem('rywin2.ry-zuzov-lite')), '1.25');
  await page.reload();
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  assert.equal(await page.locator('#winSize').inputValue(), '1.25');
  assert.equal((await page.locator('#app').boundingBox()).height, 700);
  // Fit follows the window 80 ms after it stops changing; the fixed sizes do not.
  await page.locator('#winSize').selectOption('fit');
  near(await page.evaluate(() => Number(getComputedStyle(document.getElementById('app')).zoom)), 1500 / 916, 1e-5, 'fit');
  await page.setViewportSize({ width: 1000, height: 700 });
  await page.waitForFunction(() => Math.abs(getComputedStyle(document.getElementById('app')).zoom - 1000 / 916) < 1e-5);
  await page.locator('#winSize').selectOption('1.5');
  const events = await page.evaluate(async () => {
    let n = 0;
    window.addEventListener('rywindow', () => n++);
    window.dispatchEvent(new Event('resize'));
    await new Promise((ok) => setTimeout(ok, 200));
    return n;
  });
  assert.equal(events, 0);
  await context.close();
});

test('the window script holds the scale to the window and refuses unknown stored sizes', async () => {
  const cases = [
    [{ width: 700, height: 500 }, '1', 700 / 916],
    [{ width: 700, height: 500 }, '1.25', 1.25],
    [{ width: 2400, height: 1600 }, 'fit', 2],
    [{ width: 2400, height: 1600 }, '1', 1],
    [{ width: 1100, height: 720 }, '1.3', 1],
  ];
  for (const [viewport, mode, zoom] of cases) {
    const { context, page } = await openFace(browser, server.url, { viewport, mode });
    near(await page.evaluate(() => Number(getComputedStyle(document.getElementById('app')).zoom)), zoom, 1e-5, `${mode} in ${viewport.width}`);
    await context.close();
  }
});

test('the marsh is built the same twice and spreads with the width', async () => {
  const { context, page } = await openFace(browser, server.url);
  const [a, b, wide] = await page.evaluate(() => {
    const fields = (m) => m.reeds.map((r) => ({ x: r.x, f: r.f, base: r.base, h: r.h, tone: r.tone, w: r.w, cat: r.cat,
      phase: r.phase, rate: r.rate, leaf: r.leaf, leafAt: r.leafAt }));
    const s = ZuzovLite.scene;
    s.build(860, 302, 1);
    const first = { reeds: fields(s.marsh()), ridge: s.marsh().ridge, trees: s.marsh().trees };
    s.build(860, 302, 1);
    const second = { reeds: fields(s.marsh()), ridge: s.marsh().ridge, trees: s.marsh().trees };
    s.build(1200, 302, 1);
    const wider = { reeds: fields(s.marsh()), ridge: s.marsh().ridge, trees: s.marsh().trees };
    window.dispatchEvent(new Event('resize'));
    return [first, second, wider];
  });
  assert.deepEqual(a, b);
  assert.equal(a.reeds.length, 86);
  assert.deepEqual(a.reeds.map((r) => r.tone), [...Array(34).fill(0.35), ...Array(30).fill(0.65), ...Array(22).fill(1)]);
  assert.ok(a.trees.length >= 20 && a.trees.length <= 30, `${a.trees.length} trees`);
  assert.ok(wide.trees.length > a.trees.length, 'a wider wood has more trees');
  assert.deepEqual(wide.ridge, a.ridge);
  // Same reeds, their feet stretched from the marsh's inner span (PAD + 6 ... W - PAD - 6) to the new one.
  const span = (w) => w - 2 * 34 - 12;
  wide.reeds.forEach((r, i) => {
    const q = a.reeds[i];
    assert.deepEqual({ ...r, x: 0, f: 0 }, { ...q, x: 0, f: 0 });
    near(r.x - 40, (q.x - 40) * span(1200) / span(860), 1e-9, `reed ${i} foot`);
  });
  const xs = wide.reeds.filter((r) => r.tone === 1).map((r) => r.x);
  assert.ok(xs[0] > 34 && xs[xs.length - 1] < 1200 - 34, 'reeds stay inside the margins');
  assert.ok(xs[xs.length - 1] > 1000, 'reeds reach across the wider scene');
  await context.close();
});

test('opened straight from disk it works too', async () => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(pathToFileURL(join(webDir, 'index.html')).href);
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  await page.waitForTimeout(300);
  const panel = await page.locator('#app').boundingBox();
  assert.deepEqual([panel.width, panel.height], [900, 560]);
  assert.equal(await readout(page, 'Frequency'), '6.50 kHz');
  assert.ok(await page.evaluate(() => ZuzovLite.scene.marsh().reeds.length === 86));
  assert.deepEqual(pageErrors, []);
  await context.close();
});

// The scene sets its words in the face's web fonts. Fonts that arrive after the scene's first frames must not leave
// the words painted in the fallback font: a canvas keeps what it drew, and a still scene paints nothing more.
test('the scene paints its words again in the face fonts once they arrive late', async () => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  // The fonts are held back until the scene has painted without them and the test watches its frames.
  let release;
  const held = new Promise((ok) => (release = ok));
  await page.route('**/*.woff2', async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });   // "load" would wait for the fonts held back
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  await page.evaluate(() => {
    const scene = ZuzovLite.scene;
    const frame = scene.frame;
    window.__paintedAt = [];
    scene.frame = (t, dt) => {
      const painted = frame(t, dt);
      if (painted) window.__paintedAt.push(performance.now());
      return painted;
    };
    document.fonts.addEventListener('loadingdone', () => (window.__fontsAt = performance.now()));
  });
  await page.waitForFunction(() => window.__paintedAt.length > 0);
  release();
  // A frame painted after the last font came in.
  await page.waitForFunction(() => document.fonts.status === 'loaded' && document.fonts.check('600 8px Montserrat') &&
    window.__fontsAt !== undefined && window.__paintedAt.some((t) => t > window.__fontsAt), null, { timeout: 60000 });
  // The captions' row (sky and trees behind it, nothing that moves), as the page shows it and as a fresh paint of
  // the same scene with the fonts in (a resize builds the scene again and paints it whole).
  const captions = () => page.evaluate(() => {
    const c = document.getElementById('scene');
    const r = c.width / c.clientWidth;
    return Array.from(c.getContext('2d').getImageData(0, Math.round(16 * r), c.width, Math.round(14 * r)).data);
  });
  const shown = await captions();
  const before = await page.evaluate(() => {
    window.dispatchEvent(new Event('resize'));
    return window.__paintedAt.length;
  });
  await page.waitForFunction((n) => window.__paintedAt.length > n, before, { timeout: 60000 });
  const fresh = await captions();
  let worst = 0;
  for (let i = 0; i < shown.length; i++) worst = Math.max(worst, Math.abs(shown[i] - fresh[i]));
  assert.equal(worst, 0, 'the captions as shown differ from a fresh paint by ' + worst + ' levels');
  await context.close();
});
