// Media files at server addresses, as the platform's file store serves them:
// seeded pictures and videos under /media/, read by img, video and link
// elements (no bearer token). Files uploaded at run time are kept in the
// `mediaFiles` collection ({name, type, bytes (Base64)}) and served the same way.
import { readFile } from 'node:fs/promises';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Reply } from '../lib/replies.mjs';
import { CONTENT_TYPES } from '../lib/static-files.mjs';

const DIR = fileURLToPath(new URL('../media/', import.meta.url));
const PLAIN_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;

// A vendor's upload is served as the type it was stored with and never
// sniffed; a picture that can carry script (SVG) runs none when opened alone.
function storedFile(file) {
  const type = file.type || 'application/octet-stream';
  const headers = { 'x-content-type-options': 'nosniff', ...(type === 'image/svg+xml' ? { 'content-security-policy': 'sandbox' } : {}) };
  return new Reply(200, Buffer.from(file.bytes, 'base64'), type, headers);
}

export default function mediaRoutes({ db, fail, raw }) {
  return [
    {
      method: 'GET', path: '/media/:name', auth: 'none',
      async handler(ctx) {
        const { name } = ctx.params;
        const stored = (db.data.mediaFiles ?? []).find((f) => f.name === name);
        if (stored) return storedFile(stored);
        if (!PLAIN_NAME.test(name)) return fail(404, '没有这个文件', 'not_found');
        const bytes = await readFile(join(DIR, name)).catch(() => null);
        if (!bytes) return fail(404, '没有这个文件', 'not_found');
        return raw(bytes, CONTENT_TYPES[extname(name)] || 'application/octet-stream');
      },
    },
  ];
}
