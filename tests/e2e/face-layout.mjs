// Where the e2e test's pointer must go: the centres of the Threshold knob and the window-size menu, in design pixels
// from the face's top-left corner, measured on the staged pages laid out as in the plug-in (hosted, 900 x 560).
//   node face-layout.mjs STAGED_WEB_DIR      prints "thr X Y" and "winSize X Y"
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
    const centre = (el) => {
      const r = el.getBoundingClientRect();
      return [Math.round(r.left - app.left + r.width / 2), Math.round(r.top - app.top + r.height / 2)];
    };
    return {
      thr: centre(document.querySelector('.liteKnob[aria-label="Threshold"] svg')),
      winSize: centre(document.getElementById('winSize')),
    };
  });
  for (const [name, [x, y]] of Object.entries(spots)) console.log(`${name} ${x} ${y}`);
} finally {
  await browser.close();
}
