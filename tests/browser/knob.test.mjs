// Velloran.knob and Velloran.seg on a small test page: typed entry, drag, wheel, keys, double-click and `set`.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, closeSession, watchErrors } from './browser.mjs';

let server;
let browser;

before(async () => ({ server, browser } = await openSession()));
after(() => closeSession({ server, browser }));

async function open() {
  const context = await browser.newContext({ viewport: { width: 900, height: 400 } });
  const page = await context.newPage();
  const errors = watchErrors(page);
  await page.goto(`${server.url}fixtures/knob.html`);
  return { context, page, errors };
}

const get = (page, name) => page.evaluate((n) => window[n].get(), name);
const calls = (page) => page.evaluate(() => window.calls.splice(0));
const knob = (page, n) => page.locator('.knobBox').nth(n);
const near = (actual, expected, tol, what) =>
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not within ${tol} of ${expected}`);

test('builds the drawing, the marker and the texts', async () => {
  const { context, page, errors } = await open();
  const k = knob(page, 0);
  assert.equal(await k.locator('.knob').getAttribute('role'), 'slider');
  assert.equal(await k.locator('.knob').getAttribute('aria-label'), 'Frequency');
  assert.equal(await k.locator('.knob').getAttribute('aria-valuetext'), '6.50 kHz');
  assert.equal(await k.locator('.value').textContent(), '6.50 kHz');
  assert.equal(await k.locator('.label').textContent(), 'Frequency');
  assert.equal(await k.locator('line').count(), 21);
  const paths = await k.locator('path').evaluateAll((ps) => ps.map((p) => [p.getAttribute('stroke'), p.getAttribute('d')]));
  assert.equal(paths[0][0], '#d6b66d30');
  assert.match(paths[0][1], /^M \d+\.\d\d \d+\.\d\d A 50 50 0 1 1 \d+\.\d\d \d+\.\d\d$/);
  assert.ok(paths[1][1].length > 0, 'lit arc from the start of the travel');
  // The dB knob's lit arc grows from its origin, 0 dB, at the end of the travel.
  const gain = await knob(page, 1).locator('path').nth(1).getAttribute('d');
  assert.match(gain, /A 50 50 0 0 1 /);
  assert.match(await k.locator('.marker').evaluate((m) => m.style.transform), /^translateX\(-50%\) rotate\(/);
  assert.deepEqual(errors, []);
  await context.close();
});

test('typed entry: values with k, units and signs; letters, Escape and blur', async () => {
  const { context, page } = await open();
  const value = knob(page, 0).locator('.value');
  const cases = [
    ['6.5k', 'Enter', 6500],
    ['2.4 khz', 'Enter', 2400],
    ['hello', 'Enter', 2400],
    ['30000', 'Enter', 12000],
    ['.9k', 'Enter', 2000],
    ['5000', 'Escape', 2000],
  ];
  for (const [text, key, expected] of cases) {
    await value.click();
    const field = value.locator('input');
    assert.equal(await field.inputValue(), await page.evaluate(() => Velloran.fmtHz(freq.get())));
    assert.equal(await field.evaluate((f) => f.selectionStart === 0 && f.selectionEnd === f.value.length), true);
    await field.fill(text);
    await field.press(key);
    assert.equal(await value.locator('input').count(), 0, `${text}: the field ends`);
    assert.equal(await get(page, 'freq'), expected, text);
    assert.equal(await value.textContent(), await page.evaluate(() => Velloran.fmtHz(freq.get())));
  }
  // Leaving the field commits; keys typed into it never reach the knob.
  await value.click();
  await value.locator('input').fill('-3');
  await value.locator('input').press('ArrowUp');
  await page.mouse.click(5, 380);
  assert.equal(await get(page, 'freq'), 2000, 'clamped to the bottom');
  const gainValue = knob(page, 1).locator('.value');
  await gainValue.click();
  await gainValue.locator('input').fill('-3.5 dB');
  await page.mouse.click(5, 380);
  assert.equal(await get(page, 'gain'), -3.5);
  assert.equal(await gainValue.textContent(), '-3.5 dB');
  await context.close();
});

test('drag, wheel, keys and double-click move by their shares of the travel', async () => {
  const { context, page } = await open();
  const box = await knob(page, 1).locator('.knobWrap').boundingBox();
  const cx = box.x + 61;
  const cy = box.y + 61;
  const pos = async () => ((await get(page, 'gain')) + 60) / 60;
  await page.evaluate(() => gain.set(-50));
  const start = await pos();
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx, cy - 95, { steps: 5 });
  await page.mouse.up();
  near(await pos() - start, 0.5, 1e-6, '95 px');
  await page.mouse.move(cx, cy);
  await page.keyboard.down('Shift');
  await page.mouse.down();
  await page.mouse.move(cx, cy + 95, { steps: 5 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  near(await pos() - start, 0.5 - 0.075, 1e-6, '95 px with Shift');
  const before = await pos();
  const wheeled = (n) => page.waitForFunction((k) => window.calls.length >= k, n);
  await calls(page);
  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -10);
  await wheeled(1);
  near(await pos() - before, 0.012, 1e-9, 'wheel');
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 10);
  await wheeled(2);
  await page.keyboard.up('Shift');
  near(await pos() - before, 0.010, 1e-9, 'fine wheel');
  await knob(page, 1).locator('.knob').focus();
  for (const [key, dp] of [['ArrowUp', 0.01], ['ArrowLeft', -0.01], ['Shift+ArrowRight', 0.001], ['ArrowDown', -0.01]]) {
    const p0 = await pos();
    await page.keyboard.press(key);
    near(await pos() - p0, dp, 1e-9, key);
  }
  await calls(page);
  await page.mouse.dblclick(cx, cy);
  assert.equal(await get(page, 'gain'), -20);
  assert.deepEqual((await calls(page)).at(-1), ['gain', -20]);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx, cy - 400, { steps: 4 });
  await page.mouse.up();
  assert.equal(await get(page, 'gain'), 0, 'held at the top');
  await context.close();
});

test('set: NaN and non-numbers are ignored, values are clamped, fire calls onInput', async () => {
  const { context, page } = await open();
  const r = await page.evaluate(() => {
    const out = [];
    freq.set(NaN, true);
    freq.set('3000', true);
    out.push(freq.get(), calls.length);
    freq.set(50000);
    out.push(freq.get(), calls.length, document.querySelector('.value').textContent);
    freq.set(12000);
    freq.set(3000, true);
    out.push(freq.get(), calls.splice(0));
    freq.setEnabled(false);
    out.push(freq.el.classList.contains('disabled'));
    return out;
  });
  assert.deepEqual(r, [6500, 0, 12000, 0, '12.0 kHz', 3000, [['freq', 3000]], true]);
  await context.close();
});

test('the segmented switch marks one button and reports changes only', async () => {
  const { context, page } = await open();
  const buttons = page.locator('.seg button');
  assert.equal(await page.locator('.segBox .cap').textContent(), 'Mode');
  await buttons.nth(0).click();
  await buttons.nth(1).click();
  assert.deepEqual(await buttons.evaluateAll((bs) => bs.map((b) => b.classList.contains('on'))), [false, true]);
  await page.evaluate(() => mode.set('wide'));
  assert.deepEqual(await buttons.evaluateAll((bs) => bs.map((b) => b.classList.contains('on'))), [true, false]);
  assert.deepEqual(await calls(page), [['mode', 'split']]);
  assert.equal(await page.evaluate(() => mode.get()), 'wide');
  await context.close();
});
