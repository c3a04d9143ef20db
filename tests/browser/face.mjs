// Opening the face for a test: plain browser or hosted behind the test backend, with error watching.
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { watchErrors } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const backendScript = readFileSync(join(here, 'fixtures', 'juce-backend.js'), 'utf8');

// `face` names the page's face global (ZuzovLite for index.html, ZuzovFull for full.html) and `windowKey` the key its
// window size is stored under; `routes` runs on the page before it loads (to serve a file of the test's own).
export async function openFace(browser, url, {
  hosted = false, viewport = { width: 1100, height: 720 }, mode, reducedMotion = 'no-preference',
  face = 'ZuzovLite', windowKey = 'ry-zuzov-lite', routes
} = {}) {
  const context = await browser.newContext({ viewport, reducedMotion });
  const page = await context.newPage();
  const errors = watchErrors(page);
  if (routes) await routes(page);
  if (hosted) await page.addInitScript(backendScript);
  await page.goto(url);
  if (mode) {
    await page.evaluate(([k, m]) => localStorage.setItem('rywin2.' + k, m), [windowKey, mode]);
    await page.reload();
  }
  await page.waitForFunction((g) => typeof window[g] === 'object', face);
  return { context, page, errors: () => errors };
}

// The centre of a kit knob's drawing, in viewport pixels.
export async function knobCentre(page, label) {
  const box = await page.locator(`.liteKnob[aria-label="${label}"] svg`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

export async function drag(page, from, dy, { shift = false } = {}) {
  await page.mouse.move(from.x, from.y);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(from.x, from.y + dy / 2, { steps: 4 });
  await page.mouse.move(from.x, from.y + dy, { steps: 4 });
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

export const value = (page, id) => page.evaluate((k) => ZuzovLite.kit.v[k], id);
export const readout = (page, label) => page.locator(`.liteKnob[aria-label="${label}"] b`).textContent();

// Waits until a kit value differs from `before` (wheel events reach the page asynchronously), then returns it.
export async function changed(page, id, before) {
  await page.waitForFunction(([k, b]) => ZuzovLite.kit.v[k] !== b, [id, before]);
  return value(page, id);
}
