// The template editor: one device UI template of a model as JSON, with the
// lines added since opening on a green ground, a live phone preview fed with
// demo device states, the AI assistant, and publishing a new version.
//
// Everything reads the working copy, never the text area: typing marks the
// text pending, and the text becomes the working copy once it parses.
// Drawing the editor again (after a publish) starts from the server's data.
import { api } from '../api.js';
import { STATE_PRESETS } from '../template-presets.js';
import { validateTemplate } from '../template-schema.js';
import {
  compactJson, isPlainObject, openingCopy, parseTemplateText, prettyJson, previewMessage,
} from '../template-working-copy.js';
import { sameJson } from '../same-json.js';
import { confirmDialog, esc, toast } from '../ui.js';
import { comparedReads, runChange } from './change-run.js';
import { paintAddedLines, syncLayerScroll } from './json-highlight.js';
import { displayNameOf } from './model-record.js';
import { endLine, messageOf, toastEnd } from './page-events.js';
import { previewLink } from './preview-link.js';
import { startTemplateAiPane, templateAiPaneHtml } from './template-ai-pane.js';

const HIGHLIGHT_MS = 120;
const PARSE_MS = 300;
const PREVIEW_MS = 150;
const READY = 'halvesta-preview-ready';
const RENDER_ERROR = 'halvesta-preview-error';

const enc = encodeURIComponent;
// The handlers an editor bound on its main element, removed when the editor
// is drawn there again.
const boundOn = new WeakMap();

const options = (pairs) => pairs.map(([value, label]) => `<option value="${esc(value)}">${esc(label)}</option>`).join('');

function headHtml(model, modelId, makerName, entry) {
  const makerId = model.manufacturerId ? String(model.manufacturerId) : '';
  const maker = makerId
    ? `<b>${esc(makerName || makerId)}</b><span class="mono muted">${esc(makerId)}</span><span class="muted">·</span>`
    : '';
  return '<div class="json-head"><div class="tpl-meta">'
    + `<div class="tpl-meta-line">${maker}<b>${esc(displayNameOf({ ...model, id: model.id ?? modelId }))}</b></div>`
    + `<div class="tpl-meta-line muted"><span class="mono">${esc(model.id ?? modelId)}</span><span>·</span>`
    + `<span>版本 M${esc(entry.currentVersion)}</span></div></div>`
    + '<span class="grow"></span><span id="tpl-dirty" class="muted">无改动</span></div>';
}

function layoutHtml(head) {
  const presets = Object.entries(STATE_PRESETS).map(([name, preset]) => [name, preset.label]);
  return '<div class="editor"><div class="preview-pane"><div class="preview-bar">'
    + `<select id="pv-state" title="设备状态" aria-label="设备状态">${options(presets)}</select>`
    + `<select id="pv-theme" title="深浅色" aria-label="深浅色">${options([['dark', '深色'], ['light', '浅色']])}</select>`
    + `<select id="pv-locale" title="语言" aria-label="语言">${options([['zh-CN', '中文'], ['en', 'English']])}</select></div>`
    + '<div class="phone"><iframe id="pv-frame" src="preview/index.html" title="模板预览"></iframe></div></div>'
    + `<div class="editor-main">${head}<div class="json-wrap">`
    + '<pre class="json-highlight" id="json-highlight" aria-hidden="true"></pre>'
    + '<textarea class="json-editor" id="tpl-json" aria-label="模板 JSON" spellcheck="false" wrap="off" autocomplete="off"></textarea></div>'
    + '<div class="editor-status" id="tpl-status"></div></div>'
    + '<div class="ai-pane"><div class="ai-actions"><button class="btn" id="tpl-back">← 机型</button>'
    + '<span class="grow"></span><button class="btn" id="tpl-reset">丢弃</button>'
    + `<button class="btn primary" id="tpl-publish">发布</button></div>${templateAiPaneHtml()}</div></div>`;
}

async function loadEditorData(modelId) {
  const [bundle, manufacturers] = await Promise.all([
    api.get(`/api/dev/models/${enc(modelId)}/bundle`),
    // Without the list the head shows the manufacturer id; the editor opens anyway.
    api.get('/api/dev/manufacturers').then((r) => (Array.isArray(r?.manufacturers) ? r.manufacturers : []), () => []),
  ]);
  return { bundle, manufacturers };
}

export async function renderTemplateEditor(main, modelId, templateId) {
  main.innerHTML = '<div class="empty">加载中…</div>';
  const { bundle, manufacturers } = await loadEditorData(modelId);
  const templates = Array.isArray(bundle?.templates) ? bundle.templates : [];
  const entry = templates.find((t) => t?.templateId === templateId);
  if (!entry) throw new Error(`这个机型没有模板 ${templateId}`);
  // Overtaken by another page while loading: draw and bind nothing.
  if (!main.isConnected) return;
  const model = isPlainObject(bundle.model) ? bundle.model : {};
  const makerName = manufacturers.find((m) => m?.id === model.manufacturerId)?.name;

  boundOn.get(main)?.abort();
  const bindings = new AbortController();
  boundOn.set(main, bindings);
  main.innerHTML = layoutHtml(headHtml(model, modelId, makerName, entry));
  const $ = (id) => main.querySelector(`#${id}`);
  const el = {
    state: $('pv-state'), theme: $('pv-theme'), locale: $('pv-locale'), frame: $('pv-frame'),
    dirty: $('tpl-dirty'), layer: $('json-highlight'), text: $('tpl-json'), status: $('tpl-status'),
    reset: $('tpl-reset'), publish: $('tpl-publish'),
  };

  let working = openingCopy(entry);
  const baselineCompact = compactJson(working);
  const baselinePretty = prettyJson(working);
  let textPending = false;
  let publishing = false;
  let highlightTimer = null;
  let parseTimer = null;

  const alive = () => main.isConnected && main.contains(el.frame);

  function setStatus(text, tone = '') {
    el.status.textContent = text;
    el.status.className = tone ? `editor-status ${tone}` : 'editor-status';
  }

  function updateDirty() {
    const dirty = compactJson(working) !== baselineCompact;
    el.dirty.textContent = dirty ? '有未发布改动' : '无改动';
    el.dirty.className = dirty ? 'warn-text' : 'muted';
  }

  const paintHighlight = () => paintAddedLines(el.layer, baselinePretty, el.text);

  const link = previewLink({
    frame: el.frame,
    readyType: READY,
    delayMs: PREVIEW_MS,
    alive,
    build: () => previewMessage({
      template: working, bundle, presetName: el.state.value, theme: el.theme.value, locale: el.locale.value,
    }),
    onMessage(data) {
      if (data.type === RENDER_ERROR) setStatus(`预览渲染失败：${data.message ?? ''}`, 'err');
    },
  });

  let ai = null;

  function refill() {
    clearTimeout(highlightTimer);
    clearTimeout(parseTimer);
    el.text.value = prettyJson(working);
    textPending = false;
    paintHighlight();
    ai?.updateMeter();
    updateDirty();
  }

  // The text becomes the working copy when it parses; otherwise the last
  // good copy stays, and the status line says why.
  function applyJson() {
    clearTimeout(parseTimer);
    const parsed = parseTemplateText(el.text.value);
    if (parsed.error) {
      setStatus(parsed.error, 'err');
      return false;
    }
    working = parsed.template;
    textPending = false;
    setStatus('');
    updateDirty();
    link.schedule();
    ai?.updateMeter();
    return true;
  }

  function replaceWorking(template) {
    working = template;
    refill();
    link.schedule();
  }

  function setPublishing(on) {
    publishing = on;
    el.publish.disabled = on;
    el.reset.disabled = on;
    // What is typed while the version goes out would be dropped by the redraw.
    el.text.readOnly = on;
    ai.setSendBlocked(on);
  }

  async function discard() {
    const ok = await confirmDialog({
      title: '丢弃改动', message: '丢弃所有未发布的改动，回到当前发布版？', okText: '丢弃', danger: true,
    });
    if (!ok || !alive() || publishing) return;
    ai.discard();
    working = openingCopy(entry);
    refill();
    setStatus('');
    link.schedule();
  }

  async function publish() {
    if (ai.busy()) {
      toast('AI 正在回复，等它结束再发布', 'err');
      return;
    }
    if (ai.proposalOpen()) {
      toast('先确认或取消上方的 AI 修改预览', 'err');
      return;
    }
    if (textPending && !applyJson()) return;
    const problems = validateTemplate(working, entry.templateId, entry.currentVersion);
    if (problems.length) {
      setStatus(`模板没问题之前不能发布：${problems.join('；')}`, 'err');
      toast(`模板还有 ${problems.length} 处问题`, 'err');
      return;
    }
    const version = working.templateVersion;
    const ok = await confirmDialog({
      title: '发布模板',
      message: `发布 ${entry.templateId} M${version}？\n\n发布后设备下一次打开详情页就会用新版（App 本地模板缓存会重新拉取）。`,
      okText: '发布',
    });
    if (!ok || !alive() || publishing) return;
    setPublishing(true);
    const template = working;
    const result = await runChange({
      key: `template-publish:${modelId}:${entry.templateId}`,
      button: el.publish,
      input: template,
      name: `发布 ${entry.templateId} M${version}`,
      send: () => api.post(`/api/dev/models/${enc(modelId)}/templates/${enc(entry.templateId)}/versions`, { template }),
      // Published by this change, the version sent is the template's current
      // one, as it was sent, and was not just before.
      ...comparedReads(async () => {
        const now = await api.get(`/api/dev/models/${enc(modelId)}/bundle`);
        return (Array.isArray(now?.templates) ? now.templates : []).find((t) => t?.templateId === entry.templateId);
      }, (before, after) => before?.currentVersion !== version && after?.currentVersion === version && sameJson(after.content, template)),
    });
    const done = `已发布 M${version}`;
    if (!toastEnd(result, { done })) {
      setPublishing(false);
      const line = endLine(result, { done, label: '发布' });
      if (line) setStatus(...line);
      return;
    }
    if (!main.isConnected) return;
    try {
      await renderTemplateEditor(main, modelId, templateId);
    } catch (err) {
      // The version is out; only reading the editor again failed.
      main.innerHTML = `<div class="empty">${esc(`已发布 M${version}，但重新打开编辑器失败：${messageOf(err, String(err))}`)}</div>`;
    }
  }

  const { signal } = bindings;
  main.addEventListener('click', (event) => {
    const id = event.target.closest('button[id]')?.id;
    if (id === 'tpl-back') location.hash = '#dev/models';
    else if (id === 'tpl-reset') discard();
    else if (id === 'tpl-publish') publish();
  }, { signal });
  main.addEventListener('input', (event) => {
    if (event.target !== el.text) return;
    textPending = true;
    clearTimeout(highlightTimer);
    highlightTimer = setTimeout(paintHighlight, HIGHLIGHT_MS);
    clearTimeout(parseTimer);
    parseTimer = setTimeout(() => { if (textPending) applyJson(); }, PARSE_MS);
  }, { signal });
  el.text.addEventListener('scroll', () => syncLayerScroll(el.layer, el.text));
  for (const select of [el.state, el.theme, el.locale]) select.addEventListener('change', () => link.schedule());

  const previous = window.__tplPreviewCleanup;
  if (typeof previous === 'function') previous();
  window.__tplPreviewCleanup = () => {
    link.cleanup();
    clearTimeout(highlightTimer);
    clearTimeout(parseTimer);
  };

  ai = startTemplateAiPane(main.querySelector('.ai-pane'), {
    working: () => working,
    textPending: () => textPending,
    applyJson,
    replaceWorking,
    setStatus,
    refreshPreview() {
      link.sendNow();
      link.schedule();
    },
    alive,
    publishing: () => publishing,
  });
  refill();
}
