// The model catalogue ("#dev/models"): every model in a tree of its
// manufacturers, with its template versions, firmware, factory package and
// devices, and the entries to the uploads, the flashing page and the
// template editor; and a model's configuration page ("#dev/config/<id>"),
// which gives a model without a template its first one, copied from
// another model.
import { api } from '../api.js';
import { esc } from '../ui.js';
import { comparedReads, runChange } from './change-run.js';
import { openFlashForModel } from './flash.js';
import { displayNameOf, mainTemplateOf, templateIdsOf } from './model-record.js';
import { openFirmwareUpload, openPackageUpload } from './model-uploads.js';
import { toastEnd, viewMoved } from './page-events.js';

export { displayNameOf, templateIdsOf };
export { openFirmwareUpload, openPackageUpload, packageVersionFromFilename, versionFromFilename } from './model-uploads.js';

const enc = encodeURIComponent;
const UNOWNED = { id: '—', name: '未归属厂商' };

const editorAddress = (modelId, templateId) => `#dev/config/${enc(modelId)}/edit/${enc(templateId)}`;
const makerName = (maker) => maker.name || maker.id;

// Manufacturers by name in Chinese collation, each with its models in the
// server's order; the ones without models are left out, and models whose
// manufacturer is not listed come last under "未归属厂商".
function groupModels(manufacturers, models) {
  const collator = new Intl.Collator('zh-CN');
  const sorted = [...manufacturers].sort((a, b) => collator.compare(makerName(a), makerName(b)));
  const groups = sorted
    .map((maker) => ({ id: maker.id, name: makerName(maker), models: models.filter((m) => m.manufacturerId === maker.id) }))
    .filter((group) => group.models.length);
  const listed = new Set(manufacturers.map((m) => m.id));
  const unowned = models.filter((m) => !listed.has(m.manufacturerId));
  if (unowned.length) groups.push({ ...UNOWNED, models: unowned });
  return groups;
}

function devicesText(devices) {
  if (!devices.length) return '—';
  const names = devices.slice(0, 2).map((d) => d.name || d.deviceId);
  return names.join('、') + (devices.length > 2 ? ' 等' : '');
}

function modelRowHtml(model, { versions, devices }) {
  const known = templateIdsOf(model).filter((id) => versions.has(id)).map((id) => `M${versions.get(id)}`);
  const template = mainTemplateOf(model);
  const id = esc(model.id);
  const editButton = template
    ? `<button class="btn primary" data-act="edit" data-model="${id}" data-template="${esc(template)}">编辑模板</button>`
    : `<button class="btn" data-act="create" data-model="${id}">建模板</button>`;
  return `<div class="model-row">
    <div class="model-main"><strong>${esc(displayNameOf(model))}</strong><span class="mono muted">${id}</span></div>
    <div class="model-meta muted">
      <div>模板：${esc(known.join(' / ') || '—')}</div>
      <div>OTA ${esc(model.otaVersion ? `v${model.otaVersion}` : '—')} · 烧录包 ${esc(model.packageVersion ? `v${model.packageVersion}` : '—')}</div>
    </div>
    <div class="model-devices" title="${esc(devices.map((d) => d.deviceId).join(' '))}">
      <div>设备 ${devices.length} 台</div>
      <div class="muted">${esc(devicesText(devices))}</div>
    </div>
    <div class="row-actions">
      <button class="btn" data-act="firmware" data-model="${id}">上传固件</button>
      <button class="btn" data-act="package" data-model="${id}">上传烧录包</button>
      <button class="btn" data-act="flash" data-model="${id}">烧录</button>
      ${editButton}
    </div>
  </div>`;
}

function groupHtml(group, open, context) {
  const rows = group.models.map((model) => modelRowHtml(model, {
    versions: context.versions, devices: context.devicesByModel.get(model.id) ?? [],
  })).join('');
  return `<section class="vendor-group${open ? ' is-open' : ''}" data-group="${esc(group.id)}">
    <button class="vendor-head" data-vendor="${esc(group.id)}">
      <span class="chevron">▸</span><strong>${esc(group.name)}</strong><span class="mono muted">${esc(group.id)}</span>
      <span class="muted">${esc(`${group.models.length} 个机型`)}</span>
    </button>
    <div class="vendor-body${open ? '' : ' hidden'}">${rows}</div>
  </section>`;
}

const listOf = (reply, key) => (Array.isArray(reply?.[key]) ? reply[key] : []);

// An accordion: at most one group open.
function toggleGroup(root, group) {
  const opening = !group.classList.contains('is-open');
  for (const each of root.querySelectorAll('.vendor-group')) {
    const open = opening && each === group;
    each.classList.toggle('is-open', open);
    each.querySelector('.vendor-body').classList.toggle('hidden', !open);
  }
}

// Draws a page again after a change, unless the user has left it; a failed
// redraw takes the page's place, as a failed first draw does.
async function redraw(main, draw) {
  if (!main.isConnected) return;
  try {
    await draw();
  } catch (err) {
    main.innerHTML = `<div class="empty">${esc(err?.message || String(err))}</div>`;
  }
}

function bindCatalogue(main, root, models, mode) {
  const byId = new Map(models.map((m) => [m.id, m]));
  let dialogOpen = false; // a second click while a dialog opens opens no second one
  root.addEventListener('click', async (event) => {
    const head = event.target.closest('[data-vendor]');
    if (head) {
      toggleGroup(root, head.closest('.vendor-group'));
      return;
    }
    const button = event.target.closest('[data-act]');
    if (!button) return;
    const { act, model: modelId, template } = button.dataset;
    if (act === 'firmware' || act === 'package') {
      if (dialogOpen) return;
      dialogOpen = true;
      const open = act === 'firmware' ? openFirmwareUpload : openPackageUpload;
      const reread = () => redraw(main, () => renderModelList(main, mode));
      const uploaded = await open(byId.get(modelId) ?? { id: modelId }, { rereadCatalogue: reread }).finally(() => { dialogOpen = false; });
      if (uploaded) await reread();
    } else if (act === 'flash') openFlashForModel(modelId);
    else if (act === 'edit') location.hash = editorAddress(modelId, template);
    else if (act === 'create') location.hash = `#dev/config/${enc(modelId)}`;
  });
}

export async function renderModelList(main, mode) {
  const [makersReply, modelsReply, templatesReply, devicesReply] = await Promise.all([
    api.get('/api/dev/manufacturers'), api.get('/api/dev/models'), api.get('/api/templates'), api.get('/api/dev/devices'),
  ]);
  const models = listOf(modelsReply, 'models');
  const groups = groupModels(listOf(makersReply, 'manufacturers'), models);
  const devicesByModel = new Map();
  for (const device of listOf(devicesReply, 'devices')) {
    if (!devicesByModel.has(device.modelId)) devicesByModel.set(device.modelId, []);
    devicesByModel.get(device.modelId).push(device);
  }
  const versions = new Map(listOf(templatesReply, 'templates').map((t) => [t.templateId, t.currentVersion]));
  const context = { versions, devicesByModel };
  const tree = groups.length
    ? `<div class="vendor-tree">${groups.map((g) => groupHtml(g, groups.length === 1, context)).join('')}</div>`
    : '<div class="empty">还没有能配置的机型</div>';
  // The handler lives on this page's own root, so a redraw replaces it.
  const root = document.createElement('div');
  root.innerHTML = '<h2>机型</h2><div class="page-hint">按厂商分组；机型行显示关联设备，点「编辑模板」直接进模板编辑器</div>' + tree;
  main.replaceChildren(root);
  bindCatalogue(main, root, models, mode);
}

function templateTableHtml(templates, { modelId, model, makerName: maker }) {
  const rows = templates.map((t) => `<tr>
    <td>${esc(maker)}</td>
    <td class="mono">${esc(model.manufacturerId ?? '')}</td>
    <td>${esc(displayNameOf(model))}</td>
    <td class="mono">${esc(model.id || modelId)}</td>
    <td class="mono">${esc(`M${t.currentVersion ?? ''}`)}</td>
    <td><button class="btn primary" data-act="edit" data-template="${esc(t.templateId)}">编辑</button></td>
  </tr>`).join('');
  return `<table><thead><tr><th>厂商</th><th>厂商 ID</th><th>名称</th><th>机型</th><th>版本</th><th>编辑</th></tr></thead><tbody>${rows}</tbody></table>`;
}

function copyControlHtml(sources) {
  const lead = '<span class="muted">这个机型还没有模板。可以从其它机型复制一套作为 1.0：</span>';
  if (!sources.length) return `<div class="template-create">${lead}<span class="muted">没有可复制的机型</span></div>`;
  const options = sources.map((m) => `<option value="${esc(m.id)}">${esc(displayNameOf(m))}</option>`).join('');
  return `<div class="template-create">${lead}<select data-field="source" aria-label="复制来源机型">${options}</select>`
    + '<button class="btn primary" data-act="copy">复制并创建</button></div>';
}

// "复制并创建": the server copies the chosen model's template as M0.0.0.
async function copyTemplate(main, root, button, modelId) {
  const source = root.querySelector('[data-field="source"]').value;
  const result = await runChange({
    key: `template-create:${modelId}`,
    button,
    input: source,
    name: `建模板（复制 ${source}）`,
    send: () => api.post(`/api/dev/models/${enc(modelId)}/templates`, { sourceModelId: source }),
    // Made by this change: the model had no template just before it.
    ...comparedReads(
      async () => listOf(await api.get(`/api/dev/models/${enc(modelId)}/bundle`), 'templates').length,
      (before, after) => before === 0 && after > 0,
    ),
    alreadyHeld: ['template_exists'],
  });
  toastEnd(result, { done: '模板已创建（M0.0.0）' });
  if (viewMoved(result)) await redraw(main, () => renderModelConfig(main, modelId));
}

function bindConfig(main, root, modelId) {
  root.addEventListener('click', (event) => {
    const button = event.target.closest('[data-act]');
    const act = button?.dataset.act;
    if (act === 'back') location.hash = '#dev/models';
    else if (act === 'edit') location.hash = editorAddress(modelId, button.dataset.template);
    else if (act === 'copy') copyTemplate(main, root, button, modelId);
  });
}

export async function renderModelConfig(main, modelId) {
  if (!modelId) throw new Error('缺少机型 id');
  const [bundle, modelsReply, makersReply] = await Promise.all([
    api.get(`/api/dev/models/${enc(modelId)}/bundle`), api.get('/api/dev/models'), api.get('/api/dev/manufacturers'),
  ]);
  const model = bundle?.model ?? {};
  const templates = listOf(bundle, 'templates');
  const maker = listOf(makersReply, 'manufacturers').find((m) => m.id === model.manufacturerId);
  const makerLabel = maker?.name || model.manufacturerId || '';
  const self = new Set([modelId, model.id]);
  const sources = listOf(modelsReply, 'models').filter((m) => !self.has(m.id) && Array.isArray(m.templateIds) && m.templateIds.length);

  const root = document.createElement('div');
  root.innerHTML = '<div class="toolbar config-head"><button class="btn" data-act="back">← 机型</button></div>'
    + '<div class="card section">'
    + `<div class="section-title">模板<span class="muted">${esc(`（${templates.length}）`)}</span></div>`
    + (templates.length ? templateTableHtml(templates, { modelId, model, makerName: makerLabel }) : copyControlHtml(sources))
    + '</div>';
  main.replaceChildren(root);
  bindConfig(main, root, modelId);
}
