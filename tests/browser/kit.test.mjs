// The Lite kit's controls on a small test page: a stepped knob, a bipolar knob, a switch and a choice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, closeSession, watchErrors } from './browser.mjs';

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

async function open() {
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(`${server.url}fixtures/kit.html`);
  await page.waitForFunction(() => typeof kit === 'object');
  return { context, page, errors };
}

const v = (page, id) => page.evaluate((k) => kit.v[k], id);
const knob = (page, label) => page.locator(`.liteKnob[aria-label="${label}"]`);

test('a stepped knob moves one step per key or wheel notch and lands on steps when dragged', async () => {
  const { context, page, errors } = await open();
  const steps = knob(page, 'Steps');
  await steps.focus();
  const keys = [['ArrowUp', 5.5], ['ArrowUp', 6], ['Shift+ArrowDown', 5.5], ['ArrowLeft', 5], ['ArrowRight', 5.5]];
  for (const [key, expected] of keys) {
    await page.keyboard.press(key);
    assert.equal(await v(page, 'steps'), expected, key);
  }
  const box = await steps.locator('svg').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => kit.v.steps !== 5.5);
  assert.equal(await v(page, 'steps'), 6, 'wheel up');
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => kit.v.steps === 5.5);
  // The ends hold.
  await page.evaluate(() => kit.set('steps', 10));
  await steps.focus();
  await page.keyboard.press('ArrowUp');
  assert.equal(await v(page, 'steps'), 10);
  // A slow drag of 36 design pixels (a fifth of the travel, 2 units) goes by whole steps all the way.
  await page.evaluate(() => kit.set('steps', 5));
  const seen = [];
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  for (let d = 1; d <= 36; d++) {
    await page.mouse.move(box.x + box.width / 2, y - d);
    seen.push(await v(page, 'steps'));
  }
  await page.mouse.up();
  assert.ok(seen.every((x) => Number.isInteger(x * 2)), `off the steps: ${seen}`);
  assert.equal(seen[seen.length - 1], 7);
  assert.deepEqual(errors, []);
  await context.close();
});

test('a bipolar knob lights its arc from the middle of the travel', async () => {
  const { context, page } = await open();
  const lit = knob(page, 'Pan').locator('path').nth(1);
  const cases = [[0, /^$/], [6, /^M 0\.00 -30\.00 A /], [-6, / 0\.00 -30\.00$/], [12, /^M 0\.00 -30\.00 A 30 30 0 0 1 21\.13 21\.29$/]];
  for (const [x, shape] of cases) {
    await page.evaluate((p) => kit.set('pan', p), x);
    assert.match(await lit.getAttribute('d'), shape, `pan ${x}`);
  }
  await context.close();
});

test('the switch toggles 0 and 1; the choice sets its index; both follow values set from outside', async () => {
  const { context, page } = await open();
  const sw = page.locator('.liteSwitch button');
  const menu = page.locator('.liteSwitch select');
  assert.deepEqual(await page.locator('.liteSwitch i').allTextContents(), ['Mono', 'Mode']);
  assert.equal(await sw.getAttribute('aria-pressed'), 'false');
  await sw.click();
  assert.equal(await v(page, 'mono'), 1);
  assert.equal(await sw.getAttribute('aria-pressed'), 'true');
  await sw.click();
  assert.equal(await v(page, 'mono'), 0);
  assert.deepEqual(await menu.locator('option').allTextContents(), ['Wide', 'Split', 'Bell']);
  assert.equal(await menu.inputValue(), '1');
  await menu.selectOption('2');
  assert.equal(await v(page, 'mode'), 2);
  await page.locator('.liteName').click();
  await page.evaluate(() => { kit.set('mode', 0); kit.set('mono', 1); });
  assert.equal(await menu.inputValue(), '0');
  assert.equal(await sw.getAttribute('aria-pressed'), 'true');
  assert.deepEqual(await page.evaluate(() => calls), [['mono', 1], ['mono', 0], ['mode', 2], ['mode', 0], ['mono', 1]]);
  await context.close();
});
