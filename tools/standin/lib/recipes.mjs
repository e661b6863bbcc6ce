// A vendor's cloud recipes and recipe categories as the recipe routes and
// the approval effects see them. Recipes belong to one model; categories
// to the manufacturer, shared by all its models.
//   recipes          [{id, modelId, name, categoryId, variants, params,
//                      variantHints, baseVersion}]
//   recipeCategories [{id, manufacturerId, name, order}]
import { fail } from './replies.mjs';
import { listOf } from './vendor.mjs';

const ID_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;
const MAX_NAME = 60;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export const recipeOf = (db, modelId, recipeId) => listOf(db, 'recipes').find((r) => r.modelId === modelId && r.id === recipeId);

export const categoriesOf = (db, manufacturerId) => listOf(db, 'recipeCategories').filter((c) => c.manufacturerId === manufacturerId);

export const categoryOf = (db, manufacturerId, categoryId) => categoriesOf(db, manufacturerId).find((c) => c.id === categoryId);

// A new category at the end of the manufacturer's order.
export function addCategory(db, manufacturerId, name) {
  const all = listOf(db, 'recipeCategories');
  let n = all.length + 1;
  while (all.some((c) => c.id === `cat-${n}`)) n += 1;
  const order = Math.max(0, ...categoriesOf(db, manufacturerId).map((c) => Number(c.order) || 0)) + 1;
  const category = { id: `cat-${n}`, manufacturerId, name, order };
  all.push(category);
  return category;
}

export const publicCategory = ({ manufacturerId, ...rest }) => rest;

function text(body, key, what) {
  const value = body[key] ?? '';
  if (typeof value !== 'string') throw fail(400, `${what}要是文本`, 'bad_field');
  return value.trim();
}

export function checkedName(body, what = '配方名称') {
  const name = text(body, 'name', what);
  if (!name) throw fail(400, `${what}不能为空`, 'empty_name');
  if (name.length > MAX_NAME) throw fail(400, `${what}太长了（最多 ${MAX_NAME} 个字）`, 'bad_field');
  return name;
}

export function checkedRecipeId(body) {
  const id = text(body, 'id', '配方 id');
  if (!id) throw fail(400, '配方 id 必填', 'missing_recipe_id');
  if (!ID_PATTERN.test(id)) throw fail(400, '配方 id 只能用英文字母、数字、- 和 _（最多 64 个）', 'bad_recipe_id');
  return id;
}

export function checkedCategoryId(body) {
  return text(body, 'categoryId', '分类');
}

export function checkedCategoryName(body) {
  return text(body, 'categoryName', '新分类名称');
}

// The variants, their parameters and descriptions, one parameter object
// per variant; descriptions of names that are no variants are not kept.
export function checkedContent(body) {
  const { variants, params } = body;
  if (!Array.isArray(variants) || !variants.length) throw fail(400, '至少填一个档位', 'bad_variants');
  if (!variants.every((v) => typeof v === 'string' && v.trim() !== '')) throw fail(400, '档位名称不能为空', 'bad_variants');
  if (new Set(variants.map((v) => v.trim())).size !== variants.length) throw fail(400, '档位名称不能重复', 'bad_variants');
  if (!isObject(params)) throw fail(400, '参数必须是一个对象（档位 → 参数）', 'bad_params');
  const keys = Object.keys(params);
  if (keys.length !== variants.length || !variants.every((v) => Object.hasOwn(params, v) && isObject(params[v]))) {
    throw fail(400, '档位与参数的键必须一一对应', 'bad_params');
  }
  for (const v of variants) {
    if (Object.hasOwn(params[v], 'segments') && !Array.isArray(params[v].segments)) throw fail(400, `「${v}」的 segments 要是数组`, 'bad_params');
  }
  const hints = body.variantHints ?? {};
  if (!isObject(hints) || !Object.values(hints).every((h) => typeof h === 'string')) {
    throw fail(400, '档位说明要是「档位 → 文字」的表', 'bad_hints');
  }
  const variantHints = Object.fromEntries(Object.entries(hints).filter(([v]) => variants.includes(v)));
  return structuredClone({ variants, params, variantHints });
}

export function checkedEnglish(body) {
  if (!Object.hasOwn(body, 'i18n')) return {};
  const { i18n } = body;
  if (!isObject(i18n) || !Object.values(i18n).every((v) => typeof v === 'string')) {
    throw fail(400, '英文译文要是「中文 → 英文」的文本表', 'bad_i18n');
  }
  return Object.keys(i18n).length ? { i18n: structuredClone(i18n) } : {};
}
