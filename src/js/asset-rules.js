// A model's files (assets): a draft is one uploaded and not yet carried by
// an approved submission; an upload is named by its stem, which layouts
// refer to, unique per model without regard to letter case, and keeps its
// extension. Pure functions for the designer.
import { fileStem } from './layout-rules.js';

// A missing status counts as approved.
export const isDraft = (asset) => asset !== null && typeof asset === 'object' && (asset.status ?? 'approved') === 'pending';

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

// Whether uploading files of these stems, in this order, after the stems
// taken asks for another name: for a stem taken, or one of a file before it
// (an empty stem is refused, not asked for).
export function asksForName(stems, taken) {
  const seen = new Set(taken);
  for (const stem of stems.filter(Boolean)) {
    if (isTaken(seen, stem)) return true;
    seen.add(stem.toLowerCase());
  }
  return false;
}

// The first of base2, base3, … that no file has.
export function suggestName(base, taken) {
  let n = 2;
  while (isTaken(taken, `${base}${n}`)) n += 1;
  return `${base}${n}`;
}
