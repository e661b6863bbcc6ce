// Serving the front-end root as a development build would: the build's
// placeholders filled in, nothing outside the root reachable.
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT_DIR = resolve(fileURLToPath(new URL('../../..', import.meta.url)));
export const SRC_DIR = join(ROOT_DIR, 'src');

export const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.json': 'application/json', '.png': 'image/png',
  '.md': 'text/markdown; charset=utf-8', '.jpg': 'image/jpeg', '.mp4': 'video/mp4',
  '.pdf': 'application/pdf',
};

// The build writes these into the front-end; development serving does the same.
export function fillPlaceholders(text, values) {
  return text
    .replaceAll('@HALVESTA_EDITION@', values.edition ?? 'all')
    .replaceAll('@HALVESTA_SERVER@', values.server ?? '')
    .replaceAll('@HALVESTA_AI_BASE@', values.aiBase ?? '');
}

// The file for a request path below `base`, or null when it would leave it.
export function fileInside(base, rel) {
  let full = normalize(join(base, rel || 'index.html'));
  if (full !== base && !full.startsWith(base + sep)) return null;
  if (full === base || full.endsWith(sep)) full = join(full, 'index.html');
  return full;
}

// Reads one file; text types get the placeholders filled. Null when missing.
export async function loadFile(file, values) {
  let body;
  try {
    body = await readFile(file);
  } catch {
    return null;
  }
  const type = CONTENT_TYPES[extname(file)] || 'application/octet-stream';
  if (/^text\/(html|javascript|css)/.test(type)) body = Buffer.from(fillPlaceholders(body.toString('utf8'), values));
  return { type, body };
}
