// Default answers of the chat-completions stand-in: for each of the three
// assistants a small, valid change of the document the client sent, so every
// AI pane shows a proposal without a real service. The document is
// recognised by the message that follows the system prompt; anything else
// gets a chat answer.
import { nextVersion } from '../../../src/js/template-schema.js';

const TEMPLATE_HEAD = '当前完整模板 JSON：\n';
const LAYOUT_HEAD = '当前卡片数组：\n';
const LAYOUT_SPECS = '\n\n旧机型参数（只读，只用于把 specs 卡片转成参数卡）：\n';
const RECIPE_HEAD = '当前配方：\n';
const RECIPE_SPEC = '\n\n模板结构（供检查字段）：\n';
const MAX_CARDS = 40;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const filledText = (v) => typeof v === 'string' && v.trim() !== '';
const parse = (text) => {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};
const proposal = (reply, key, value) => JSON.stringify({ reply, [key]: value });

// One control's label changed and the version raised.
function templateAnswer(text) {
  const template = parse(text);
  const controls = isObject(template) && Array.isArray(template.controls) ? template.controls : [];
  const target = controls.find((c) => isObject(c) && filledText(c.label)) ?? controls.find(isObject);
  if (!target) return '这个模板还没有控件；告诉我要加什么控件，我再改。';
  const before = filledText(target.label) ? target.label : String(target.id ?? '');
  target.label = `${before}（AI 建议）`;
  template.templateVersion = nextVersion(template.templateVersion);
  return proposal(`把「${before}」的标签改成了「${target.label}」`, 'template', template);
}

// The first titled custom card renamed, else a small intro card added.
function layoutAnswer(text) {
  const layout = parse(text.split(LAYOUT_SPECS)[0]);
  if (!Array.isArray(layout)) return '没看懂当前的卡片数组，先检查一下设计 JSON。';
  const card = layout.find((c) => isObject(c) && c.type === 'custom' && filledText(c.title));
  if (card) {
    const before = card.title;
    card.title = `${before}（新）`;
    return proposal(`把卡片「${before}」的标题改成了「${card.title}」`, 'layout', layout);
  }
  if (layout.length >= MAX_CARDS) return '卡片已经到上限（40 张）了，先删掉几张再让我加。';
  layout.push({ type: 'custom', title: '产品亮点', body: '这张简介卡片是 AI 助手加的示例，可以直接改。' });
  return proposal('在最后加了一张「产品亮点」简介卡片', 'layout', layout);
}

// A number field's value moved by one step, kept within the field's limits;
// the segment count is left alone, since the segment list must match it.
function nudge(field, value) {
  const min = Number.isFinite(field.min) ? field.min : -Infinity;
  const max = Number.isFinite(field.max) ? field.max : Infinity;
  for (const next of [value + 1, value - 1]) {
    if (next >= min && next <= max) return next;
  }
  return null;
}

function numberFields(fields, countKey) {
  return (Array.isArray(fields) ? fields : [])
    .filter((f) => isObject(f) && typeof f.key === 'string' && f.key !== countKey && f.type !== 'enum');
}

// One value of the first variant that has one changed within its limits.
function recipeAnswer(text) {
  const [recipeText, specText = '{}'] = text.split(RECIPE_SPEC);
  const recipe = parse(recipeText);
  const spec = parse(specText);
  if (!isObject(recipe) || !Array.isArray(recipe.variants) || !isObject(recipe.params)) {
    return '没看懂当前配方，先检查一下配方的档位和参数。';
  }
  const countKey = spec?.segments?.countKey;
  const header = numberFields(spec?.header, countKey);
  const segment = numberFields(spec?.segments?.fields, countKey);
  for (const variant of recipe.variants) {
    const params = recipe.params[variant];
    if (!isObject(params)) continue;
    const places = [
      ...header.map((field) => [field, params, field.label || field.key]),
      ...segment.flatMap((field) => (Array.isArray(params.segments) ? params.segments : [])
        .map((seg, i) => [field, seg, `第 ${i + 1} 段${field.label || field.key}`])),
    ];
    for (const [field, holder, name] of places) {
      if (!isObject(holder) || typeof holder[field.key] !== 'number') continue;
      const value = nudge(field, holder[field.key]);
      if (value === null) continue;
      const before = holder[field.key];
      holder[field.key] = value;
      const json = { variants: recipe.variants, params: recipe.params, variantHints: isObject(recipe.variantHints) ? recipe.variantHints : {} };
      return proposal(`把「${variant}」的${name}从 ${before} 改成了 ${value}`, 'json', json);
    }
  }
  return '这个配方里没有能在范围内调整的数值参数。';
}

// The answer text for a chat request's messages.
export function defaultAnswer(messages) {
  const list = Array.isArray(messages) ? messages : [];
  const doc = typeof list[1]?.content === 'string' ? list[1].content : '';
  if (doc.startsWith(TEMPLATE_HEAD)) return templateAnswer(doc.slice(TEMPLATE_HEAD.length));
  if (doc.startsWith(LAYOUT_HEAD)) return layoutAnswer(doc.slice(LAYOUT_HEAD.length));
  if (doc.startsWith(RECIPE_HEAD)) return recipeAnswer(doc.slice(RECIPE_HEAD.length));
  const last = list.at(-1)?.content;
  return `（演示用 AI 服务）收到：${typeof last === 'string' ? last : ''}`;
}
