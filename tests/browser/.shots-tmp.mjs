// One-off: screenshots of the hosted face in three states, from a staged folder given as argv[2], into argv[3].
import { readFileSync } from 'node:fs';
import { join, extname } from 'node:path';
import { launch } from './browser.mjs';
import { startServer, repoRoot } from './server.mjs';
const [web, out] = process.argv.slice(2);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
const fixtures = join(repoRoot, 'tests', 'browser', 'fixtures');
const server = await startServer();
const browser = await launch();
for (const [state, scale] of [['still', null], ['quiet', 0.35], ['busy', 1]]) {
  const context = await browser.newContext({ viewport: { width: 900, height: 560 } });
  const page = await context.newPage();
  await page.route(server.url + '**', (route) => {
    const path = new URL(route.request().url()).pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    try { route.fulfill({ body: readFileSync(join(web, name)), contentType: TYPES[extname(name)] || 'application/octet-stream' }); }
    catch { route.fulfill({ status: 404, body: 'no' }); }
  });
  await page.addInitScript(readFileSync(join(fixtures, 'juce-backend.js'), 'utf8'));
  await page.addInitScript(readFileSync(join(fixtures, 'busy-records.js'), 'utf8'));
  await page.goto(server.url);
  await page.waitForFunction(() => typeof ZuzovLite === 'object');
  if (scale !== null) {
    await page.evaluate((s) => {
      let n = 0;
      setInterval(() => {
        const r = __busyRecord(n++ * 0.033);
        r.x.spec = r.x.spec.map((e) => e * s * s * s);
        r.x.reduction *= s; r.x.redL *= s; r.x.redR *= s; r.x.det -= 20 * (1 - s);
        __test.emit('ryState', r);
      }, 33);
    }, scale);
  }
  await page.waitForTimeout(2500);
  await page.screenshot({ path: join(out, state + '.png') });
  await context.close();
}
await browser.close();
await server.close();
