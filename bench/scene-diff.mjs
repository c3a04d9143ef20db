#!/usr/bin/env node
// How far the reed scene staged in build/web paints from the one staged in another folder (another branch's, say):
// both are driven side by side in one page of Debian's Chromium, fed the same engine values frame by frame (a busy
// sibilant voice, the Frequency knob moving, the voice stopping and the marsh calming, a soft steady sound, the busy
// voice again, bypass), at pixel ratios 1, 1.25 and 2. For each ratio it prints the largest per-channel difference of
// the every-frame pictures, and of each area the gated scene of build/web repainted from the other's every-frame
// picture there, with where it lies (CSS pixels, channel, phase and frame) and how many channel values differ.
//
//   npm run stage && node bench/scene-diff.mjs --web DIR [--frames N]
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch } from '../tests/browser/browser.mjs';
import { startServer, repoRoot, webDir } from '../tests/browser/server.mjs';

const args = process.argv.slice(2);
const other = args.flatMap((a, i) => (args[i - 1] === '--web' ? [resolve(a)] : []))[0];
const frames = Number(args.flatMap((a, i) => (args[i - 1] === '--frames' ? [a] : []))[0]) || 90;
if (!other) {
  console.error('usage: node bench/scene-diff.mjs --web DIR [--frames N]');
  process.exit(2);
}
const ours = readFileSync(join(webDir, 'zuzov-reedmere.js'), 'utf8');
const theirs = readFileSync(join(other, 'zuzov-reedmere.js'), 'utf8');
const busy = readFileSync(join(repoRoot, 'tests', 'browser', 'fixtures', 'busy-records.js'), 'utf8');

// Runs in the page. `texts` are the two scripts; each defines ZuzovReedmere.
function compare({ ratio, texts, frames }) {
  const fixed = ZuzovSettings.lite.fixed;
  const widthOct = 'width' in fixed ? fixed.width : ZuzovSettings.settings.find((s) => s.id === 'width').def;
  const [W, H] = [Math.round(860 * ratio), Math.round(302 * ratio)];
  const seeded = (seed) => () => (seed = seed * 16807 % 2147483647) / 2147483647;
  const cur = { red: 0, redL: 0, redR: 0, det: -120, inPk: 0, outPk: 0, spec: new Float64Array(64).fill(-100) };
  const src = { cur, playing: () => src.on, on: true, v: { freq: 6500, thr: -14, bypass: 0 } };
  const make = (text) => {
    const Reedmere = new Function(text + '\nreturn ZuzovReedmere;')();
    const c = document.createElement('canvas');
    c.width = W;
    c.height = H;
    const scene = Reedmere(c, { ...src, playing: src.playing, random: seeded(99) }, widthOct);
    scene.build(860, 302, ratio);
    return { scene, ctx: c.getContext('2d', { willReadFrequently: true }) };
  };
  const [gated, every, reference] = [make(texts[0]), make(texts[0]), make(texts[1])];
  const busyAt = (t) => {
    const x = __busyRecord(t).x;
    Object.assign(cur, { red: x.reduction, redL: x.redL, redR: x.redR, det: x.det });
    for (let j = 0; j < 64; j++) cur.spec[j] = Math.min(6, Math.max(-100, 10 * Math.log10(x.spec[j] + 1e-12)));
  };
  const silent = () => {
    Object.assign(cur, { red: 0, redL: 0, redR: 0, det: -120 });
    cur.spec.fill(-100);
  };
  const soft = () => {
    silent();
    cur.spec.fill(-60);
  };
  const phases = [
    ['busy', frames, busyAt], ['knob', frames / 3, busyAt, { freq: 9000 }], ['silence', 2 * frames, silent],
    ['soft', frames, soft], ['busy again', frames, busyAt], ['bypass', frames / 3, busyAt, { bypass: 1 }],
  ];
  const worst = { picture: { levels: 0, values: 0 }, repainted: { levels: 0, values: 0 } };
  const pixels = (s) => s.ctx.getImageData(0, 0, W, H).data;
  const note = (what, a, b, r, where) => {
    const w = worst[what];
    for (let y = r.y; y < r.y + r.h; y++) {
      for (let k = 4 * (y * W + r.x), e = 4 * (y * W + r.x + r.w); k < e; k++) {
        const d = Math.abs(a[k] - b[k]);
        if (d) w.values++;
        if (d > w.levels) {
          Object.assign(w, { levels: d, x: ((k >> 2) % W) / ratio, y: y / ratio, channel: 'rgba'[k & 3], ...where });
        }
      }
    }
  };
  let t = 0;
  for (const [phase, n, feed, knobs] of phases) {
    Object.assign(src.v, { freq: 6500, bypass: 0 }, knobs);
    for (let frame = 0; frame < n; frame++) {
      t += 1 / 30;
      feed(t);
      reference.scene.draw(t * 1000, 1 / 30);
      every.scene.draw(t * 1000, 1 / 30);
      const painted = gated.scene.frame(t * 1000, 1 / 30);
      const b = pixels(reference);
      note('picture', pixels(every), b, { x: 0, y: 0, w: W, h: H }, { phase, frame });
      if (painted) note('repainted', pixels(gated), b, gated.scene.area(), { phase, frame });
    }
  }
  return worst;
}

const server = await startServer();
const browser = await launch();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
  await page.goto(server.url);
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  await page.addScriptTag({ content: busy });
  console.log(`build/web against ${other}`);
  for (const ratio of [1, 1.25, 2]) {
    const worst = await page.evaluate(compare, { ratio, texts: [ours, theirs], frames });
    for (const [what, w] of Object.entries(worst)) {
      const at = w.levels ? ` at ${w.x}, ${w.y} (${w.channel}, ${w.phase} frame ${w.frame})` : '';
      console.log(`pixel ratio ${ratio}, ${what.padEnd(9)}: largest difference ${w.levels} levels${at}; ${w.values} channel values differ`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
