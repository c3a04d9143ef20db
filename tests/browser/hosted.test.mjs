// The face inside a simulated plug-in window: a test backend stands in for window.__JUCE__.backend, records what the
// page sends and delivers "ryState" records to it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openSession, closeSession } from './browser.mjs';
import { repoRoot } from './server.mjs';
import { openFace, knobCentre, drag, value } from './face.mjs';
import { SETTING } from '../js/helpers/settings.mjs';

const busyScript = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'busy-records.js'), 'utf8');

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

const hosted = (viewport = { width: 900, height: 560 }) => openFace(browser, server.url, { hosted: true, viewport });
const sent = (page, t) => page.evaluate((k) => __test.of(k), t);
const emit = (page, d) => page.evaluate((r) => __test.emit('ryState', r), d);
const DEFAULTS = { freq: SETTING.freq.def, thr: SETTING.thr.def, range: SETTING.range.def, bypass: false };
const near = (actual, expected, tol, what) =>
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);

// Streams records every 33 ms in the page until stopped; `make` is the body of a function of the tick count n.
async function stream(page, make) {
  await page.evaluate((body) => {
    const f = new Function('n', body);
    let n = 0;
    clearInterval(window.__stream);
    window.__stream = setInterval(() => __test.emit('ryState', f(n++)), 33);
  }, make);
}
const stopStream = (page) => page.evaluate(() => clearInterval(window.__stream));

test('attach adapts the page, sends "ready" and no "zoom", and fits the window', async () => {
  const { context, page, errors } = await hosted();
  assert.equal(await page.evaluate(() => RYHost.active && RYLite.HOST), true);
  assert.equal(await page.evaluate(() => document.body.classList.contains('hosted')), true);
  const types = await page.evaluate(() => __test.sent.map((s) => s.e.t));
  assert.deepEqual(types, ['ready']);
  assert.equal(await page.evaluate(() => document.getElementById('app').style.transform), 'scale(1)');
  await page.setViewportSize({ width: 1125, height: 700 });
  await page.waitForFunction(() => document.getElementById('app').style.transform === 'scale(1.25)');
  const fit = await page.evaluate(() => {
    const app = document.getElementById('app');
    const r = app.getBoundingClientRect();
    app.style.zoom = 3;
    return [app.style.transform, getComputedStyle(app).zoom, app.style.zoom, r.left, r.top, r.width, r.height];
  });
  assert.deepEqual(fit, ['scale(1.25)', '1.25', '1.25', 0, 0, 1125, 700]);
  // A drag still sweeps the travel in 180 design pixels under the host's scale.
  await emit(page, { p: DEFAULTS, x: {} });
  await drag(page, await knobCentre(page, 'Threshold'), 90 * 1.25);
  near(await value(page, 'thr'), -44, 0.2, 'hosted drag');
  await page.setViewportSize({ width: 1000, height: 560 });
  await page.waitForFunction(() => document.getElementById('app').style.transform === 'scale(1)');
  const band = await page.evaluate(() => [document.getElementById('app').style.transform,
    document.getElementById('app').getBoundingClientRect().left]);
  assert.deepEqual(band, ['scale(1)', 0]);
  assert.deepEqual(errors(), []);
  await context.close();
});

test('"set" and "ui" wait for the first state record; "grab" never waits', async () => {
  const { context, page } = await hosted();
  const at = await knobCentre(page, 'Threshold');
  await drag(page, at, 30);
  await page.evaluate(() => RYHost.saveUi('early'));
  assert.deepEqual(await sent(page, 'set'), []);
  assert.deepEqual(await sent(page, 'ui'), []);
  assert.deepEqual(await sent(page, 'grab'), [{ t: 'grab', id: 'thr', v: true }, { t: 'grab', id: 'thr', v: false }]);
  // The first record's own callbacks run before the gate opens.
  await emit(page, { p: DEFAULTS, x: {}, ui: 'saved', sr: 48000 });
  assert.equal(await page.evaluate(() => RYHost.started && RYHost.sr), 48000);
  await drag(page, at, 30);
  const sets = await sent(page, 'set');
  assert.ok(sets.length > 0 && sets.every((s) => s.id === 'thr' && typeof s.v === 'number'));
  await page.evaluate(() => RYHost.saveUi('\u00e9'.repeat(9000)));
  const ui = await sent(page, 'ui');
  assert.equal(ui.length, 1);
  assert.equal(ui[0].v.length, 8000);
  await context.close();
});

test('a switch or menu used with the pointer gives up the focus, so the space bar goes on to the host', async () => {
  const { context, page } = await hosted();
  await emit(page, { p: DEFAULTS, x: {} });
  await page.waitForFunction(() => RYHost.started);
  const power = page.locator('button.liteBtn').first();
  await power.click();
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  // A key the switch took would send at once; a second key the switch keeps, below, comes after it in order.
  await page.keyboard.press('Space');
  assert.equal((await sent(page, 'set')).length, 1, 'the space bar pressed the switch again');
  // Reached with the keyboard, the switch keeps the focus and the space bar presses it.
  await power.focus();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => __test.of('set').length >= 2, null, { timeout: 30000 });
  assert.equal((await sent(page, 'set')).length, 2);
  await context.close();
});

test('the face ignores the echo of its own move for 250 ms and never sends the host\'s value back', async () => {
  const { context, page } = await hosted();
  await emit(page, { p: DEFAULTS, x: {} });
  await page.waitForTimeout(300);
  const setsBefore = (await sent(page, 'set')).length;
  // The move and the echo happen in one turn of the page, so the machine's load cannot stretch the gap.
  const r = await page.evaluate(async (p) => {
    const knob = document.querySelector('.liteKnob[aria-label="Range"]');
    knob.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
    const moved = ZuzovLite.kit.v.range;
    __test.emit('ryState', { p: { ...p, range: 3 }, x: {} });
    const echo = ZuzovLite.kit.v.range;
    const age = performance.now() - RYHost.touched.range;
    await new Promise((ok) => setTimeout(ok, 300));
    __test.emit('ryState', { p: { ...p, range: 3 }, x: {} });
    return { moved, echo, age, after: ZuzovLite.kit.v.range };
  }, DEFAULTS);
  near(r.moved, 8.48, 1e-9, 'key step');
  assert.ok(r.age < 250);
  assert.equal(r.echo, r.moved, 'echo window');
  assert.equal(r.after, 3);
  assert.equal((await sent(page, 'set')).length, setsBefore + 1, 'only the move itself was sent');
  // A value outside the range is stored as the host sends it; the drawing clamps the angle.
  await emit(page, { p: { ...DEFAULTS, range: 30, bypass: true }, x: {} });
  assert.equal(await value(page, 'range'), 30);
  assert.equal(await page.locator('#litePower').textContent(), 'Off');
  assert.equal(await page.locator('#litePower').getAttribute('aria-pressed'), 'false');
  await context.close();
});

test('records without "p" or with string values change nothing', async () => {
  const { context, page } = await hosted();
  await page.waitForTimeout(300);
  for (const d of [{ x: {} }, { p: { freq: '2000', thr: '-30', range: null, bypass: 'true' } }, 'text', null, 42]) {
    await emit(page, d);
  }
  assert.deepEqual(await page.evaluate(() => ({ ...ZuzovLite.kit.v })), { ...DEFAULTS, bypass: 0 });
  await context.close();
});

// A face opened quickly may get its first record within the echo window of its own page clock: the project's values
// it brings are the host's, not an echo of anything the face moved. The page's clock stands still at 100 ms here.
test('the first record\'s values are taken however soon after the page started it comes', async () => {
  const { context, page } = await openFace(browser, server.url, {
    hosted: true, viewport: { width: 900, height: 560 },
    routes: (p) => p.addInitScript(() => { performance.now = () => 100; }),
  });
  await emit(page, { p: { ...DEFAULTS, thr: -30, range: 3 }, x: {} });
  assert.deepEqual([await value(page, 'thr'), await value(page, 'range')], [-30, 3]);
  await context.close();
});

test('a face callback that throws neither skips the other nor stops the stream', async () => {
  const { context, page } = await hosted();
  const got = await page.evaluate(() => {
    const seen = [];
    RYHost.attach({
      app: document.getElementById('app'), width: 900, height: 560,
      onUi: (text) => { seen.push('ui ' + text); throw new Error('unreadable'); },
      onState: (d) => { seen.push('state ' + d.n); if (d.n === 2) throw new Error('face fault'); },
    });
    for (let n = 1; n <= 3; n++) __test.emit('ryState', { n, ui: n === 1 ? 'saved' : undefined, p: {}, x: {} });
    return { seen, started: RYHost.started };
  });
  assert.deepEqual(got, { seen: ['ui saved', 'state 1', 'state 2', 'state 3'], started: true });
  await context.close();
});

test('"msg" sends typed arrays and data views as plain arrays', async () => {
  const { context, page } = await hosted();
  await page.evaluate(() => RYHost.msg({
    type: 'set', k: 'listen', v: 'band',
    f: new Float32Array([0.5, 1.5]), i: new Int16Array([-2, 3]), d: new DataView(new Uint8Array([7, 9]).buffer),
  }));
  assert.deepEqual(await sent(page, 'msg'), [{ t: 'msg', id: '', v: { type: 'set', k: 'listen', v: 'band', f: [0.5, 1.5], i: [-2, 3], d: [7, 9] } }]);
  await context.close();
});

test('"zoom" goes out once per choice in the window-size menu, and only then', async () => {
  const { context, page } = await hosted();
  const menu = page.locator('#winSize');
  await menu.selectOption('1.25');
  await page.evaluate(() => document.getElementById('winSize').dispatchEvent(new Event('change')));
  await menu.selectOption('fit');
  await menu.selectOption('0.75');
  assert.deepEqual((await sent(page, 'zoom')).map((z) => z.v), [1.25, 1, 0.75]);
  assert.equal(await page.evaluate(() => localStorage.getItem('rywin2.ry-zuzov-lite')), '0.75');
  await context.close();
});

test('at load the menu shows the size the window opened at and asks for none; real resizes show too', async () => {
  // The host-wide memory says 75 %; the project's window opened at 150 %, or at a screen-fitting 136 %.
  for (const [viewport, shown, label] of [
    [{ width: 1350, height: 840 }, '1.5', '150 %'],
    [{ width: 1222, height: 760 }, '1.357', '136 %'],
  ]) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.addInitScript(() => localStorage.setItem('rywin2.ry-zuzov-lite', '0.75'));
    await page.addInitScript(readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'juce-backend.js'), 'utf8'));
    await page.goto(server.url);
    await page.waitForFunction(() => typeof ZuzovLite === 'object');
    await page.waitForTimeout(200);
    assert.deepEqual(await sent(page, 'zoom'), [], `${label}: nothing asked at load`);
    const menu = page.locator('#winSize');
    assert.equal(await menu.inputValue(), shown);
    assert.equal(await menu.locator('option:checked').textContent(), label);
    // The window changes size (the host, or the user at its edge): the menu follows and still asks for nothing.
    await page.setViewportSize({ width: 1125, height: 700 });
    await page.waitForFunction(() => document.getElementById('winSize').value === '1.25');
    assert.equal(await menu.locator('option').count(), 7, 'the odd size left the menu');
    // The odd size can be chosen back from the standard ones.
    await menu.selectOption('1.5');
    assert.deepEqual((await sent(page, 'zoom')).map((z) => z.v), [1.5]);
    await context.close();
  }
});

test('meters and scene follow the records and fall to silence when the engine stops', async () => {
  const { context, page } = await hosted();
  await stream(page, `return { x: { type: 'meter', live: true, reduction: 12, redL: 12, redR: 12, det: 10,
    inPk: 1, outPk: 0.25, spec: Array(64).fill(0.04) } };`);
  // Everything must hold at once in one frame (checked until it does, so a stalled timer on a busy machine only
  // delays the test).
  const snapshot = await page.waitForFunction(() => {
    const height = (id) => document.querySelector(`#${id} > i`).style.height;
    const s = ZuzovLite.scene.state;
    const held = ZuzovLite.cur.spec[40];
    const ok = height('mIn') === '100%' && height('mRed') === '50%' && Math.abs(s.red - 12) < 0.05
      && Math.abs(s.over - 24) < 0.05 && Math.abs(s.spec[40] - held) < 0.01 && s.streaks.length > 5;
    if (!ok) return false;
    const meter = document.getElementById('mRed').getBoundingClientRect();
    return {
      held,
      redTop: document.querySelector('#mRed > i').getBoundingClientRect().top - meter.top,
      outH: parseFloat(height('mOut')),
    };
  }, null, { timeout: 30000 });
  const busy = await snapshot.jsonValue();
  assert.equal(busy.redTop, 2, 'Hush hangs from the top');
  near(busy.outH, (48 - 12.04) / 48 * 100, 0.1, 'Out at -12 dBFS');
  near(busy.held, 10 * Math.log10(0.04 + 1e-12), 1e-9, 'held spectrum');
  // Not live: nothing more is taken, and the held values let go 300 ms after the last frame that took some.
  await stream(page, `return { x: { type: 'meter', live: false, reduction: 12, inPk: 1, spec: Array(64).fill(0.04) } };`);
  const held = await page.evaluate(() => new Promise((done) => {
    const c = ZuzovLite.cur;
    const check = (now) => {
      if (c.inPk > 0 || c.red > 0) return requestAnimationFrame(check);
      done({ after: now - ZuzovLite.live.at, det: c.det, outPk: c.outPk, top: Math.max(...c.spec), playing: ZuzovLite.live.playing });
    };
    requestAnimationFrame(check);
  }));
  assert.ok(held.after > 300, `silence ${held.after} ms after the last report`);
  assert.deepEqual({ ...held, after: 0 }, { after: 0, det: -120, outPk: 0, top: -100, playing: false });
  await page.waitForFunction(() => document.querySelector('#mIn > i').style.height === '0%'
    && parseFloat(document.querySelector('#mRed > i').style.height) < 0.1
    && ZuzovLite.scene.state.red < 0.01 && Math.abs(ZuzovLite.scene.state.over + 40) < 0.01, null, { timeout: 30000 });
  await stopStream(page);
  await context.close();
});

test('several records in one frame: deepest reduction, highest reading and peaks, loudest band, latest channels', async () => {
  const { context, page } = await hosted();
  const cur = await page.evaluate(async () => {
    const spec = (a, b) => Array.from({ length: 64 }, (_, j) => (j === 10 ? a : j === 20 ? b : 1e-9));
    const records = [
      { reduction: 3, redL: 3, redR: 2, det: -10, inPk: 0.2, outPk: 0.1, spec: spec(0.01, 0.001) },
      { reduction: 9, redL: 8, redR: 7, det: -20, inPk: 0.9, outPk: 0.3, spec: spec(1e-4, 0.1) },
      { reduction: 1, redL: 1, redR: 0.5, det: -5, inPk: 0.1, outPk: 0.05, spec: spec(1e-6, 1e-6) },
    ];
    // All in one turn of the page, so no frame comes between them.
    for (const x of records) __test.emit('ryState', { p: {}, x: { type: 'meter', live: true, ...x } });
    while (ZuzovLite.live.fresh) await new Promise((ok) => requestAnimationFrame(ok));
    const c = ZuzovLite.cur;
    return { red: c.red, det: c.det, inPk: c.inPk, outPk: c.outPk, redL: c.redL, redR: c.redR, b10: c.spec[10], b20: c.spec[20] };
  });
  near(cur.b10, -20, 1e-9, 'band 10');
  near(cur.b20, -10, 1e-9, 'band 20');
  assert.deepEqual({ ...cur, b10: 0, b20: 0 }, { red: 9, det: -5, inPk: 0.9, outPk: 0.3, redL: 1, redR: 0.5, b10: 0, b20: 0 });
  await context.close();
});

test('large host buffers: records that say no block ran in between do not stop the sound playing', async () => {
  const { context, page } = await hosted();
  await page.addScriptTag({ content: busyScript });
  // When the last live record came, for the end of the test.
  await page.evaluate(() => {
    const emitted = __test.emit;
    __test.emit = (id, d) => {
      emitted(id, d);
      if (d.x.live) window.__lastLive = performance.now();
    };
  });
  // 2048-sample blocks at 48 kHz come every 43 ms, records every 33 ms: about one record in four saw no block.
  await stream(page, `const r = __busyRecord(n * 0.033); r.x.live = n % 4 !== 3; return r;`);
  await page.waitForFunction(() => ZuzovLite.live.playing);
  const dropped = await page.evaluate(() => new Promise((done) => {
    let frames = 0;
    let off = 0;
    const t0 = performance.now();
    const look = (now) => {
      frames++;
      if (!ZuzovLite.live.playing) off++;
      if (now - t0 < 1500 || frames <= 20) requestAnimationFrame(look);
      else done({ frames, off });
    };
    requestAnimationFrame(look);
  }));
  assert.ok(dropped.frames > 20, `${dropped.frames} frames`);
  assert.equal(dropped.off, 0, `playing dropped in ${dropped.off} of ${dropped.frames} frames`);
  // Only when no block has run for 300 ms does the sound count as stopped, and records that say none ran do not
  // keep it going: it stops from the last live record on.
  await stream(page, `const r = __busyRecord(n * 0.033); r.x.live = false; return r;`);
  const stopped = await page.evaluate(() => new Promise((done) => {
    const given = performance.now() + 30000;   // a sound that never stops fails below, not by hanging
    const check = (now) => (ZuzovLite.live.playing && now < given ? requestAnimationFrame(check)
      : done({ after: performance.now() - ZuzovLite.live.liveAt, from: ZuzovLite.live.liveAt - window.__lastLive }));
    requestAnimationFrame(check);
  }));
  assert.ok(stopped.after > 300, `stopped ${stopped.after} ms after the last live record`);
  assert.ok(Math.abs(stopped.from) < 1, `counted from ${stopped.from} ms after the last live record`);
  await stopStream(page);
  await context.close();
});

test('hosted, a face painting a busy voice paints about 30 frames a second and asks for one animation frame each', async () => {
  const { context, page, errors } = await hosted();
  await page.addScriptTag({ content: busyScript });
  await stream(page, 'return __busyRecord(n * 0.033);');
  await page.waitForTimeout(500);
  const r = await page.evaluate(async () => {
    let asked = 0;
    const ask = window.requestAnimationFrame;
    window.requestAnimationFrame = (f) => {
      asked++;
      return ask(f);
    };
    const scene = ZuzovLite.scene;
    const frame = scene.frame;
    let painted = 0;
    scene.frame = (t, dt) => {
      const p = frame(t, dt);
      if (p) painted++;
      return p;
    };
    // The records that came meanwhile: each brings news of the voice, which a face keeping up paints.
    const emitted = __test.emit;
    let records = 0;
    __test.emit = (id, d) => {
      records++;
      emitted(id, d);
    };
    const t0 = performance.now();
    await new Promise((ok) => setTimeout(ok, 1000));
    const seconds = (performance.now() - t0) / 1000;
    window.requestAnimationFrame = ask;
    scene.frame = frame;
    __test.emit = emitted;
    return { asked, painted, records, seconds };
  });
  await stopStream(page);
  // About 30 a second: never more (the face paces itself), and on a machine too loaded to deliver the records at
  // 30 a second, as many as the records it got.
  assert.ok(r.painted <= 34 * r.seconds, `${r.painted} frames painted in ${r.seconds.toFixed(2)} s`);
  assert.ok(r.painted >= Math.min(24 * r.seconds, 0.75 * r.records),
    `${r.painted} frames painted in ${r.seconds.toFixed(2)} s for ${r.records} records`);
  // An animation frame asked for at once after a painted one comes too early and only asks again.
  assert.ok(r.asked <= r.painted + 2, `${r.asked} animation frames asked for ${r.painted} painted`);
  assert.deepEqual(errors(), []);
  await context.close();
});

test('one-knob faces: push, save, restore and the echo rule', async () => {
  const { context, page } = await hosted();
  const r = await page.evaluate(async () => {
    const S = { slot: 'A', slots: { A: { amt: 0.5, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false };
    let painted = 0;
    const k = RYHost.oneKnob({ S, count: 4, paint: () => painted++, extra: () => ({ look: 'dark' }) });
    __test.emit('ryState', { p: {}, x: {} });
    await new Promise((ok) => setTimeout(ok, 300));
    k.push();
    k.push();
    S.slots.A.amt = 0.7;
    k.push();
    k.save();
    k.onUi('not json');
    const afterBad = JSON.stringify(S);
    k.onUi(JSON.stringify({ slot: 'B', slots: { A: { amt: 3, preset: 9.6 }, B: { amt: 'x', preset: -2 } } }));
    const afterGood = JSON.parse(JSON.stringify(S));
    await new Promise((ok) => setTimeout(ok, 300));
    k.onState({ p: { amount: 0.25, character: 2.4, bypass: true } });
    return { sets: __test.of('set'), ui: __test.of('ui'), afterBad, afterGood, S, painted };
  });
  assert.deepEqual(r.sets.map((s) => [s.id, s.v]), [['amount', 0.5], ['character', 1], ['bypass', false], ['amount', 0.7]]);
  assert.deepEqual(JSON.parse(r.ui[0].v), { slot: 'A', slots: { A: { amt: 0.7, preset: 1 }, B: { amt: 0.2, preset: 0 } }, look: 'dark' });
  assert.equal(r.afterBad, JSON.stringify({ slot: 'A', slots: { A: { amt: 0.7, preset: 1 }, B: { amt: 0.2, preset: 0 } }, bypass: false }));
  assert.deepEqual(r.afterGood, { slot: 'B', slots: { A: { amt: 1, preset: 3 }, B: { amt: 0.2, preset: 0 } }, bypass: false });
  assert.deepEqual(r.S.slots.B, { amt: 0.25, preset: 2 });
  assert.equal(r.S.bypass, true);
  assert.equal(r.painted, 1);
  await context.close();
});

test('hosted screenshot at 100 % with a busy voice', async () => {
  const { context, page, errors } = await hosted();
  await page.addScriptTag({ content: busyScript });
  await stream(page, 'return __busyRecord(n * 0.033);');
  await page.waitForTimeout(1500);
  mkdirSync(join(repoRoot, 'artifacts'), { recursive: true });
  await page.screenshot({ path: join(repoRoot, 'artifacts', 'face-hosted-100.png') });
  await stopStream(page);
  assert.deepEqual(errors(), []);
  await context.close();
});
