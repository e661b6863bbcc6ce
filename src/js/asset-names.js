// How an uploaded file is named among a model's files: its stem is what
// layouts refer to, unique per model without regard to letter case; its
// extension always stays. Pure functions for the designer's files tab.
import { fileStem } from './layout-rules.js';

// The parts of a file's name: the name itself ("file" when it has none),
// the extension from its last dot (none when that dot comes first) and the stem.
export function uploadName(file) {
  const name = String(file?.name || 'file');
  const trimmed = name.trim();
  const dot = trimmed.lastIndexOf('.');
  return { name, ext: dot > 0 ? trimmed.slice(dot) : '', stem: fileStem(name) };
}

// The lower-case stems of the files there are.
export const takenStems = (assets) => new Set((Array.isArray(assets) ? assets : [])
  .filter((a) => a && typeof a === 'object').map((a) => fileStem(a.filename).toLowerCase()));

export const isTaken = (taken, stem) => taken.has(String(stem).toLowerCase());

// The first of base2, base3, … that no file has.
export function suggestName(base, taken) {
  let n = 2;
  while (isTaken(taken, `${base}${n}`)) n += 1;
  return `${base}${n}`;
}
