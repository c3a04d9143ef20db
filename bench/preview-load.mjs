// The browser preview's own load figure: the face opened in Debian's Chromium with ?autoplay at 48 kHz plays the
// whispered voice through the de-esser worklet, and the frame's "load" (its share of real time, summed over about a
// second of blocks) is read from the "meter" messages. Prints each second's figure and their median.
// Needs the staged pages (npm run stage).
//   node bench/preview-load.mjs [seconds to measure, default 10]
import { chromium } from 'playwright-core';
import { LAUNCH } from '../tests/browser/browser.mjs';
import { startServer } from '../tests/browser/server.mjs';

const SECONDS = Number(process.argv[2]) || 10;
const WARM_MS = 2500;

const server = await startServer();
const browser = await chromium.launch({ ...LAUNCH, args: [...LAUNCH.args, '--autoplay-policy=no-user-gesture-required'] });
try {
  const page = await browser.newPage();
  await page.goto(`${server.url}?autoplay&rate=48000`);
  await page.waitForFunction(() => typeof ZuzovLite === 'object' && ZuzovLite.preview.playing);
  await page.waitForTimeout(WARM_MS);
  const got = await page.evaluate((ms) => new Promise((done) => {
    const loads = [];
    let overruns = 0;
    ZuzovLite.preview.node.port.addEventListener('message', (e) => {
      const m = e.data;
      if (m.type !== 'meter') return;
      if (loads.length === 0 || loads[loads.length - 1] !== m.load) loads.push(m.load);
      overruns = m.overruns;
    });
    setTimeout(() => done({ loads, overruns, rate: ZuzovLite.preview.ctx.sampleRate }), ms);
  }), SECONDS * 1000);
  const sorted = [...got.loads].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`preview worklet load at ${got.rate} Hz, whispered voice, ${SECONDS} s (Chromium headless, ${process.version})`);
  console.log(`per second: ${got.loads.map((l) => (100 * l).toFixed(2) + ' %').join(', ')}`);
  console.log(`median ${(100 * median).toFixed(2)} %, overruns since start ${got.overruns}`);
} finally {
  await browser.close();
  await server.close();
}
