#!/usr/bin/env node
// Frame budget of the reed scene in Debian's Chromium: the face runs hosted behind the test backend at 900 x 560,
// fed a busy sibilant voice (loud moving spectrum, several dB of reduction, whispers at their cap) at 30 records a
// second, and the scene's draw is timed for 600 animation frames. "draw" is the script's own time in the draw call;
// "draw + raster" also forces the canvas to rasterise what was drawn (a one-pixel read-back), which the browser would
// otherwise do later, off the timing. Printed as median and 95th percentile in milliseconds, at pixel ratios 1 and 2,
// with the page's main-thread CPU time per frame over the same frames (everything the page does: records, meters,
// scene, canvas raster), which a busy machine disturbs far less than the wall-clock figures.
//
// --web DIR (repeatable) serves the face from other staged folders in place of build/web, each labelled by its folder,
// their runs interleaved so that before/after pairs share one sitting. --face lite|full (repeatable, default lite)
// picks the Lite's page (index.html, 900 x 560) or the full edition's (full.html, 1120 x 600), interleaved the same way. --layers also prints where each frame goes: the
// scene's paint reports each layer it finishes to `scene.probe` (when set), which rasterises what was drawn so far
// and notes the time, so each layer's figure is its drawing and its raster (the probe's own read-back included).
//
//   npm run stage && node bench/scene-frame.mjs [frames] [--web DIR]... [--face lite|full]... [--layers]
import { readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { cpus, loadavg } from 'node:os';
import { launch } from '../tests/browser/browser.mjs';
import { startServer, repoRoot } from '../tests/browser/server.mjs';

const args = process.argv.slice(2);
const FRAMES = Number(args.find((a) => /^\d+$/.test(a))) || 600;
const LAYERS = args.includes('--layers');
const webs = args.flatMap((a, i) => (args[i - 1] === '--web' ? [resolve(a)] : []));
const FACES = {
  lite: { page: '', global: 'ZuzovLite', width: 900, height: 560 },
  full: { page: 'full.html', global: 'ZuzovFull', width: 1120, height: 600 },
};
const faces = args.flatMap((a, i) => (args[i - 1] === '--face' ? [a] : []));
for (const f of faces) if (!FACES[f]) throw new Error(`--face ${f}: lite or full`);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
const fixtures = join(repoRoot, 'tests', 'browser', 'fixtures');
const backend = readFileSync(join(fixtures, 'juce-backend.js'), 'utf8');
const busy = readFileSync(join(fixtures, 'busy-records.js'), 'utf8');

function quantiles(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95) };
}

async function measure(browser, url, web, face, deviceScaleFactor, flush) {
  const context = await browser.newContext({ viewport: { width: face.width, height: face.height }, deviceScaleFactor });
  const page = await context.newPage();
  if (web) {
    await page.route(url + '**', (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path.startsWith('/fixtures/')) return route.continue();
      const name = path === '/' ? 'index.html' : path.slice(1);
      try {
        route.fulfill({ body: readFileSync(join(web, name)), contentType: TYPES[extname(name)] || 'application/octet-stream' });
      } catch {
        route.fulfill({ status: 404, body: 'not found' });
      }
    });
  }
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const threadTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  await page.addInitScript(backend);
  await page.addInitScript(busy);
  await page.goto(url + face.page);
  await page.waitForFunction((g) => typeof window[g] === 'object', face.global);
  await page.evaluate(async () => {
    let n = 0;
    setInterval(() => __test.emit('ryState', __busyRecord(n++ * 0.033)), 33);
    await new Promise((ok) => setTimeout(ok, 1500));   // let the whispers reach their cap
  });
  const cpu0 = await threadTime();
  const result = await page.evaluate(async ({ frames, flush, layers, global }) => {
    const scene = window[global].scene;
    const ctx = document.getElementById('scene').getContext('2d');
    const draw = scene.frame;
    const times = [];
    const flying = [];
    const spent = {};
    let mark = 0;
    if (layers) {
      scene.probe = function (name, where) {
        where.getImageData(0, 0, 1, 1);
        const now = performance.now();
        spent[name] = (spent[name] || 0) + now - mark;
        mark = now;
      };
    }
    return new Promise((done) => {
      scene.frame = function (now, dt) {
        const t0 = mark = performance.now();
        draw(now, dt);
        if (flush) ctx.getImageData(0, 0, 1, 1);
        times.push(performance.now() - t0);
        flying.push(scene.state.streaks.length);
        if (times.length === frames) {
          scene.frame = draw;
          scene.probe = null;
          for (const name of Object.keys(spent)) spent[name] /= frames;
          done({ times, spent, whispers: Math.round(flying.reduce((a, b) => a + b, 0) / flying.length) });
        }
      };
    });
  }, { frames: FRAMES, flush, layers: LAYERS && flush, global: face.global });
  result.cpu = (await threadTime() - cpu0) * 1000 / FRAMES;
  await context.close();
  return result;
}

console.log(`load average at start: ${loadavg()[0].toFixed(1)} on ${cpus().length} cores`);
const server = await startServer();
const browser = await launch();
try {
  for (const ratio of [1, 2]) {
    for (const flush of [false, true]) {
      for (const [web, name] of (webs.length ? webs : [null]).flatMap((w) => (faces.length ? faces : ['lite']).map((f) => [w, f]))) {
        const { times, whispers, cpu, spent } = await measure(browser, server.url, web, FACES[name], ratio, flush);
        const q = quantiles(times);
        const what = flush ? 'draw + raster' : 'draw';
        const label = (web ? `${web}: ` : '') + (faces.length ? `${name}: ` : '');
        console.log(`${label}pixel ratio ${ratio}, ${what.padEnd(13)}: median ${q.median.toFixed(2)} ms, p95 ${q.p95.toFixed(2)} ms` +
          ` over ${times.length} frames (${whispers} whispers in flight on average);` +
          ` page main thread ${cpu.toFixed(2)} ms CPU per frame`);
        if (Object.keys(spent).length) {
          console.log('  per layer (ms a frame): ' + Object.entries(spent).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', '));
        }
      }
    }
  }
} finally {
  await browser.close();
  await server.close();
}
