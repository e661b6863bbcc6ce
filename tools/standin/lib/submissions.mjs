// New vendor submissions: a fresh id, pending, newest first in the
// collection, and the payloads of the rejected ones it supersedes emptied
// (the vendor's list then shows them as archived).
//
// A submission keeps the camel-case form the developer list reads:
//   {id, kind, kindLabel, status, group, manufacturerId, modelId, modelLabel,
//    submittedAt, submittedBy, summary, payload, preview?, ...}
import { listOf } from './vendor.mjs';

function nextId(submissions) {
  let n = submissions.length + 1;
  while (submissions.some((s) => s.id === `sub-${n}`)) n += 1;
  return `sub-${n}`;
}

// A newer submission of the same kind for the same model replaces a
// rejected one; an info change replaces it only when it carries every field
// the rejected one did, so a title change leaves a refused layout
// restorable, and a recipe submission only one for the same recipe.
function supersedes(newer, older) {
  if (older.status !== 'rejected' || older.kind !== newer.kind) return false;
  if (older.modelId !== newer.modelId || older.manufacturerId !== newer.manufacturerId) return false;
  if (newer.kind === 'recipe') return older.recipeId === newer.recipeId;
  if (newer.kind === 'recipe_new') return older.payload?.id === newer.payload?.id;
  if (newer.kind !== 'model_info') return true;
  const carried = Object.keys(newer.payload ?? {});
  return Object.keys(older.payload ?? {}).every((key) => carried.includes(key));
}

export function addSubmission(db, fields) {
  const submissions = listOf(db, 'submissions');
  const submission = {
    id: nextId(submissions), status: 'pending', submittedAt: new Date().toISOString(), ...fields,
  };
  for (const older of submissions) {
    if (supersedes(submission, older)) older.payload = {};
  }
  submissions.unshift(submission);
  return submission;
}
