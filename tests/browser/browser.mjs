// Debian's Chromium driven by playwright-core, kept off the network.
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

export const LAUNCH = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
};

export function launch(extraArgs = []) {
  return chromium.launch({ ...LAUNCH, args: [...LAUNCH.args, ...extraArgs] });
}

/** A test file's local page server and browser, opened before its tests and closed after them. */
export async function openSession(extraArgs = []) {
  return { server: await startServer(), browser: await launch(extraArgs) };
}

export async function closeSession({ server, browser } = {}) {
  await browser?.close();
  await server?.close();
}

// Collects page errors and console errors so a test can assert there were none. Chromium asks every server for
// /favicon.ico on its own; the pages have none, and that miss is not the page's error.
export function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/favicon\.ico$/.test(m.location().url)) errors.push(`console: ${m.text()} @ ${m.location().url}`);
  });
  page.on('requestfailed', (r) => errors.push(`requestfailed: ${r.url()}`));
  return errors;
}
