// The template editor's AI assistant: chat, the context meter, and proposals
// shown as a line diff in a layer at the lower right of the window. A
// proposal changes nothing until it is confirmed; each confirmed one gets its
// own undo link. Publishing stays with the editor.
//
// The editor hands in what the pane may read and do:
//   { working(), textPending(), applyJson(), replaceWorking(template),
//     setStatus(text, tone), refreshPreview(), alive(), publishing() }
import { estimateTokens, fetchModelContext, loadApiKey, requestAi } from '../ai.js';
import { ChatHistory, KEEP_WHEN_NEAR, budgetVerdict, meterReading } from '../ai-context.js';
import { changeHunks, diffHtml } from '../json-diff.js';
import { compactJson, copyOf, prettyJson } from '../template-working-copy.js';
import { toast } from '../ui.js';
import { assistantHtml, createAssistant } from './ai-assistant.js';
import { diffFocus } from './diff-focus.js';

const INTRO = '可以正常聊天，也可以让它改模板；改模板会先给你看差异，确认后才生效。';
const PLACEHOLDER = '例如：把报警信息移到最上面，标题改成「报警状态」';

export function templateAiPaneHtml() {
  return assistantHtml({
    placeholder: PLACEHOLDER,
    meta: '<span class="ai-context" id="ai-context" title="粗略估算：当前模板 + 最近对话"></span>',
  })
    + '<div class="dev-ai-propose off" id="ai-preview">'
    + '<div class="ai-preview-head"><b>AI 修改</b><span class="muted">绿色 = 添加 · 红色 = 删除</span>'
    + '<span class="grow"></span><button class="btn" id="ai-preview-cancel">取消</button>'
    + '<button class="btn primary" id="ai-preview-confirm">确定</button></div>'
    + '<div class="ai-preview-reply" id="ai-preview-reply"></div>'
    + '<div class="ai-changes" id="ai-changes"></div>'
    + '<div class="diff-view" id="ai-preview-diff"></div></div>';
}

export function startTemplateAiPane(root, editor) {
  const history = new ChatHistory();
  let trimNoticed = false;
  let limit = 0;
  let limitLookups = 0;
  // {snapshot, proposed, instruction, reply} while the layer is open.
  let proposal = null;

  const pane = createAssistant(root, {
    intro: INTRO,
    onSend: send,
    onKeySaved: lookUpLimit,
    onModelChange: lookUpLimit,
  });
  const { el, log } = pane;
  const $ = (id) => root.querySelector(`#${id}`);
  const meterEl = $('ai-context');
  const layer = $('ai-preview');
  const replyEl = $('ai-preview-reply');
  const changesEl = $('ai-changes');
  const diffEl = $('ai-preview-diff');
  const changeFocus = diffFocus(diffEl, {
    onFocus(index) {
      for (const button of changesEl.querySelectorAll('.ai-change')) {
        button.classList.toggle('active', Number(button.dataset.change) === index);
      }
    },
  });

  function updateMeter() {
    const used = estimateTokens(`${compactJson(editor.working())}\n${history.text()}\n${el.input.value}`);
    const reading = meterReading(used, limit);
    meterEl.textContent = reading.text;
    meterEl.classList.toggle('warn', reading.warn);
  }

  // The newest lookup wins; a window the service does not name leaves the
  // meter without a limit rather than with another model's.
  async function lookUpLimit() {
    const lookup = ++limitLookups;
    const key = await loadApiKey();
    const size = key ? await fetchModelContext(key, pane.model()) : 0;
    if (lookup !== limitLookups) return;
    limit = size > 0 ? size : 0;
    updateMeter();
  }

  function pushHistory(role, content) {
    if (history.push(role, content) && !trimNoticed) {
      trimNoticed = true;
      log.add('note', '对话较长，已自动丢弃较早的对话（模板每轮都会重新发送，不影响当前内容）。');
    }
    updateMeter();
  }

  function openProposal({ snapshot, template, instruction, reply }) {
    // The editor, not the model, manages the version.
    const proposed = copyOf(template);
    if (Object.hasOwn(snapshot, 'templateVersion')) proposed.templateVersion = snapshot.templateVersion;
    else delete proposed.templateVersion;
    const before = prettyJson(snapshot);
    const after = prettyJson(proposed);
    const hunks = changeHunks(before, after);
    proposal = { snapshot, proposed, instruction, reply };
    replyEl.textContent = `AI：${reply || '已更新模板'}\n\n下面是改动的代码（未确认）。`;
    changesEl.replaceChildren(...hunks.map((hunk, i) => {
      const button = document.createElement('button');
      button.className = 'ai-change';
      button.dataset.change = String(i);
      button.textContent = hunk.label;
      button.title = hunk.label;
      return button;
    }));
    if (!hunks.length) {
      const none = document.createElement('div');
      none.className = 'muted';
      none.textContent = '没有可显示的改动';
      changesEl.appendChild(none);
    }
    diffEl.innerHTML = diffHtml(before, after);
    layer.classList.remove('off');
    changeFocus.show(hunks);
    el.send.disabled = true;
    log.add('note', 'AI 已生成修改，右下角是改动的代码；确认或取消。');
  }

  function closeLayer() {
    proposal = null;
    changeFocus.hide();
    layer.classList.add('off');
    replyEl.textContent = '';
    changesEl.replaceChildren();
    diffEl.replaceChildren();
    el.send.disabled = pane.busy();
    editor.refreshPreview();
  }

  function confirm() {
    if (!proposal) return;
    const { snapshot, proposed, instruction, reply } = proposal;
    closeLayer();
    pushHistory('user', instruction);
    pushHistory('assistant', reply);
    editor.replaceWorking(copyOf(proposed));
    log.undoable(reply || '已更新模板', () => {
      editor.replaceWorking(copyOf(snapshot));
      log.add('note', '已撤销上一次 AI 修改。');
      editor.setStatus('已撤销 AI 修改');
    });
    log.add('note', '已应用到编辑区，确认预览后再发布。');
    editor.setStatus('AI 已修改模板（未发布）', 'ok');
  }

  function cancel() {
    if (!proposal) return;
    closeLayer();
    log.add('note', '已取消这次 AI 修改，编辑区没有变。');
  }

  // Everything up to the request: false when the pane stays as it is.
  async function prepare() {
    const apiKey = await pane.requireKey();
    if (!apiKey || !editor.alive() || pane.busy() || proposal) return null;
    if (editor.textPending() && !editor.applyJson()) {
      toast('先修正 JSON 里的错误再让 AI 修改', 'err');
      return null;
    }
    const instruction = el.input.value.trim();
    updateMeter();
    if (!instruction) return null;
    const verdict = budgetVerdict({
      documentTokens: estimateTokens(compactJson(editor.working())),
      conversationTokens: estimateTokens(`${history.text()}\n${instruction}`),
      limit,
    });
    if (verdict === 'refuse') {
      log.add('error', '当前模板本身已接近模型上下文上限，AI 无法处理；请精简模板，或换一个上下文更大的模型。');
      return null;
    }
    if (verdict === 'trim') {
      history.keepLast(KEEP_WHEN_NEAR);
      log.add('note', '上下文接近上限，已自动丢弃较早的对话。');
      updateMeter();
    }
    return { apiKey, instruction };
  }

  async function send() {
    if (pane.busy() || proposal || editor.publishing()) return;
    const ready = await pane.prepared(prepare);
    if (!ready) return;
    const { apiKey, instruction } = ready;
    const { ticket, signal } = pane.begin(instruction);
    const snapshot = copyOf(editor.working());
    updateMeter();
    let answer = null;
    let failure = null;
    try {
      answer = await requestAi({ apiKey, model: pane.model(), template: snapshot, history: history.entries, instruction, signal });
    } catch (err) {
      failure = err;
    }
    // The editor was left, the edits discarded or the request stopped while the answer was on its way.
    if (!editor.alive() || !pane.finish(ticket)) return;
    if (failure?.contextOverflow) {
      history.clear();
      trimNoticed = false;
      updateMeter();
      log.add('error', '上下文超出模型上限，已清空对话历史；模板每轮都会重新发送，请再发一次。');
    } else if (failure) {
      log.add('error', `AI 调用失败：${failure.message ?? failure}`);
    } else if (answer.template) {
      openProposal({ snapshot, template: answer.template, instruction, reply: answer.reply });
    } else {
      pushHistory('user', instruction);
      pushHistory('assistant', answer.reply);
      log.add('assistant', answer.reply);
    }
  }

  el.input.addEventListener('input', updateMeter);
  $('ai-preview-cancel').addEventListener('click', cancel);
  $('ai-preview-confirm').addEventListener('click', confirm);
  changesEl.addEventListener('click', (event) => {
    const button = event.target.closest('.ai-change');
    if (button) changeFocus.focus(Number(button.dataset.change));
  });
  updateMeter();
  lookUpLimit();

  return {
    busy: pane.busy,
    proposalOpen: () => Boolean(proposal),
    updateMeter,
    // The editor's discard: an open proposal goes, an answer on its way will
    // be ignored, and the pane is idle at once.
    discard() {
      if (proposal) {
        closeLayer();
        log.add('note', '已取消待确认的 AI 修改。');
      }
      pane.abandon();
    },
    setSendBlocked(blocked) {
      el.send.disabled = blocked || pane.busy() || Boolean(proposal);
    },
  };
}
