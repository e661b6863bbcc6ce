// A manufacturer's own data as the vendor routes see it. Seed collections:
//   models          the vendor's models carry `manufacturerId`, `rev` (the
//                   revision every info submission is based on), `shortName`,
//                   `summary`, `specs`, `productLayout` and `i18n: {en}`
//   modelAssets     [{id, modelId, filename, kind, url, status}]; status
//                   "pending" is a draft, "approved" (or none) is public
//   recipes         [{id, modelId, name, categoryId, variants, params,
//                     variantHints, baseVersion}]
//   recipeCategories [{id, manufacturerId, name, order}]
import { fail } from './replies.mjs';

export const listOf = (db, name) => {
  if (!Array.isArray(db.data[name])) db.data[name] = [];
  return db.data[name];
};

export const ownModels = (db, session) => listOf(db, 'models').filter((m) => m.manufacturerId === session.manufacturerId);

// Another vendor's model is answered as absent, so ids do not leak.
export function ownModel(db, session, id) {
  const model = ownModels(db, session).find((m) => m.id === id);
  if (!model) throw fail(404, '没有这个机型', 'model_not_found');
  return model;
}

export const makerOf = (db, manufacturerId) => listOf(db, 'manufacturers').find((m) => m.id === manufacturerId) ?? null;

export const revisionOf = (model) => model.rev ?? 1;

export const isApproved = (asset) => (asset.status ?? 'approved') === 'approved';

export const assetsOf = (db, modelId) => listOf(db, 'modelAssets').filter((a) => a.modelId === modelId);

export const englishOf = (model) => model.i18n?.en ?? {};

// An approved English patch goes into the model's table; an empty text
// deletes an entry. Merged as entries, so any Chinese text, "__proto__"
// included, is a key.
export function mergeEnglish(model, patch) {
  if (!patch || typeof patch !== 'object') return;
  const table = new Map(Object.entries(englishOf(model)));
  for (const [source, english] of Object.entries(patch)) {
    if (english === '') table.delete(source);
    else table.set(source, english);
  }
  model.i18n = { ...model.i18n, en: Object.fromEntries(table) };
}
