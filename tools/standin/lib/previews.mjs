// The readable preview the server makes of a submission for the reviewer,
// from the vendor's payload as each kind sends it. Seeded submissions carry
// their own preview (`preview: null` keeps one without); a submission whose
// payload has no known form gets none, and the console shows its payload.
const FIELD_LABELS = { id: '机型 id', name: '名称', shortName: '简称', summary: '简介', templateSourceId: '模板来源', i18n: '英文翻译' };
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const labelOf = (key) => (Object.hasOwn(FIELD_LABELS, key) ? FIELD_LABELS[key] : key);

function modelInfo(db, s) {
  const patch = s.payload?.patch;
  if (!isObject(patch)) return undefined;
  const model = (db.data.models ?? []).find((m) => m.id === s.modelId) ?? {};
  const fields = Object.keys(patch).filter((k) => k !== 'productLayout' && k !== 'specs')
    .map((k) => ({ label: labelOf(k), before: Object.hasOwn(model, k) ? model[k] : '', after: patch[k] }));
  const preview = { type: 'model_info', fields };
  if (Array.isArray(patch.specs)) preview.specsAfter = patch.specs;
  if (Array.isArray(patch.productLayout)) preview.layoutAfter = patch.productLayout;
  return preview;
}

function modelNew(_db, s) {
  if (!isObject(s.payload)) return undefined;
  return { type: 'model_new', fields: Object.entries(s.payload).map(([k, v]) => ({ label: labelOf(k), after: v })) };
}

function recipe(_db, s) {
  if (!isObject(s.payload)) return undefined;
  return { type: 'recipe', variants: Array.isArray(s.payload.variants) ? s.payload.variants : [], params: isObject(s.payload.params) ? s.payload.params : {} };
}

const BY_KIND = { model_info: modelInfo, model_new: modelNew, recipe, recipe_new: recipe };

export function previewOf(db, submission) {
  if (submission.preview !== undefined) return submission.preview;
  return Object.hasOwn(BY_KIND, submission.kind) ? BY_KIND[submission.kind](db, submission) : undefined;
}
