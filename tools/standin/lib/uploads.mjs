// What a raw upload delivered, as the records of the uploading routes keep
// it: the body's size and SHA-256 beside the query's file name and the
// content type, so a test or a developer can see the bytes arrived whole.
import { createHash } from 'node:crypto';
import { fail } from './replies.mjs';

const ZIP_MAGIC = Buffer.from([0x50, 0x4b, 0x03, 0x04]);
const DOTTED = /^\d+(\.\d+)+$/;

// zip: the body must open as a zip archive (factory packages, APKs).
export function receivedFile(ctx, { defaultName, zip = false, label }) {
  const { body } = ctx;
  if (body.length === 0) throw fail(400, `${label}是空的`, 'empty_file');
  if (zip && !body.subarray(0, 4).equals(ZIP_MAGIC)) throw fail(400, `${label}不是 zip 文件`, 'not_zip');
  return {
    filename: ctx.query.get('filename') || defaultName,
    size: body.length,
    sha256: createHash('sha256').update(body).digest('hex'),
    contentType: ctx.req.headers['content-type'] ?? '',
  };
}

// A dotted-digit version from the query, or the platform's 400.
export function dottedVersion(ctx, message) {
  const version = ctx.query.get('version') ?? '';
  if (!DOTTED.test(version)) throw fail(400, message, 'bad_version');
  return version;
}

// An integer query value within [min, max]; `fallback` when absent.
export function integerParam(ctx, name, { min, max = Number.MAX_SAFE_INTEGER, fallback, message, code }) {
  const text = ctx.query.get(name);
  if (text === null && fallback !== undefined) return fallback;
  const value = Number(text);
  if (text === null || text.trim() === '' || !Number.isInteger(value) || value < min || value > max) throw fail(400, message, code);
  return value;
}
