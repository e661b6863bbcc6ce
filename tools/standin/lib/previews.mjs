// The readable previews the server makes of a submission for the reviewer,
// built when the submission arrives; the developer list hands them out as
// they are (a seeded submission carries its own, or none: the console then
// shows its payload).
import { englishOf } from './vendor.mjs';

// The fields of a model's information change, by name, as the review shows them.
export const INFO_LABELS = {
  name: '名称', shortName: '机型', summary: '简介', order: '排序', icon: '图标', manual: '说明书',
  specs: '规格参数', productLayout: '产品页排版', i18n: '英文译文',
};
const SHOWN_FIELDS = ['name', 'shortName', 'summary', 'order', 'icon', 'manual'];

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A change of a model's information: each field before and after, the
// English texts one by one, and the specs and product page as submitted.
export function modelInfoPreview(model, patch) {
  const fields = [];
  for (const key of SHOWN_FIELDS) {
    if (Object.hasOwn(patch, key)) fields.push({ label: INFO_LABELS[key], before: model[key] ?? '', after: patch[key] });
  }
  const en = englishOf(model);
  for (const [source, english] of Object.entries(patch.i18n ?? {})) {
    fields.push({ label: `英文 · ${source}`, before: Object.hasOwn(en, source) ? en[source] : '', after: english });
  }
  return {
    type: 'model_info',
    fields,
    ...(Array.isArray(patch.specs) ? { specsAfter: patch.specs } : {}),
    ...(Array.isArray(patch.productLayout) ? { layoutAfter: patch.productLayout } : {}),
  };
}

// A new model as requested.
export function modelNewPreview(fields) {
  return {
    type: 'model_new',
    fields: [
      { label: '机型 id', after: fields.id }, { label: '名称', after: fields.name },
      { label: '简称', after: fields.shortName }, { label: '简介', after: fields.summary },
      { label: '参考模板', after: fields.templateSourceId || '不复制模板' },
    ],
  };
}

// A new or changed recipe: its variants and their parameters.
export function recipePreview(payload) {
  return {
    type: 'recipe',
    variants: Array.isArray(payload?.variants) ? payload.variants : [],
    params: isObject(payload?.params) ? payload.params : {},
  };
}
