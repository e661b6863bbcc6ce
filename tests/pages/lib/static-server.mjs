// A static file server on loopback for page tests: serves the front-end
// root (src/) under "/" and the tests' own fixture pages under "/__fixtures/",
// with the build's placeholders filled in as a development build would.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const SRC_DIR = join(ROOT, 'src');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.json': 'application/json', '.png': 'image/png',
  '.md': 'text/markdown; charset=utf-8', '.jpg': 'image/jpeg', '.mp4': 'video/mp4',
};

// The build writes these into the front-end; development serving does the same.
export function fillPlaceholders(text, values) {
  return text
    .replaceAll('@HALVESTA_EDITION@', values.edition ?? 'all')
    .replaceAll('@HALVESTA_SERVER@', values.server ?? '')
    .replaceAll('@HALVESTA_AI_BASE@', values.aiBase ?? '');
}

function inside(base, rel) {
  const full = normalize(join(base, rel));
  return full === base || full.startsWith(base + sep) ? full : null;
}

// mounts: { '/prefix/': '/abs/dir' }; the longest matching prefix wins.
export async function startStaticServer({ mounts = {}, values = {} } = {}) {
  const table = Object.entries({ '/': SRC_DIR, ...mounts }).sort((a, b) => b[0].length - a[0].length);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [prefix, dir] = table.find(([p]) => path.startsWith(p));
    let file = inside(dir, path.slice(prefix.length) || 'index.html');
    if (file && file.endsWith(sep)) file += 'index.html';
    try {
      if (!file) throw new Error('outside');
      let body = await readFile(file);
      const type = TYPES[extname(file)] || 'application/octet-stream';
      if (/^text\/(html|javascript|css)/.test(type)) body = Buffer.from(fillPlaceholders(body.toString('utf8'), values));
      res.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
      res.end(body);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, close: () => new Promise((ok) => server.close(ok)) };
}
