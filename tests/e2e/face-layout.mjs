// Where the e2e test's pointer must go and look: the centres of the Threshold and Frequency knobs, the window-size menu
// and the Listen switch's Band segment, and a point on the ring drawn around the scene while listening (4 px left of the scene, half
// way down), in design pixels from the face's top-left corner, measured on the staged pages laid out as in the
// plug-in (hosted, 900 x 560).
//   node face-layout.mjs STAGED_WEB_DIR      prints "thr X Y", "freq X Y", "winSize X Y", "band X Y" and "ring X Y"
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../browser/browser.mjs';

const web = resolve(process.argv[2] || 'build/web');
const backend = resolve(new URL('../browser/fixtures/juce-backend.js', import.meta.url).pathname);

const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 560 } });
  await page.addInitScript({ path: backend });
  await page.goto(pathToFileURL(join(web, 'index.html')).href);
  await page.waitForSelector('.liteKnob[aria-label="Threshold"]');
  const spots = await page.evaluate(() => {
    const app = document.getElementById('app').getBoundingClientRect();
    const scene = document.querySelector('.liteScene').getBoundingClientRect();
    const centre = (el) => {
      const r = el.getBoundingClientRect();
      return [Math.round(r.left - app.left + r.width / 2), Math.round(r.top - app.top + r.height / 2)];
    };
    return {
      thr: centre(document.querySelector('.liteKnob[aria-label="Threshold"] svg')),
      freq: centre(document.querySelector('.liteKnob[aria-label="Frequency"] svg')),
      winSize: centre(document.getElementById('winSize')),
      band: centre(document.querySelector('.liteSeg [data-key="band"]')),
      ring: [Math.round(scene.left - app.left - 4), Math.round(scene.top - app.top + scene.height / 2)],
    };
  });
  for (const [name, [x, y]] of Object.entries(spots)) console.log(`${name} ${x} ${y}`);
} finally {
  await browser.close();
}
