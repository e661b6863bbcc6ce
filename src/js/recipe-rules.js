// Rules of a cloud recipe's draft: the template's recipe section as the form
// reads it, the variants and their parameters, the numbers a cell may store,
// the segment list that follows the segment count, and the check before
// anything is sent. Pure: no page, no server.
//
// Keys come from data (variant names typed by the vendor, field keys from
// the template), so they are read and written as own properties only: a
// variant named "__proto__" is a variant like any other.

export const SEGMENTS_KEY = 'segments';
const SEGMENT_LABEL = '段';
const VARIANT_PREFIX = '档位';
// A segment count beyond this is bad data; the form never draws more rows.
export const MAX_SEGMENTS = 100;

export const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
export const copyOf = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));
export const textOf = (value) => (value === undefined || value === null ? '' : String(value));

export const getOwn = (object, key) => (isPlainObject(object) && Object.hasOwn(object, key) ? object[key] : undefined);

export function setOwn(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

const fieldsOf = (list) => (Array.isArray(list) ? list.filter((f) => isPlainObject(f) && typeof f.key === 'string' && f.key !== '') : []);

// The recipe section's members the form draws; a missing section counts as an empty one.
export function readSpec(spec) {
  const segments = isPlainObject(spec?.segments) ? spec.segments : {};
  return {
    header: fieldsOf(spec?.header),
    fields: fieldsOf(segments.fields),
    countKey: typeof segments.countKey === 'string' ? segments.countKey : '',
    label: typeof segments.label === 'string' && segments.label !== '' ? segments.label : SEGMENT_LABEL,
  };
}

// A field's caption: its label (or key) and its unit in full-width brackets.
export function fieldCaption(field) {
  const label = textOf(field.label) || field.key;
  return field.unit ? `${label}（${field.unit}）` : label;
}

export const isEnum = (field) => field.type === 'enum';
export const enumOptions = (field) => (Array.isArray(field.options) ? field.options.filter(isPlainObject) : []);

// The number a number cell stores, or null to keep the previous value.
export function clampNumber(field, raw) {
  if (raw === undefined || raw === null || String(raw).trim() === '') return null;
  let n = Number(raw);
  if (!Number.isFinite(n)) return null;
  if (field?.type === 'int') n = Math.floor(n + 0.5);
  if (Number.isFinite(field?.min) && n < field.min) n = field.min;
  if (Number.isFinite(field?.max) && n > field.max) n = field.max;
  return n;
}

export function segmentCount(params, spec) {
  const count = spec.countKey ? getOwn(params, spec.countKey) : undefined;
  if (typeof count !== 'number' || !Number.isFinite(count) || count <= 0) return 0;
  return Math.min(Math.floor(count), MAX_SEGMENTS);
}

// The variant's segment list made exactly as long as its count: empty
// segments appended, the ones past the count dropped.
export function ensureSegments(params, spec) {
  const count = segmentCount(params, spec);
  const list = Array.isArray(getOwn(params, SEGMENTS_KEY)) ? getOwn(params, SEGMENTS_KEY) : [];
  const segments = list.slice(0, count).map((seg) => (isPlainObject(seg) ? seg : {}));
  while (segments.length < count) segments.push({});
  setOwn(params, SEGMENTS_KEY, segments);
  return segments;
}

// "档位" and the next free number.
export function uniqueVariantName(variants) {
  let n = variants.length + 1;
  while (variants.includes(`${VARIANT_PREFIX}${n}`)) n += 1;
  return `${VARIANT_PREFIX}${n}`;
}

// The first reason the variants and their parameters do not fit, or ''.
export function variantKeysError(variants, params) {
  if (!Array.isArray(variants) || !variants.length) return '至少填一个档位';
  const names = variants.map((v) => textOf(v).trim());
  if (names.some((n) => n === '')) return '档位名称不能为空';
  if (new Set(names).size !== names.length) return '档位名称不能重复';
  if (!isPlainObject(params)) return '参数必须是一个对象（档位 → 参数）';
  // Keys as stored may carry blanks around them, as the names do: both trimmed.
  const keys = new Set(Object.keys(params).map((key) => key.trim()));
  if (Object.keys(params).length !== names.length || names.some((n) => !keys.has(n))) return '档位与参数的键必须一一对应';
  return '';
}

// Each variant with a parameter object of its own.
function giveParams(draft) {
  for (const variant of draft.variants) {
    if (!isPlainObject(getOwn(draft.params, variant))) setOwn(draft.params, variant, {});
  }
}

// The draft of a loaded recipe: deep copies, a parameter object per variant
// and none for names that are not variants; without a category of its own
// it takes the first one of the list.
export function loadDraft(recipe, categories) {
  const params = isPlainObject(recipe?.params) ? copyOf(recipe.params) : {};
  const hints = isPlainObject(recipe?.variantHints) ? copyOf(recipe.variantHints) : {};
  const draft = {
    name: textOf(recipe?.name),
    categoryId: textOf(recipe?.categoryId) || textOf(categories[0]?.id),
    variants: Array.isArray(recipe?.variants) ? recipe.variants.map(textOf) : [],
    params,
    variantHints: hints,
  };
  for (const key of Object.keys(params)) {
    if (!draft.variants.includes(key)) delete params[key];
  }
  giveParams(draft);
  return draft;
}

// The new recipe form's draft.
export function freshDraft(categories) {
  const first = `${VARIANT_PREFIX}1`;
  const draft = { name: '', categoryId: textOf(categories[0]?.id), variants: [first], params: {}, variantHints: {} };
  giveParams(draft);
  return draft;
}

// Replaces the variants, parameters and descriptions, and the name and
// category when given; parameter entries of names that are no variants stay
// (the check before sending names them).
export function replaceValues(draft, values) {
  if (values.name !== undefined) draft.name = textOf(values.name);
  if (values.categoryId !== undefined) draft.categoryId = textOf(values.categoryId);
  draft.variants = Array.isArray(values.variants) ? values.variants.map(textOf) : [];
  draft.params = isPlainObject(values.params) ? copyOf(values.params) : {};
  draft.variantHints = isPlainObject(values.variantHints) ? copyOf(values.variantHints) : {};
  giveParams(draft);
}

// The copy of the draft that goes out, name trimmed.
export function draftValues(draft) {
  return {
    name: draft.name.trim(),
    categoryId: draft.categoryId,
    variants: [...draft.variants],
    params: copyOf(draft.params),
    variantHints: copyOf(draft.variantHints),
  };
}

// Renames a variant in place: its parameters and description move along,
// and so does its English text (recorded through `translate(key, text)`
// against `translated(key)`); the old name's text is removed only when no
// other variant of the model's recipes still bears that name (`inUse`).
// Gives {error} when refused, else {name} (the name it now has).
export function renameVariant(draft, from, to, { translated = () => '', translate = () => {}, inUse = () => false } = {}) {
  const name = textOf(to).trim();
  if (!name) return { error: '档位名称不能为空' };
  if (name === from) return { name };
  if (draft.variants.includes(name)) return { error: `档位已存在：${name}` };
  draft.variants = draft.variants.map((v) => (v === from ? name : v));
  setOwn(draft.params, name, getOwn(draft.params, from) ?? {});
  delete draft.params[from];
  if (Object.hasOwn(draft.variantHints, from)) {
    setOwn(draft.variantHints, name, draft.variantHints[from]);
    delete draft.variantHints[from];
  }
  const english = translated(from);
  if (english) {
    translate(name, english);
    if (!inUse(from)) translate(from, '');
  }
  return { name };
}

// Removes a variant with its parameters and description; its English text
// goes too unless another variant still bears the name.
export function removeVariant(draft, variant, { translated = () => '', translate = () => {}, inUse = () => false } = {}) {
  draft.variants = draft.variants.filter((v) => v !== variant);
  delete draft.params[variant];
  delete draft.variantHints[variant];
  if (translated(variant) && !inUse(variant)) translate(variant, '');
}

// The recipes in the screen's order: by id, in the default collation.
export const sortRecipes = (recipes) => [...recipes].sort((a, b) => textOf(a?.id).localeCompare(textOf(b?.id)));

// Categories by `order` (missing counts as 0); equal orders keep their sequence.
export const sortCategories = (categories) => [...categories].sort((a, b) => (Number(a?.order) || 0) - (Number(b?.order) || 0));
