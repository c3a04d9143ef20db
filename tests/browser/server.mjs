// A tiny static server for the browser tests: the staged pages at the root, the test fixtures under /fixtures/.
// Bound to 127.0.0.1 on a free port; nothing else is reachable through it.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const webDir = join(repoRoot, 'build', 'web');
const fixturesDir = join(here, 'fixtures');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

function locate(pathname) {
  const rel = normalize(decodeURIComponent(pathname)).replace(/^(\.\.[/\\])+/, '');
  if (rel.startsWith('/fixtures/')) return join(fixturesDir, rel.slice('/fixtures/'.length));
  return join(webDir, rel === '/' ? 'index.html' : rel);
}

export async function startServer() {
  const server = createServer(async (req, res) => {
    const file = locate(new URL(req.url, 'http://x').pathname);
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}
