// The AI pane of the vendor's editors (the recipe editor and the product
// page designer): chat beside the document, and proposals shown as a line
// diff in a floating layer at the lower right of the window. A proposal
// changes nothing until "确定"; every applied one gets its own undo link.
// An answer to a request made for another document, or after the page was
// left, is dropped.
//
// The editor hands in what differs between the two:
//   alive()                 the page is still shown
//   beforeKey(), afterKey() checks around the key check; false stops (they toast)
//   snapshot()              the document as the request sends it, or null (stops)
//   ask({apiKey, model, history, instruction, snapshot, signal})   the AI client's call
//   read(answer, snapshot)  {reply} for chat, {error} for an answer to refuse,
//                           or {proposal: {before, after, reply, beforeText, afterText, note}}
//   apply(proposal), undo(proposal), onClose()
//   texts: {applied, cancelled}
// The pane itself is drawn with assistantHtml (ai-assistant.js), the layer
// with proposalLayerHtml.
import { ChatHistory } from '../ai-context.js';
import { changeHunks, diffHtml } from '../json-diff.js';
import { esc } from '../ui.js';
import { createAssistant } from './ai-assistant.js';
import { diffFocus } from './diff-focus.js';

const OVERFLOW = '上下文超出模型上限，已清空对话历史；请再发一次。';
const UNDONE = '已撤销上一次 AI 修改。';

export function proposalLayerHtml(title) {
  return '<div class="ai-propose-layer off" id="ai-preview">'
    + `<div class="ai-propose-head"><b>${esc(title)}</b><span class="grow"></span>`
    + '<button class="btn" id="ai-preview-cancel">取消</button><button class="btn primary" id="ai-preview-confirm">确定</button></div>'
    + '<div class="ai-preview-reply" id="ai-preview-reply"></div><div class="diff-view" id="ai-preview-diff"></div></div>';
}

export function createProposalPane(root, layerRoot, hooks) {
  const {
    alive, beforeKey = () => true, afterKey = () => true, snapshot, ask, read, apply, undo, onClose = () => {}, texts,
  } = hooks;
  const history = new ChatHistory();
  // {before, after, reply, instruction} while the layer is open.
  let proposal = null;

  const pane = createAssistant(root, { intro: hooks.intro, emptyKeyText: hooks.emptyKeyText, onSend: send });
  const { el, log, requests } = pane;
  const $ = (id) => layerRoot.querySelector(`#${id}`);
  const layer = $('ai-preview');
  const replyEl = $('ai-preview-reply');
  const diffEl = $('ai-preview-diff');
  const changeFocus = diffFocus(diffEl);

  function open(found, instruction) {
    proposal = { ...found, instruction };
    replyEl.textContent = `AI：${found.reply}`;
    diffEl.innerHTML = diffHtml(found.beforeText, found.afterText);
    layer.classList.remove('off');
    // The changed lines are often below the view's first lines.
    changeFocus.show(changeHunks(found.beforeText, found.afterText));
    el.send.disabled = true;
    log.add('note', found.note);
  }

  function close() {
    proposal = null;
    changeFocus.hide();
    layer.classList.add('off');
    replyEl.textContent = '';
    diffEl.replaceChildren();
    el.send.disabled = pane.busy();
    onClose();
  }

  function confirm() {
    if (!proposal) return;
    const taken = proposal;
    history.push('user', taken.instruction);
    history.push('assistant', taken.reply);
    close();
    apply(taken);
    log.undoable(taken.reply, () => {
      undo(taken);
      log.add('note', UNDONE);
    });
    log.add('note', texts.applied);
  }

  function cancel() {
    if (!proposal) return;
    close();
    log.add('note', texts.cancelled);
  }

  function answered(answer, failure, instruction, sent) {
    if (failure?.contextOverflow) {
      history.clear();
      log.add('error', OVERFLOW);
      return;
    }
    if (failure) {
      log.add('error', `AI 调用失败：${failure.message ?? failure}`);
      return;
    }
    const result = read(answer, sent);
    if (result.error) {
      log.add('error', result.error);
    } else if (result.proposal) {
      open(result.proposal, instruction);
    } else {
      history.push('user', instruction);
      history.push('assistant', result.reply);
      log.add('assistant', result.reply);
    }
  }

  // Everything up to the request; null when the pane stays as it is.
  async function prepare() {
    if (!beforeKey()) return null;
    const apiKey = await pane.requireKey();
    if (!apiKey || !alive() || pane.busy() || proposal || !afterKey()) return null;
    const instruction = el.input.value.trim();
    if (!instruction) return null;
    const sent = snapshot();
    return sent === null ? null : { apiKey, instruction, sent };
  }

  async function send() {
    if (pane.busy() || proposal) return;
    const ready = await pane.prepared(prepare);
    if (!ready) return;
    const { apiKey, instruction, sent } = ready;
    const { ticket, signal } = pane.begin(instruction);
    let answer = null;
    let failure = null;
    try {
      answer = await ask({ apiKey, model: pane.model(), history: history.entries, instruction, snapshot: sent, signal });
    } catch (err) {
      failure = err;
    }
    // Stopped, or asked for a document the editor has left meanwhile: nothing to show.
    if (alive() && pane.finish(ticket)) answered(answer, failure, instruction, sent);
  }

  $('ai-preview-cancel').addEventListener('click', cancel);
  $('ai-preview-confirm').addEventListener('click', confirm);

  return {
    log,
    refreshKey: pane.refreshKey,
    busy: pane.busy,
    // The open proposal ({before, after, reply, instruction, ...}), or null.
    proposal: () => proposal,
    history: () => history.entries,
    // Another document is shown: an open proposal closes without a word, an
    // answer on its way will be dropped (the pane stays busy until it
    // comes), and the undo links of the earlier document stop acting.
    leaveDocument({ clearHistory }) {
      if (proposal) close();
      requests.void();
      if (clearHistory) history.clear();
      log.lockUndo();
    },
  };
}
