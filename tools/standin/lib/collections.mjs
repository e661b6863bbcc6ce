// The named arrays of the in-memory data that several route modules share,
// created on first use so a seed without them still serves.
import { fail } from './replies.mjs';

export function collection(db, name) {
  if (!Array.isArray(db.data[name])) db.data[name] = [];
  return db.data[name];
}

export const modelById = (db, id) => collection(db, 'models').find((m) => m.id === id);

export const packageOf = (db, modelId) => collection(db, 'factoryPackages').find((p) => p.modelId === modelId);

// The model of a path, or the platform's 404.
export function knownModel(db, id) {
  const model = modelById(db, id);
  if (!model) throw fail(404, '没有这个机型', 'model_not_found');
  return model;
}
