// A vendor model's three screens: the bundle they load, the context built
// from it, the shared header, and the hand-over to the screen itself.
import { api } from '../api.js';
import { esc, toast } from '../ui.js';
import { renderProductDesigner } from './product-designer.js';
import { renderTitleScreen } from './vendor-title.js';
import { modelHash, modelPath } from './vendor-paths.js';
import { renderVendorRecipes } from './vendor-recipes.js';

const SCREEN_BUTTONS = [['title', '标题'], ['detail', '详情'], ['recipes', '配方']];
const SECTION_NAMES = ['specs', 'media', 'recipes'];

const isObject = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);
const listOf = (value) => (Array.isArray(value) ? value : []);

// What the vendor may edit on this model: the template's declaration, else
// the defaults; only the names the console knows stay.
function vendorSections(template) {
  const declared = template?.vendorConfig?.sections;
  const names = Array.isArray(declared)
    ? declared
    : ['specs', 'media', ...(isObject(template?.recipe) ? ['recipes'] : [])];
  return names.filter((name) => SECTION_NAMES.includes(name));
}

export function buildContext(bundle) {
  const data = isObject(bundle) ? bundle : {};
  const model = isObject(data.model) ? data.model : {};
  const template = isObject(data.template) ? data.template : null;
  const sections = vendorSections(template);
  return {
    data,
    model,
    template,
    manufacturer: isObject(data.manufacturer) ? data.manufacturer : null,
    recipes: listOf(data.recipes),
    firmware: listOf(data.firmware),
    recipeCategories: listOf(data.recipeCategories),
    assets: listOf(model.assets),
    sections,
    has: (name) => sections.includes(name),
  };
}

function headerFacts(ctx) {
  const facts = [];
  const version = ctx.template?.templateVersion;
  facts.push(ctx.template ? `模板：M${version === undefined || version === null || version === '' ? '?' : version}` : '模板：未发布');
  const firmware = ctx.firmware[0]?.version;
  facts.push(`固件：${firmware === undefined || firmware === null || firmware === '' ? '无' : firmware}`);
  if (ctx.has('recipes')) facts.push(`配方：${ctx.recipes.length} 个`);
  if (ctx.has('media')) facts.push(`图片/视频：${ctx.assets.length} 个`);
  return facts;
}

export function modelHeader(modelId, ctx, active) {
  const name = ctx.model.name || modelId;
  const buttons = SCREEN_BUTTONS.map(([screen, label]) => (
    `<button class="btn lg${screen === active ? ' primary' : ''}" data-vh-screen="${esc(screen)}">${esc(label)}</button>`
  )).join('');
  return '<div class="vm-header">'
    + '<div class="vm-head"><button class="btn" data-vh-back>← 机型列表</button>'
    + `<h2>${esc(name)} <span class="muted mono">${esc(modelId)}</span></h2>`
    + `<span class="grow"></span>${buttons}</div>`
    + `<div class="vm-facts muted">${headerFacts(ctx).map((fact) => `<span>${esc(fact)}</span>`).join('')}</div>`
    + '</div>';
}

export function bindHeader(element, modelId) {
  element.querySelector('[data-vh-back]')?.addEventListener('click', () => { location.hash = '#vendor/models'; });
  for (const button of element.querySelectorAll('[data-vh-screen]')) {
    button.addEventListener('click', () => { location.hash = modelHash(modelId, button.dataset.vhScreen); });
  }
}

export async function renderModelScreen(main, modelId, screen) {
  const ctx = buildContext(await api.get(`${modelPath(modelId)}/bundle`));
  if (!main.isConnected) return;
  if (!ctx.model.id) toast('机型数据不完整', 'err');
  const options = { header: modelHeader(modelId, ctx, screen), bindHeader: (element) => bindHeader(element, modelId) };
  if (screen === 'detail') renderProductDesigner(main, modelId, ctx, options);
  else if (screen === 'recipes') renderVendorRecipes(main, modelId, ctx, options);
  else renderTitleScreen(main, modelId, ctx, options);
}
