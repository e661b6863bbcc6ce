// What an approved submission publishes. Each kind's effect lives in a
// module of tools/standin/approvals/ (loaded at start, in name order) that
// default-exports an object of effects by kind:
//   export default { model_info(db, submission) { ... } };
// An effect changes db.data as the real server publishes the change; a kind
// without an effect is approved without touching other data. Declaring one
// kind in two modules stops the server at start.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const DIR = fileURLToPath(new URL('../approvals/', import.meta.url));

export async function loadApprovalEffects() {
  const effects = new Map();
  for (const name of readdirSync(DIR).filter((f) => f.endsWith('.mjs')).sort()) {
    const module = await import(pathToFileURL(join(DIR, name)).href);
    for (const [kind, effect] of Object.entries(module.default ?? {})) {
      if (typeof effect !== 'function') throw new Error(`approvals/${name}: the effect of ${kind} is not a function`);
      if (effects.has(kind)) throw new Error(`approvals/${name}: kind ${kind} has an effect already`);
      effects.set(kind, effect);
    }
  }
  return (db, submission) => effects.get(submission.kind)?.(db, submission);
}
