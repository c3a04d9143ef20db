// The scene paints only what a viewer can see change: two copies of the reed scene are driven through the same
// frames and the same engine values, one painting every frame as the face always did and one gated; every area the
// gated one repaints must be the picture of the other there, it must touch nothing outside that area, slow motion
// must arrive in steps of about a pixel at most, fast motion must paint every frame, a change in one place must
// repaint only that place, and reduced motion must hold still pictures that change only with the values.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, closeSession } from './browser.mjs';
import { openFace } from './face.mjs';

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

// Runs in the page: two scenes on canvases of their own, fed by one source, stepped at 30 frames a second. `phases`
// lists [frames, values] where values are set into the source's held values before those frames (and `whisper`, a
// whisper set flying in both). For each phase:
// frames painted; the largest difference, inside the rectangle a frame repainted, from the every-frame picture
// (worstDiff) and, outside it, from the gated canvas before that frame (worstSpill); how far a reed's top moved
// between the pictures of it that frames painted (worstJump) and, at any frame, how far it stood from its last painted
// picture (worstLag), in device pixels; and the repainted area per painted frame, as a share of the canvas (meanArea,
// maxArea), and the largest difference of the whole picture from the every-frame one after the phase (endDiff). The
// canvas is 860 x 302 CSS pixels at the given device pixel ratio.
// `scenesAt` is the source of scenesAt() below, which makes the scenes.
function drive({ ratio, phases, scenesAt }) {
  const { W, H, cur, src, make } = (0, eval)('(' + scenesAt + ')')(ratio);
  const gated = make();
  const every = make();
  const pixels = (s) => s.ctx.getImageData(0, 0, W, H).data;
  // The top of each reed's stem, from its bend, as the scene draws it, in device pixels.
  const tops = () => gated.scene.marsh().reeds.map((r) => {
    const a = 1.15 * r.bend;
    return [ratio * (r.x - Math.sin(a) * r.h * 0.98 - 6 * r.bend), ratio * (r.base - Math.cos(a) * r.h)];
  });
  const out = [];
  let t = 0;
  let shown = null;   // each reed's top as last painted
  let before = pixels(gated);
  for (const [frames, values] of phases) {
    Object.assign(cur, values.cur || {});
    if (values.spec !== undefined) cur.spec.fill(values.spec);
    if (values.on !== undefined) src.on = values.on;
    if (values.freq !== undefined) src.v.freq = values.freq;
    if (values.bypass !== undefined) src.v.bypass = values.bypass;
    if (values.mode !== undefined) src.v.mode = values.mode;
    if (values.whisper) [gated, every].forEach((s) => s.scene.state.streaks.push({ ...values.whisper }));
    const phase = { frames, painted: 0, worstDiff: 0, worstSpill: 0, worstJump: 0, worstLag: 0, meanArea: 0, maxArea: 0 };
    for (let i = 0; i < frames; i++) {
      t += 1000 / 30;
      every.scene.draw(t, 1 / 30);
      const now = tops();
      if (gated.scene.frame(t, 1 / 30)) {
        phase.painted++;
        const r = gated.scene.area();
        const share = r.w * r.h / (W * H);
        phase.meanArea += share;
        phase.maxArea = Math.max(phase.maxArea, share);
        const a = pixels(gated);
        const b = pixels(every);
        for (let y = 0; y < H; y++) {
          const inRows = y >= r.y && y < r.y + r.h;
          for (let x = 0; x < W; x++) {
            const inside = inRows && x >= r.x && x < r.x + r.w;
            const ref = inside ? b : before;
            for (let k = 4 * (y * W + x), e = k + 4; k < e; k++) {
              const d = Math.abs(a[k] - ref[k]);
              if (inside) phase.worstDiff = Math.max(phase.worstDiff, d);
              else phase.worstSpill = Math.max(phase.worstSpill, d);
            }
          }
        }
        before = a;
        now.forEach((p, j) => {
          const off = p[0] < 0 || p[0] >= W || p[1] < 0 || p[1] >= H;   // a top bent off the canvas
          const hit = off || (p[0] >= r.x && p[0] < r.x + r.w && p[1] >= r.y && p[1] < r.y + r.h);
          if (!shown || !hit) return;
          phase.worstJump = Math.max(phase.worstJump, Math.hypot(p[0] - shown[j][0], p[1] - shown[j][1]));
          shown[j] = p;
        });
        if (!shown) shown = now;
      }
      now.forEach((p, j) => { phase.worstLag = Math.max(phase.worstLag, Math.hypot(p[0] - shown[j][0], p[1] - shown[j][1])); });
    }
    phase.meanArea /= phase.painted || 1;
    const [a, b] = [pixels(gated), pixels(every)];
    phase.endDiff = 0;
    for (let k = 0; k < a.length; k++) phase.endDiff = Math.max(phase.endDiff, Math.abs(a[k] - b[k]));
    out.push(phase);
  }
  return out;
}

test('a gated frame repaints what changed as the every-frame picture, slow motion steps by about a pixel, fast motion paints every frame', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  const loud = { on: true, spec: -20, cur: { red: 8, redL: 8, redR: 8, det: 2 } };
  const quiet = { on: false, spec: -100, cur: { red: 0, redL: 0, redR: 0, det: -120 } };
  const soft = { on: true, spec: -60 };   // a steady quiet sound: the reeds sway slowly in a breath of wind
  // A few faint whispers over a marsh that hears nothing: only they move.
  const faint = { on: true, spec: -100, bypass: 0, cur: { det: -17.5 } };
  // A slow whisper whose three seconds run out in the middle of a still marsh.
  const last = { whisper: { x: 400, y: 150, len: 120, sp: 10, life: 2.8, ph: 0 } };
  const [settle, idle, rise, steady, silent, silentRest, busy, stop, still, ended, knob, bypass, fade, whispers] =
    await page.evaluate(drive, { ratio: 1, scenesAt: scenesAt.toString(), phases: [
      [150, quiet], [150, {}], [60, soft], [150, {}], [210, { spec: -100 }], [150, {}],
      [90, loud], [150, quiet], [300, {}], [30, last], [2, { freq: 9000 }], [2, { bypass: 1 }], [60, faint], [150, {}],
    ] });
  const phases = { settle, idle, rise, steady, silent, silentRest, busy, stop, still, ended, knob, bypass, fade, whispers };
  for (const [name, phase] of Object.entries(phases)) {
    // Inside the rectangle a frame repaints, the picture is today's picture of that instant; outside, nothing is
    // touched, and no reed stands a whole pixel from where it was last painted.
    assert.equal(phase.worstDiff, 0, `${name}: a repainted area differs from the every-frame picture`);
    assert.equal(phase.worstSpill, 0, `${name}: a frame painted outside the area it repainted`);
    assert.ok(phase.worstLag < 1, `${name}: a reed stood ${phase.worstLag.toFixed(2)} px from its painted picture`);
  }
  assert.ok(steady.worstJump <= 1, `the slow sway jumped ${steady.worstJump.toFixed(2)} px between painted frames`);
  // Its edges arrive in steps of just under a device pixel: about one frame in six paints.
  assert.ok(steady.painted >= 1 && steady.painted <= steady.frames / 5,
    `the slow sway painted ${steady.painted} of ${steady.frames} frames`);
  // Stopped, or playing silence, the marsh calms within seven seconds and then paints nothing.
  for (const [name, phase] of Object.entries({ idle, silentRest, still })) {
    assert.equal(phase.painted, 0, `${name}: the resting scene painted ${phase.painted} of ${phase.frames} frames`);
  }
  assert.equal(busy.painted, busy.frames, 'whispers in flight paint every frame');
  assert.ok(knob.painted >= 1, 'moving the Frequency knob moves the light at once');
  // A change in one place repaints about that place: the bypass line; a few whispers and their wakes.
  assert.ok(bypass.painted >= 1 && bypass.maxArea < 0.05, `bypassing repainted ${(100 * bypass.maxArea).toFixed(0)} % of the scene`);
  assert.equal(whispers.painted, whispers.frames, 'whispers in flight paint every frame');
  assert.ok(whispers.meanArea < 0.25, `a few whispers repainted ${(100 * whispers.meanArea).toFixed(0)} % of the scene a frame`);
  // A whisper that ends where it can be seen is wiped at once, though nothing else moves: the picture is then the
  // every-frame one but for what may lag (here a soft fill, under two levels).
  assert.ok(ended.endDiff <= 2, `a whisper stays on the still marsh after its end (${ended.endDiff} levels)`);
  assert.deepEqual(errors(), []);
  await context.close();
});

// A face that shows Reduce has the reduction reach the whole marsh (wideband), the reeds above the crossover (split
// band) or the band alone (dynamic bell): the hush and the settled reeds go where it reaches, and move with a change
// of Reduce, all repainted as the every-frame picture.
test('with each Reduce, and moving between them, a repainted area is the every-frame picture', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  const loud = { on: true, spec: -20, cur: { red: 8, redL: 8, redR: 8, det: 2 } };
  // Reduction with nothing else moving: no wind, no whisper; only the hush rises and falls.
  const hushOnly = { on: true, spec: -100, cur: { red: 10, redL: 10, redR: 10, det: -120 } };
  const calm = { cur: { red: 0, redL: 0, redR: 0 } };
  const settled = {};
  for (const [mode, next] of [[0, 2], [1, 0], [2, 1]]) {
    const [rise, moved, back, still, fall] = await page.evaluate(drive, { ratio: 1, scenesAt: scenesAt.toString(), phases: [
      [60, { ...loud, mode }], [30, { mode: next }], [30, { mode }], [150, hushOnly], [90, calm],
    ] });
    for (const [name, phase] of Object.entries({ rise, moved, back, still, fall })) {
      assert.ok(phase.painted >= 1, `Reduce ${mode}, ${name}: painted nothing`);
      assert.equal(phase.worstDiff, 0, `Reduce ${mode}, ${name}: a repainted area differs from the every-frame picture`);
      assert.equal(phase.worstSpill, 0, `Reduce ${mode}, ${name}: a frame painted outside the area it repainted`);
      assert.ok(phase.worstLag < 1, `Reduce ${mode}, ${name}: a reed stood ${phase.worstLag.toFixed(2)} px from its picture`);
    }
    settled[mode] = [still.endDiff, fall.endDiff];
  }
  // Once only the hush moves, the picture shown is the every-frame one but for the sub-pixel lag of resting reeds,
  // which the split band (the Lite's way) has too: wherever the reduction reaches, its hush is repainted as it goes.
  for (const mode of [0, 2]) {
    settled[mode].forEach((d, i) => assert.ok(d <= settled[1][i],
      `Reduce ${mode}: ${d} levels from the every-frame picture after the hush ${i ? 'fell' : 'rose'}, ${settled[1][i]} with the split band`));
  }
  assert.deepEqual(errors(), []);
  await context.close();
});

test('at a fractional pixel ratio a repainted area is still the every-frame picture and touches nothing else', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  const soft = { on: true, spec: -60 };
  const loud = { on: true, spec: -20, cur: { red: 8, redL: 8, redR: 8, det: 2 } };
  const phases = await page.evaluate(drive, {
    ratio: 1.25, scenesAt: scenesAt.toString(), phases: [[90, soft], [45, loud], [60, { on: false, spec: -100 }]]
  });
  for (const [i, phase] of phases.entries()) {
    assert.ok(phase.painted >= 1, `phase ${i} painted nothing`);
    assert.equal(phase.worstDiff, 0, `phase ${i}: a repainted area differs from the every-frame picture`);
    assert.equal(phase.worstSpill, 0, `phase ${i}: a frame painted outside the area it repainted`);
    assert.ok(phase.worstLag < 1, `phase ${i}: a reed stood ${phase.worstLag.toFixed(2)} device px from its painted picture`);
  }
  assert.deepEqual(errors(), []);
  await context.close();
});

test('reduced motion holds still pictures that change only with the values', async () => {
  const { context, page } = await openFace(browser, server.url);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const r = await page.evaluate(() => {
    const seeded = (seed) => () => (seed = seed * 16807 % 2147483647) / 2147483647;
    const cur = { red: 0, redL: 0, redR: 0, det: -120, inPk: 0, outPk: 0, spec: new Float64Array(64).fill(-100) };
    const src = { cur, playing: () => true, v: { freq: 6500, thr: -14, bypass: 0 }, random: seeded(5) };
    const c = document.createElement('canvas');
    c.width = 860;
    c.height = 302;
    const scene = ZuzovLite.reedmere(c, src);
    scene.setStill(matchMedia('(prefers-reduced-motion: reduce)').matches);
    scene.build(860, 302, 1);
    const count = (n) => {
      let painted = 0;
      for (let i = 0; i < n; i++) if (scene.frame(i, 1 / 30)) painted++;
      return painted;
    };
    const settled = count(120);
    const idle = count(150);
    src.v.freq = 3000;
    const moved = count(30);
    return { settled, idle, moved, whispers: scene.state.streaks.length, faceStill: matchMedia('(prefers-reduced-motion: reduce)').matches };
  });
  assert.equal(r.faceStill, true);
  assert.equal(r.idle, 0, 'a still scene with steady values paints nothing');
  assert.ok(r.moved >= 1, 'a new value is shown');
  assert.equal(r.whispers, 0, 'no whispers fly');
  await context.close();
});

test('meters are written only when a bar moves by a whole pixel', async () => {
  const { context, page } = await openFace(browser, server.url);
  const r = await page.evaluate(() => {
    const m = document.getElementById('mOut');
    const bar = () => m.querySelector('i').style.height;
    const seen = [];
    const observer = new MutationObserver((list) => seen.push(...list.map(() => bar())));
    ZuzovLite.kit.meter(m, 0.5);
    observer.observe(m, { attributes: true, subtree: true, attributeFilter: ['style'] });
    const h = m.clientHeight;   // 110 design pixels at 100 %, device ratio 1
    ZuzovLite.kit.meter(m, 0.5 + 0.3 / h);   // under half a pixel: nothing written
    ZuzovLite.kit.meter(m, 0.5 + 0.4 / h);
    ZuzovLite.kit.meter(m, 0.5 + 1 / h);      // a whole pixel: written as given
    ZuzovLite.kit.meter(m, 0.2 / h);          // under half a pixel tall: empty
    ZuzovLite.kit.meter(m, 0.1 / h);
    return { h, written: observer.takeRecords().length + seen.length, last: bar() };
  });
  assert.equal(r.h, 110);
  assert.equal(r.written, 2);
  assert.equal(r.last, '0%');
  await context.close();
});

test('a resting face ticks seldom, wakes at once for news and sleeps through records without any', async () => {
  const wakers = {
    report: [true, () => ZuzovLite.take({ inPk: 0, outPk: 0 })],
    'live record': [true, () => __test.emit('ryState', { p: {}, x: { live: true } })],
    'host value': [true, () => __test.emit('ryState', { p: { freq: 9000 }, x: {} })],
    knob: [true, () => ZuzovLite.kit.set('freq', 3000)],
    size: [true, () => window.dispatchEvent(new Event('resize'))],
    'unchanged record': [false, () => __test.emit('ryState', { p: { freq: 3000 }, x: { live: false } })],
  };
  const { context, page, errors } = await openFace(browser, server.url, { hosted: true });
  for (const [name, [wakes, waker]] of Object.entries(wakers)) {
    const r = await page.evaluate(async (code) => {
      const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
      const scene = ZuzovLite.scene;
      // Skip the calming down once the last case's sound has stopped: the clock stops.
      await sleep(400);
      scene.state.pace = 0;
      await sleep(600);
      const calls = [];
      let ticked = null;
      const frame = scene.frame;
      scene.frame = (t, dt) => {
        calls.push(performance.now());
        if (ticked) ticked();
        return frame(t, dt);
      };
      await sleep(1000);
      const resting = calls.length;
      // Just after a resting tick, so the next one is a long way off.
      await new Promise((done) => (ticked = done));
      ticked = null;
      await sleep(10);
      (0, eval)('(' + code + ')')();
      const at = performance.now();
      // The next frame, whenever the machine gets to it: a wake, or the resting tick due about 490 ms on.
      const given = at + 5000;
      while (!calls.some((t) => t >= at) && performance.now() < given) await sleep(10);
      scene.frame = frame;
      const woke = calls.find((t) => t >= at);
      return { resting, wokeAfter: woke === undefined ? null : woke - at };
    }, waker.toString());
    assert.ok(r.resting <= 3, `${name}: a resting face ran ${r.resting} frames in a second`);
    // A frame long before the resting tick was due (half its 500 ms) is one the waker brought.
    const woken = r.wokeAfter !== null && r.wokeAfter < 250;
    if (wakes) assert.ok(woken, `${name}: woke after ${r.wokeAfter} ms`);
    else assert.ok(!woken, `${name}: woke the resting face after ${r.wokeAfter} ms`);
  }
  assert.deepEqual(errors(), []);
  await context.close();
});

// Runs in the page: scenes at the given ratio on canvases of their own, fed by one source, and the largest
// difference between two of them.
function scenesAt(ratio) {
  const [W, H] = [Math.round(860 * ratio), Math.round(302 * ratio)];
  const seeded = (seed) => () => (seed = seed * 16807 % 2147483647) / 2147483647;
  const cur = { red: 0, redL: 0, redR: 0, det: -120, inPk: 0, outPk: 0, spec: new Float64Array(64).fill(-100) };
  const src = { cur, playing: () => src.on, on: false, v: { freq: 6500, thr: -14, bypass: 0 } };
  const make = () => {
    const c = document.createElement('canvas');
    c.width = W;
    c.height = H;
    document.body.appendChild(c);
    const scene = ZuzovLite.reedmere(c, { ...src, playing: src.playing, random: seeded(99) });
    scene.build(860, 302, ratio);
    return { c, scene, ctx: c.getContext('2d', { willReadFrequently: true }) };
  };
  const worst = (p, q) => {
    const [a, b] = [p.ctx.getImageData(0, 0, W, H).data, q.ctx.getImageData(0, 0, W, H).data];
    let most = { levels: 0 };
    for (let k = 0; k < a.length; k++) {
      const d = Math.abs(a[k] - b[k]);
      if (d > most.levels) most = { levels: d, x: (k >> 2) % W, y: Math.floor((k >> 2) / W) };
    }
    return most;
  };
  return { W, H, cur, src, make, worst };
}

test('the still layers the scene keeps between frames show the light as it is now, after it moves and holds', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  for (const ratio of [1, 1.25, 2]) {
    // A scene painting every frame, and at the end of each phase a new scene given its state, whose first picture
    // paints every layer afresh: the light brightening with a loud voice and holding, then the Frequency knob
    // moving it and holding, then the voice stopping and the light dimming to its rest.
    const phases = await page.evaluate(({ ratio, scenesAt }) => {
      const { cur, src, make, worst } = (0, eval)('(' + scenesAt + ')')(ratio);
      const kept = make();
      const out = [];
      let t = 0;
      const phases = [
        [60, { on: true, spec: -20, det: 2, red: 8 }], [10, { freq: 9000 }], [10, {}], [90, { on: false, spec: -100, det: -120, red: 0 }]
      ];
      for (const [frames, values] of phases) {
        if (values.on !== undefined) src.on = values.on;
        if (values.spec !== undefined) cur.spec.fill(values.spec);
        if (values.det !== undefined) Object.assign(cur, { det: values.det, red: values.red, redL: values.red, redR: values.red });
        if (values.freq !== undefined) src.v.freq = values.freq;
        for (let i = 0; i < frames; i++) kept.scene.draw((t += 1000 / 30), 1 / 30);
        const fresh = make();
        const [from, to] = [kept.scene.state, fresh.scene.state];
        Object.assign(to, { ...from, spec: Float64Array.from(from.spec), streaks: from.streaks.map((s) => ({ ...s, drawn: null, box: null })) });
        fresh.scene.marsh().reeds.forEach((r, i) => Object.assign(r, { bend: kept.scene.marsh().reeds[i].bend, gust: kept.scene.marsh().reeds[i].gust }));
        // A step of no time leaves the state as it stands, with the bands held where they are.
        const heard = Float64Array.from(cur.spec);
        cur.spec.set(from.spec);
        fresh.scene.draw(t, 0);
        cur.spec.set(heard);
        out.push(worst(kept, fresh));
        fresh.c.remove();
      }
      return out;
    }, { ratio, scenesAt: scenesAt.toString() });
    for (const [i, most] of phases.entries()) {
      assert.equal(most.levels, 0, `ratio ${ratio}, phase ${i}: ${most.levels} levels off the fresh picture at ${most.x}, ${most.y}`);
    }
  }
  assert.deepEqual(errors(), []);
  await context.close();
});

test('whispers that cross are laid down as if stroked one segment at a time, in their order', async () => {
  const { context, page, errors } = await openFace(browser, server.url);
  // Three whispers of one ink crossing in the middle of the marsh, and two apart from them and from each other.
  const whispers = [
    { x: 300, y: 140, len: 150, ph: 0 }, { x: 330, y: 146, len: 120, ph: 2.5 }, { x: 360, y: 138, len: 160, ph: 4 },
    { x: 560, y: 110, len: 100, ph: 1 }, { x: 580, y: 180, len: 110, ph: 3 },
  ].map((w) => ({ ...w, sp: 300, life: 1 }));
  for (const ratio of [1, 1.25, 2]) {
    const most = await page.evaluate(({ ratio, whispers, scenesAt }) => {
      const { W, make, worst } = (0, eval)('(' + scenesAt + ')')(ratio);
      const [bare, flown] = [make(), make()];
      flown.scene.state.streaks.push(...whispers.map((w) => ({ ...w })));
      bare.scene.draw(0, 0);
      flown.scene.draw(0, 0);
      // The whispers on the bare marsh, a path and an ink for each segment, whisper after whisper. Nothing the
      // scene paints over them (the vignette, the words) reaches the middle of the marsh.
      const g = bare.ctx;
      const smooth = (a, b, x) => {
        const q = Math.min(1, Math.max(0, (x - a) / (b - a)));
        return q * q * (3 - 2 * q);
      };
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.lineWidth = 1;
      for (const s of whispers) {
        let [lastX, lastY] = [s.x, s.y + 4 * Math.sin(s.ph + 0.01 * s.x)];
        for (let k = 1; k <= 14; k++) {
          const u = k / 14;
          const x = s.x + u * s.len;
          const y = s.y + 4 * Math.sin(5 * u + s.ph + 0.01 * s.x) - 6 * u;
          const ink = Math.round(1000 * 0.55 * smooth(18, 90, x) * smooth(860 - 18, 860 - 90, x) * Math.sin(Math.PI * u));
          if (ink > 0) {
            g.strokeStyle = 'rgba(226,238,222,' + (ink / 1000).toFixed(3) + ')';
            g.beginPath();
            g.moveTo(lastX, lastY);
            g.lineTo(x, y);
            g.stroke();
          }
          [lastX, lastY] = [x, y];
        }
      }
      return { ...worst(bare, flown), W };
    }, { ratio, whispers, scenesAt: scenesAt.toString() });
    assert.equal(most.levels, 0, `ratio ${ratio}: ${most.levels} levels off at ${most.x}, ${most.y}`);
  }
  assert.deepEqual(errors(), []);
  await context.close();
});
